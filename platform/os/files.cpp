#include "platform/os/files.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform {

std::string nativePath(const char* path) {
    if (!path) return {};
    std::string p(path);
    // "C:\NAME" or "C:NAME": a file in the program folder.
    if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
        p.erase(0, 2);
        while (!p.empty() && (p[0] == '\\' || p[0] == '/')) p.erase(0, 1);
    }
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

namespace {

std::atomic<std::uint64_t> bytesRead{0};

// The descriptor behind a stream of openForReading, and how far it may read.
struct BoundedReader {
    int fd;
    std::uint64_t position;  // the offset of the next byte
    std::uint64_t limit;
};

ssize_t boundedRead(void* cookie, char* buffer, std::size_t size) {
    auto* r = static_cast<BoundedReader*>(cookie);
    if (r->position >= r->limit) return 0;
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, r->limit - r->position));
    ssize_t n;
    do {
        n = ::read(r->fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        r->position += static_cast<std::uint64_t>(n);
        bytesRead += static_cast<std::uint64_t>(n);
    }
    return n;
}

// The end of the file is the end of what may be read.
int boundedSeek(void* cookie, off64_t* offset, int whence) {
    auto* r = static_cast<BoundedReader*>(cookie);
    off64_t base = 0;
    if (whence == SEEK_CUR) {
        base = static_cast<off64_t>(r->position);
    } else if (whence == SEEK_END) {
        struct stat st;
        if (::fstat(r->fd, &st) != 0) return -1;
        base = static_cast<off64_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), r->limit));
    } else if (whence != SEEK_SET) {
        errno = EINVAL;
        return -1;
    }
    const off64_t to = ::lseek64(r->fd, base + *offset, SEEK_SET);
    if (to < 0) return -1;
    r->position = static_cast<std::uint64_t>(to);
    *offset = to;
    return 0;
}

int boundedClose(void* cookie) {
    auto* r = static_cast<BoundedReader*>(cookie);
    const int rc = ::close(r->fd);
    delete r;
    return rc;
}

}  // namespace

FILE* openForReading(const char* path, std::uint64_t maxBytes, ReadOpenResult* result) {
    ReadOpenResult local;
    ReadOpenResult& r = result ? *result : local;
    r = ReadOpenResult();
    const std::string p = nativePath(path);
    if (p.empty()) {
        r.status = ReadOpen::kMissing;
        r.error = ENOENT;
        return nullptr;
    }
    // Something that is no file is not even opened: opening a device may
    // do things of its own.
    struct stat st;
    if (::stat(p.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        r.status = ReadOpen::kNotRegular;
        return nullptr;
    }
    // Without waiting: a pipe would hold the open until a writer came.
    const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        r.error = errno;
        r.status = (errno == ENOENT || errno == ENOTDIR) ? ReadOpen::kMissing : ReadOpen::kFailed;
        return nullptr;
    }
    // The open descriptor decides: the path may name something else since.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        r.error = errno;
        r.status = ReadOpen::kNotRegular;
        ::close(fd);
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    auto* reader = new BoundedReader{fd, 0, maxBytes};
    cookie_io_functions_t functions{boundedRead, nullptr, boundedSeek, boundedClose};
    FILE* f = ::fopencookie(reader, "r", functions);
    if (!f) {
        r.error = errno;
        ::close(fd);
        delete reader;
        return nullptr;
    }
    r.status = ReadOpen::kOpened;
    r.size = static_cast<std::uint64_t>(st.st_size);
    r.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return f;
}

std::uint64_t bytesReadFromFiles() { return bytesRead.load(); }

FILE* openFile(const char* path, const char* mode) {
    if (!path || !mode) return nullptr;
    if (mode[0] == 'r' && !std::strchr(mode, '+')) return openForReading(path, kNoReadBound);
    std::string p = nativePath(path);
    if (p.empty() || !std::strchr("rwa", mode[0])) return nullptr;
    const bool both = std::strchr(mode, '+') != nullptr;
    int flags = (both ? O_RDWR : O_WRONLY) | O_CLOEXEC | O_NONBLOCK;
    if (mode[0] == 'w') flags |= O_CREAT | O_TRUNC;
    if (mode[0] == 'a') flags |= O_CREAT | O_APPEND;
    if (mode[0] != 'r' && std::strchr(mode, 'x')) flags |= O_EXCL;
    // The open does not wait: a pipe that nobody reads fails at once (ENXIO)
    // instead of holding the program. The writes then wait as usual, so a
    // reader gets every byte.
    const int fd = ::open(p.c_str(), flags, 0666);
    if (fd < 0) return nullptr;
    const int fdFlags = ::fcntl(fd, F_GETFL);
    if (fdFlags >= 0) ::fcntl(fd, F_SETFL, fdFlags & ~O_NONBLOCK);
    static const char* const kStreamModes[2][3] = {{"r", "w", "a"}, {"r+", "w+", "a+"}};
    FILE* f = ::fdopen(fd, kStreamModes[both ? 1 : 0][mode[0] == 'r' ? 0 : mode[0] == 'w' ? 1 : 2]);
    if (!f) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return f;
}

bool isSpecialFile(const char* path) {
    struct stat st;
    return path && ::stat(nativePath(path).c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

bool removeFile(const char* path) {
    if (!path) return false;
    return std::remove(nativePath(path).c_str()) == 0;
}

bool renameFile(const char* from, const char* to) {
    if (!from || !to) return false;
    return std::rename(nativePath(from).c_str(), nativePath(to).c_str()) == 0;
}

bool fileExists(const char* path) {
    if (!path) return false;
    struct stat st;
    return ::stat(nativePath(path).c_str(), &st) == 0;
}

bool readWholeFile(const std::string& path, std::string* bytes, std::uint64_t maxBytes) {
    // One byte past the bound tells a file that holds more.
    FILE* f = openForReading(path.c_str(), maxBytes == kNoReadBound ? kNoReadBound : maxBytes + 1);
    if (!f) return false;
    std::string all;
    std::vector<char> piece(65536);
    std::size_t n;
    while ((n = std::fread(piece.data(), 1, piece.size(), f)) > 0) all.append(piece.data(), n);
    const bool ok = !std::ferror(f) && all.size() <= maxBytes;
    std::fclose(f);
    if (ok) *bytes = std::move(all);
    return ok;
}

bool isDirectory(const char* path) {
    if (!path) return false;
    struct stat st;
    return ::stat(nativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool makeDirectory(const char* path) {
    if (!path) return false;
    return ::mkdir(nativePath(path).c_str(), 0777) == 0 || isDirectory(path);
}

namespace {

std::atomic<unsigned> temporaryCounter{0};
std::mutex redirectMutex;
std::string redirectDevice;

std::string reason(const char* step, int err) { return std::string(step) + ": " + std::strerror(err); }

[[nodiscard]] bool writeAll(int fd, const void* data, std::size_t size, int* err) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            *err = errno;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The bytes into the open temporary file (or the test device), flushed to
// the disk and closed; false with the reason on the first failure.
bool fillTemporary(int fd, const void* data, std::size_t size, std::string* why) {
    std::string device;
    {
        std::lock_guard<std::mutex> lock(redirectMutex);
        device = redirectDevice;
    }
    int err = 0;
    bool ok = true;
    if (!device.empty()) {
        int dev = ::open(device.c_str(), O_WRONLY | O_CLOEXEC);
        if (dev < 0 || !writeAll(dev, data, size, &err) || ::fsync(dev) != 0) {
            if (!err) err = errno;
            *why = reason("write", err);
            ok = false;
        }
        if (dev >= 0) ::close(dev);
    } else if (!writeAll(fd, data, size, &err)) {
        *why = reason("write", err);
        ok = false;
    } else if (::fdatasync(fd) != 0) {
        *why = reason("flush", errno);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        *why = reason("close", errno);
        ok = false;
    }
    return ok;
}

}  // namespace

long raiseOpenFileLimit() {
    rlimit lim;
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return -1;
    if (lim.rlim_cur < lim.rlim_max) {
        lim.rlim_cur = lim.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &lim);
        ::getrlimit(RLIMIT_NOFILE, &lim);
    }
    return lim.rlim_cur == RLIM_INFINITY ? -1 : static_cast<long>(lim.rlim_cur);
}

namespace {

// How replaceAt treats a symbolic link in the place of the file.
enum class LinkThere { kFollow, kReplace };

// The replacement of replaceFile, of the entry `name` of the folder open as
// `folder` (AT_FDCWD: `name` is a path from the working folder).
bool replaceAt(int folder, const std::string& name, LinkThere link, const void* data, std::size_t size,
               std::string* error, bool* opened) {
    std::string why;
    const int noFollow = link == LinkThere::kReplace ? O_NOFOLLOW : 0;
    struct stat st;
    const bool exists =
        ::fstatat(folder, name.c_str(), &st, link == LinkThere::kReplace ? AT_SYMLINK_NOFOLLOW : 0) == 0;
    if (exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) {
        // A device or a pipe takes the bytes as they come; it is never
        // replaced by a file of ours. The open does not wait: a pipe that
        // nobody reads fails (ENXIO) instead of holding the program.
        int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | noFollow);
        if (fd < 0) {
            if (error) *error = reason("open", errno);
            return false;
        }
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        if (opened) *opened = true;
        int err = 0;
        bool ok = writeAll(fd, data, size, &err);
        if (!ok) why = reason("write", err);
        if (::close(fd) != 0 && ok) {
            why = reason("close", errno);
            ok = false;
        }
        if (!ok && error) *error = why;
        return ok;
    }
    // In the same folder, so the rename never crosses file systems.
    std::string temporary = name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++temporaryCounter);
    int fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        if (error) *error = reason("create", errno);
        return false;
    }
    if (opened) *opened = true;
    // The new file keeps the permissions of the one it replaces.
    if (exists && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
    bool ok = fillTemporary(fd, data, size, &why);
    // The rename replaces the entry itself: a link there goes, and what it
    // named stays as it was.
    if (ok && ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
        why = reason("rename", errno);
        ok = false;
    }
    if (!ok) {
        ::unlinkat(folder, temporary.c_str(), 0);
        if (error) *error = why;
    }
    return ok;
}

}  // namespace

bool replaceFile(const char* path, const void* data, std::size_t size, std::string* error, bool* opened) {
    if (opened) *opened = false;
    std::string target = nativePath(path);
    if (target.empty() || (size > 0 && !data)) {
        if (error) *error = "no file name";
        return false;
    }
    struct stat st;
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Keep the link: replace the file it names.
        if (char* real = ::realpath(target.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    return replaceAt(AT_FDCWD, target, LinkThere::kFollow, data, size, error, opened);
}

bool replaceFileInFolder(const char* folder, const char* name, const void* data, std::size_t size, std::string* error,
                         bool* opened) {
    if (opened) *opened = false;
    const std::string place = nativePath(folder);
    const std::string leaf = name ? name : "";
    if (place.empty() || leaf.empty() || leaf == "." || leaf == ".." || leaf.find('/') != std::string::npos ||
        (size > 0 && !data)) {
        if (error) *error = "no file name";
        return false;
    }
    // The folder itself, never a link to one: what is opened here is where
    // every step below happens, whatever the path names meanwhile.
    const int dir = ::open(place.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        if (error) *error = reason("open the folder", errno);
        return false;
    }
    const bool ok = replaceAt(dir, leaf, LinkThere::kReplace, data, size, error, opened);
    ::close(dir);
    return ok;
}

bool isSymbolicLink(const char* path) {
    if (!path) return false;
    struct stat st;
    return ::lstat(nativePath(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

void redirectReplaceWritesForTests(const char* devicePath) {
    std::lock_guard<std::mutex> lock(redirectMutex);
    redirectDevice = devicePath ? devicePath : "";
}

}  // namespace platform
