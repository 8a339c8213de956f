#include "tools/start/apply_upgrades.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "framework/net/communicator.h"
#include "services/upgrade/upgradelist.h"

static_assert(kMaxUpgradeBytes == static_cast<std::uint64_t>(Communicator::kMaxFileBytes),
              "an upgrade may be as large as the largest download");

namespace {

constexpr const char* kGzList = "system/gzlist";

std::string errorText(int err) { return std::strerror(err); }

// A descriptor, closed with its holder.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

std::vector<std::string> segmentsOf(std::string_view name) {
    std::vector<std::string> segments;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = name.find('/', start);
        segments.emplace_back(name.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos) return segments;
        start = slash + 1;
    }
}

// A list line in its one spelling, "." and empty segments dropped
// ("./user/a", "system//b"); empty for a path from the root.
std::string oneSpelling(std::string_view line) {
    if (line.empty() || line.front() == '/') return {};
    std::string out;
    for (const std::string& segment : segmentsOf(line)) {
        if (segment.empty() || segment == ".") continue;
        if (!out.empty()) out += '/';
        out += segment;
    }
    return out;
}

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

bool hasControl(std::string_view line) {
    for (char c : line)
        if (isControl(static_cast<unsigned char>(c))) return true;
    return false;
}

std::string sizeText(std::uint64_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

bool allDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The process that made a temporary file of a replacement, by its name
// ("<name>.tmp-<process>-<n>"); 0 when the name is not one.
long temporaryOwner(const std::string& file) {
    const std::size_t counter = file.rfind('-');
    if (counter == std::string::npos || counter < 6 || !allDigits(file.substr(counter + 1))) return 0;
    const std::size_t process = file.rfind('-', counter - 1);
    // ".tmp-" after a name of at least one character.
    if (process == std::string::npos || process < 5 || file.compare(process - 4, 5, ".tmp-") != 0) return 0;
    const std::string number = file.substr(process + 1, counter - process - 1);
    if (number.size() > 9 || !allDigits(number)) return 0;
    return std::stol(number);
}

enum class Way { Open, Missing, Refused };

// Opens the folder of the first `count` segments below `top`, never through
// a symbolic link; with `make` the missing folders are made. Else *why
// tells what stopped the way ("system/docs is a symbolic link").
Way openFolder(int top, const std::vector<std::string>& segments, std::size_t count, bool make, Descriptor* out,
               std::string* why) {
    Descriptor dir(::fcntl(top, F_DUPFD_CLOEXEC, 0));
    if (!dir.valid()) {
        *why = "the program folder cannot be opened (" + errorText(errno) + ")";
        return Way::Refused;
    }
    std::string path;
    for (std::size_t i = 0; i < count; ++i) {
        const char* segment = segments[i].c_str();
        path += (i ? "/" : "") + segments[i];
        struct stat st;
        if (::fstatat(dir.get(), segment, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            const int err = errno;
            if (err == ENOENT && make) {
                if (::mkdirat(dir.get(), segment, 0777) != 0 && errno != EEXIST) {
                    *why = quotedName(path) + " cannot be made (" + errorText(errno) + ")";
                    return Way::Refused;
                }
            } else {
                *why = quotedName(path) + " cannot be opened (" + errorText(err) + ")";
                return err == ENOENT || err == ENOTDIR ? Way::Missing : Way::Refused;
            }
        } else if (S_ISLNK(st.st_mode)) {
            *why = quotedName(path) + " is a symbolic link";
            return Way::Refused;
        } else if (!S_ISDIR(st.st_mode)) {
            *why = quotedName(path) + " is not a folder";
            return Way::Missing;
        }
        Descriptor next(::openat(dir.get(), segment, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) {
            *why = quotedName(path) +
                   (errno == ELOOP ? " is a symbolic link" : " cannot be opened (" + errorText(errno) + ")");
            return Way::Refused;
        }
        dir = std::move(next);
    }
    *out = std::move(dir);
    return Way::Open;
}

long readSome(int fd, unsigned char* buffer, std::size_t size, int* err) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0) return static_cast<long>(n);
        if (errno != EINTR) {
            *err = errno;
            return -1;
        }
    }
}

bool writeAll(int fd, const char* data, std::size_t size, int* err) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *err = errno;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The record of the temporary files one run makes: ".upgrade-run-<process>"
// at the top of the program folder, one relative path a line. A path is
// noted (and flushed) before its file is made, so a run killed at any point
// leaves no temporary file that its record does not name; "!<path>" takes
// back a note whose file was not made. ":<stored name>" tells that the
// upgrade of a list line is in place, before its stored file is removed, so
// that a run after one killed half-way knows why that file is gone (no
// name of the folder holds a ":"). The record goes at the end of the run,
// once its temporary files are gone.
constexpr const char* kRunRecordPrefix = ".upgrade-run-";
constexpr char kAppliedMark = ':';

class RunRecord {
public:
    explicit RunRecord(int top) : top_(top) {}
    RunRecord(const RunRecord&) = delete;
    RunRecord& operator=(const RunRecord&) = delete;
    ~RunRecord() { close(); }

    bool note(const std::string& path, std::string* why) { return append(path, why); }
    void noteApplied(const std::string& stored) {
        std::string why;
        (void)append(kAppliedMark + stored, &why);  // without it a later run tells the stored file as missing
    }
    void takeBack(const std::string& path) {
        std::string why;
        (void)append("!" + path, &why);  // should this fail too, the name was free a moment before
    }
    // Every temporary file of the run is put in place or removed.
    void close() {
        if (!file_.valid()) return;
        file_.reset();
        ::unlinkat(top_, nameOf(::getpid()).c_str(), 0);
    }
    static std::string nameOf(long process) { return kRunRecordPrefix + std::to_string(process); }

private:
    bool append(const std::string& line, std::string* why) {
        if (!file_.valid()) {
            file_ = Descriptor(::openat(top_, nameOf(::getpid()).c_str(),
                                        O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                                        0666));
            struct stat st;
            if (!file_.valid() || ::fstat(file_.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
                *why = "record: " + (file_.valid() ? std::string("not a plain file") : errorText(errno));
                file_.reset();
                return false;
            }
        }
        const std::string text = line + "\n";
        int err = 0;
        if (!writeAll(file_.get(), text.data(), text.size(), &err) || ::fdatasync(file_.get()) != 0) {
            *why = "record: " + errorText(err ? err : errno);
            return false;
        }
        return true;
    }

    int top_;
    Descriptor file_;
};

// The records of runs bounded by what a run notes: two temporary files and
// an applied upgrade a list line, and the list's own temporary file.
constexpr std::uint64_t kMaxRecordBytes = 4 * kMaxUpgradeListBytes;

// The stored files of list lines whose upgrades runs have put in place.
using AppliedBefore = std::unordered_set<std::string>;

// The temporary files that an ended run's record names, removed (never
// through a symbolic link, and only plain files that carry that run's
// process in their name); then the record, unless a file could not be
// removed. The records of runs still going are left alone. The upgrades
// that the ended runs applied go to *applied.
void removeUnfinishedFiles(int top, UpgradeReport* report, AppliedBefore* applied) {
    Descriptor listing(::fcntl(top, F_DUPFD_CLOEXEC, 0));
    DIR* dir = listing.valid() ? ::fdopendir(listing.get()) : nullptr;
    if (!dir) return;
    listing.release();
    std::vector<std::pair<std::string, long>> records;
    const std::size_t prefix = std::strlen(kRunRecordPrefix);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const std::string number = name.substr(std::min(prefix, name.size()));
        if (name.compare(0, prefix, kRunRecordPrefix) != 0 || number.size() > 9 || !allDigits(number)) continue;
        records.emplace_back(name, std::stol(number));
    }
    ::closedir(dir);

    const long self = ::getpid();
    for (const auto& [recordName, process] : records) {
        // This run has made nothing yet: a record under its own number is
        // that of an ended process that had the number before.
        if (process != self && (::kill(static_cast<pid_t>(process), 0) == 0 || errno != ESRCH)) continue;
        Descriptor file(::openat(top, recordName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st;
        if (!file.valid() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (static_cast<std::uint64_t>(st.st_size) > kMaxRecordBytes) {
            report->problems.push_back(recordName + " is larger than " + sizeText(kMaxRecordBytes) +
                                       "; the files it names are left");
            continue;
        }
        std::string text(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t got = 0;
        int err = 0;
        for (long n; got < text.size() && (n = readSome(file.get(), reinterpret_cast<unsigned char*>(&text[got]),
                                                        text.size() - got, &err)) > 0;)
            got += static_cast<std::size_t>(n);
        text.resize(got);
        const RunRecordContents contents = readRunRecord(text);
        applied->insert(contents.applied.begin(), contents.applied.end());
        bool left = false;
        for (const std::string& path : contents.made) {
            const std::vector<std::string> segments = segmentsOf(path);
            if (hasControl(path) || !isSafeUpgradeName(path) || oneSpelling(path) != path ||
                temporaryOwner(segments.back()) != process)
                continue;  // no name this run made
            std::string why;
            Descriptor folder;
            if (openFolder(top, segments, segments.size() - 1, false, &folder, &why) != Way::Open) continue;
            const char* base = segments.back().c_str();
            if (::fstatat(folder.get(), base, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
            if (::unlinkat(folder.get(), base, 0) == 0)
                report->removed.push_back(path);
            else if (errno != ENOENT)
                left = true;
        }
        if (!left) ::unlinkat(top, recordName.c_str(), 0);
    }
}

enum class Made { Ok, Refused, Failed };

// A new file written beside `name` in a folder, under a temporary name that
// fits the longest file name and is noted in the run's record before the
// file is made; put() renames it over `name` in one step, and one that is
// not put is removed. The file it replaces must be a plain file (not a
// symbolic link); the new one keeps its permissions.
class PendingFile {
public:
    PendingFile() = default;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile() { discard(); }

    // `where` is the folder's path in the program folder ("system/docs/",
    // "" for its top). Refused (with why "is a symbolic link" or "is not a
    // plain file") for what is there now, Failed when no temporary file can
    // be made.
    Made create(int folder, const std::string& where, const std::string& name, RunRecord* record, std::string* why) {
        folder_ = Descriptor(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
        name_ = name;
        struct stat st;
        const bool exists = ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (exists && S_ISLNK(st.st_mode)) {
            *why = "is a symbolic link";
            return Made::Refused;
        }
        if (exists && !S_ISREG(st.st_mode)) {
            *why = "is not a plain file";
            return Made::Refused;
        }
        int err = EEXIST;
        for (int attempt = 0; attempt < 10 && !file_.valid() && err == EEXIST; ++attempt) {
            const std::string temporary = temporaryName(name);
            struct stat there;
            if (::fstatat(folder, temporary.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) continue;  // not ours
            if (!record->note(where + temporary, why)) return Made::Failed;
            file_ = Descriptor(
                ::openat(folder_.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            err = errno;
            if (file_.valid())
                temporary_ = temporary;
            else
                record->takeBack(where + temporary);
        }
        if (!file_.valid()) {
            *why = "create: " + errorText(err);
            return Made::Failed;
        }
        if (exists) ::fchmod(file_.get(), st.st_mode & 07777);
        return Made::Ok;
    }

    bool isOpen() const { return file_.valid(); }

    bool write(const unsigned char* data, std::size_t size, std::string* why) {
        int err = 0;
        if (writeAll(file_.get(), reinterpret_cast<const char*>(data), size, &err)) return true;
        *why = "write: " + errorText(err);
        return false;
    }

    // Flushed to the disk, then renamed over the name.
    bool put(std::string* why) {
        if (::fdatasync(file_.get()) != 0) {
            *why = "flush: " + errorText(errno);
            return false;
        }
        if (::close(file_.release()) != 0) {
            *why = "close: " + errorText(errno);
            return false;
        }
        if (::renameat(folder_.get(), temporary_.c_str(), folder_.get(), name_.c_str()) != 0) {
            *why = "rename: " + errorText(errno);
            return false;
        }
        temporary_.clear();
        return true;
    }

    void discard() {
        file_.reset();
        if (!temporary_.empty()) ::unlinkat(folder_.get(), temporary_.c_str(), 0);
        temporary_.clear();
    }

private:
    static std::string temporaryName(const std::string& name) {
        static unsigned counter = 0;
        const std::string suffix = ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
        return name.substr(0, NAME_MAX - suffix.size()) + suffix;
    }

    Descriptor folder_;
    Descriptor file_;
    std::string name_;
    std::string temporary_;
};

enum class Unpacked { Whole, Empty, CutShort, Damaged, NoMemory, TooLarge, ReadFailed, WriteFailed };

const char* reasonOf(Unpacked u) {
    switch (u) {
    case Unpacked::Empty: return "empty";
    case Unpacked::CutShort: return "cut short";
    case Unpacked::Damaged: return "damaged";
    case Unpacked::NoMemory: return "no memory";
    default: return "cannot be unpacked";
    }
}

// Unpacks the gzip members that `read` gives (a count of bytes, 0 at the
// end, -1 on a failure) into `write` (false stops), a piece at a time, at
// most maxBytes in all.
Unpacked unpackMembers(const std::function<long(unsigned char*, std::size_t)>& read,
                       const std::function<bool(const unsigned char*, std::size_t)>& write, std::uint64_t maxBytes) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) return Unpacked::NoMemory;  // gzip wrapping only
    std::vector<unsigned char> in(65536), out(65536);
    std::uint64_t total = 0;
    bool readAny = false, memberEnded = false, outputFull = false;
    Unpacked result = Unpacked::Damaged;
    for (;;) {
        if (z.avail_in == 0 && !outputFull) {
            const long n = read(in.data(), in.size());
            if (n < 0) {
                result = Unpacked::ReadFailed;
                break;
            }
            if (n == 0) {
                result = !readAny ? Unpacked::Empty : memberEnded ? Unpacked::Whole : Unpacked::CutShort;
                break;
            }
            readAny = true;
            z.next_in = in.data();
            z.avail_in = static_cast<uInt>(n);
            if (memberEnded) {
                inflateReset(&z);  // a further member follows
                memberEnded = false;
            }
        }
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        const int rc = inflate(&z, Z_NO_FLUSH);
        const std::size_t produced = out.size() - z.avail_out;
        outputFull = rc == Z_OK && z.avail_out == 0;
        total += produced;
        if (total > maxBytes) {
            result = Unpacked::TooLarge;
            break;
        }
        if (produced > 0 && !write(out.data(), produced)) {
            result = Unpacked::WriteFailed;
            break;
        }
        if (rc == Z_STREAM_END) {
            memberEnded = z.avail_in == 0;
            if (!memberEnded) inflateReset(&z);  // a further member in the same piece
            continue;
        }
        if (rc == Z_OK || (rc == Z_BUF_ERROR && z.avail_in == 0)) continue;  // more to come
        result = rc == Z_MEM_ERROR ? Unpacked::NoMemory : Unpacked::Damaged;
        break;
    }
    inflateEnd(&z);
    return result;
}

// The list of upgrades, a plain file in the folder "system" (open), read
// into *list in one piece; a list larger than the bound is not read.
// *bytesRead counts what was read.
bool readList(int system, std::string* list, std::uint64_t* bytesRead, std::string* why) {
    Descriptor file(::openat(system, "gzlist", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) {
        if (errno == ENOENT) return false;
        *why = std::string(kGzList) +
               (errno == ELOOP ? " is a symbolic link" : " cannot be read (" + errorText(errno) + ")");
        return false;
    }
    struct stat st;
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = std::string(kGzList) + " is not a plain file";
        return false;
    }
    const std::string tooLarge = std::string(kGzList) + " is larger than " + sizeText(kMaxUpgradeListBytes);
    if (static_cast<std::uint64_t>(st.st_size) > kMaxUpgradeListBytes) {
        *why = tooLarge;
        return false;
    }
    // Read straight into the list, grown only when the file grew since;
    // one byte over the bound tells a list that grew too large.
    list->resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    int err = 0;
    while (got <= kMaxUpgradeListBytes) {
        if (got == list->size())
            list->resize(static_cast<std::size_t>(std::min<std::uint64_t>(2 * got, kMaxUpgradeListBytes + 1)));
        const long n = readSome(file.get(), reinterpret_cast<unsigned char*>(&(*list)[got]), list->size() - got, &err);
        if (n < 0) {
            *why = std::string(kGzList) + " cannot be read (" + errorText(err) + ")";
            list->clear();
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
        *bytesRead += static_cast<std::uint64_t>(n);
    }
    list->resize(got);
    if (got > kMaxUpgradeListBytes) {
        *why = tooLarge;
        list->clear();
        return false;
    }
    return true;
}

// Applies the upgrade of one line of the list.
class LineApplier {
public:
    LineApplier(int top, std::uint64_t maxBytes, RunRecord& record, const AppliedBefore& appliedBefore,
                UpgradeReport* report)
        : top_(top), maxBytes_(maxBytes), record_(record), appliedBefore_(appliedBefore), report_(report) {}

    void apply(std::string_view line) {
        if (hasControl(line)) {
            problem(quotedName(line) + " has a control character in its name; skipped");
            return;
        }
        const std::string stored = oneSpelling(line);
        const std::vector<std::string> segments = segmentsOf(stored);
        const std::string& storedBase = segments.back();
        const bool packed = storedBase.size() > 3 && storedBase.compare(storedBase.size() - 3, 3, ".gz") == 0;
        const std::string name = packed ? stored.substr(0, stored.size() - 3) : std::string();
        if (!packed || !isSafeUpgradeName(name)) {
            problem(quotedName(line) + " is not a packed file of the program folder; skipped");
            return;
        }
        if (!seen_.insert(stored).second) return;
        if (name == kGzList) {
            problem(quotedName(stored) + " would replace the list of upgrades; skipped");
            return;
        }
        applyPacked(stored, name, segments);
    }

private:
    void problem(const std::string& text) { report_->problems.push_back(text); }

    void applyPacked(const std::string& storedName, const std::string& name, const std::vector<std::string>& segments) {
        // The names as the messages show them.
        const std::string stored = quotedName(storedName), shown = quotedName(name);
        const std::string keep = shown + " stays as it was";
        const std::string& storedBase = segments.back();
        const std::string base = storedBase.substr(0, storedBase.size() - 3);
        std::string why;
        Descriptor folder;
        // A stored file gone since a run that applied it was cut short: the
        // upgrade is in place. Noted again, should this run be cut short too.
        const auto missing = [&] {
            if (appliedBefore_.count(storedName) == 0) {
                problem(stored + " is missing; " + keep);
                return;
            }
            record_.noteApplied(storedName);
            report_->applied.push_back(name);
        };
        switch (openFolder(top_, segments, segments.size() - 1, false, &folder, &why)) {
        case Way::Missing: missing(); return;
        case Way::Refused: problem(why + "; " + keep); return;
        case Way::Open: break;
        }
        Descriptor source(::openat(folder.get(), storedBase.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!source.valid()) {
            const int err = errno;
            if (err == ENOENT) {
                missing();
                return;
            }
            problem(stored + (err == ELOOP ? " is a symbolic link; " : " cannot be read (" + errorText(err) + "); ") +
                    keep);
            return;
        }
        struct stat st;
        if (::fstat(source.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            problem(stored + " is not a plain file; " + keep);
            return;
        }
        // A stored file that is too large or does not unpack is a broken
        // download: it is dropped.
        const auto dropStored = [&] { ::unlinkat(folder.get(), storedBase.c_str(), 0); };
        if (static_cast<std::uint64_t>(st.st_size) > maxBytes_) {
            problem(stored + " is larger than " + sizeText(maxBytes_) + "; " + keep);
            dropStored();
            return;
        }

        PendingFile installed;
        std::string where;
        for (std::size_t i = 0; i + 1 < segments.size(); ++i) where += segments[i] + "/";
        switch (installed.create(folder.get(), where, base, &record_, &why)) {
        case Made::Refused: problem(shown + " " + why + "; it stays as it was"); return;
        case Made::Failed: problem(shown + " cannot be replaced (" + why + "); it stays as it was"); return;
        case Made::Ok: break;
        }
        // A copy only of what the layout lays anew at every start; any
        // other file keeps its upgrade, and a copy laid over it would undo
        // the player's later changes.
        const bool laidAgain = isLaidAtEveryStart(name);
        PendingFile kept;
        std::string keptWhy;
        if (laidAgain) openKept(segments, base, &kept, &keptWhy);

        int readError = 0;
        const Unpacked result = unpackMembers(
            [&](unsigned char* buffer, std::size_t size) { return readSome(source.get(), buffer, size, &readError); },
            [&](const unsigned char* data, std::size_t size) {
                if (kept.isOpen() && !kept.write(data, size, &keptWhy)) kept.discard();
                return installed.write(data, size, &why);
            },
            maxBytes_);
        switch (result) {
        case Unpacked::Whole: break;
        case Unpacked::TooLarge:
            problem(stored + " unpacks to more than " + sizeText(maxBytes_) + "; " + keep);
            dropStored();
            return;
        case Unpacked::ReadFailed: problem(stored + " cannot be read (" + errorText(readError) + "); " + keep); return;
        case Unpacked::WriteFailed: problem(shown + " cannot be replaced (" + why + "); it stays as it was"); return;
        default:
            problem(stored + " does not unpack (" + reasonOf(result) + "); " + keep);
            dropStored();
            return;
        }
        if (!installed.put(&why)) {
            problem(shown + " cannot be replaced (" + why + "); it stays as it was");
            return;
        }
        if (laidAgain && (!kept.isOpen() || !kept.put(&keptWhy)))
            problem(shown + " is upgraded, but no copy could be kept (" + keptWhy +
                    "); the next start lays out the shipped file again");
        record_.noteApplied(storedName);
        dropStored();
        report_->applied.push_back(name);
    }

    // The kept copy's pending file under "upgrades/", its folders made;
    // else the reason in *why.
    void openKept(const std::vector<std::string>& segments, const std::string& base, PendingFile* kept,
                  std::string* why) {
        std::vector<std::string> keptSegments = {kKeptUpgrades};
        keptSegments.insert(keptSegments.end(), segments.begin(), segments.end() - 1);
        Descriptor folder;
        if (openFolder(top_, keptSegments, keptSegments.size(), true, &folder, why) != Way::Open) return;
        std::string where;
        for (const std::string& s : keptSegments) where += s + "/";
        if (kept->create(folder.get(), where, base, &record_, why) == Made::Refused)
            *why = quotedName(where + base) + " " + *why;
    }

    int top_;
    std::uint64_t maxBytes_;
    RunRecord& record_;
    const AppliedBefore& appliedBefore_;
    UpgradeReport* report_;
    std::set<std::string> seen_;
};

}  // namespace

bool gunzipAll(const std::string& packed, std::string* out, std::string* why) {
    out->clear();
    std::size_t at = 0;
    const Unpacked result = unpackMembers(
        [&](unsigned char* buffer, std::size_t size) {
            const std::size_t n = std::min(size, packed.size() - at);
            std::memcpy(buffer, packed.data() + at, n);
            at += n;
            return static_cast<long>(n);
        },
        [&](const unsigned char* data, std::size_t size) {
            out->append(reinterpret_cast<const char*>(data), size);
            return true;
        },
        UINT64_MAX);
    if (result == Unpacked::Whole) return true;
    out->clear();
    *why = reasonOf(result);
    return false;
}

std::string quotedName(std::string_view name) {
    std::string out;
    for (const char c : name) {
        if (out.size() >= kMaxQuotedChars) return out + "...";
        if (!isControl(static_cast<unsigned char>(c))) {
            out += c;
            continue;
        }
        char code[5];
        std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned char>(c));
        out += code;
    }
    return out;
}

RunRecordContents readRunRecord(std::string_view text, std::uint64_t* comparisons) {
    std::uint64_t unused = 0;
    // Equal paths found by their hash; each comparison of two counted.
    struct CountedEqual {
        std::uint64_t* count;
        bool operator()(std::string_view a, std::string_view b) const {
            ++*count;
            return a == b;
        }
    };
    constexpr std::size_t kNone = SIZE_MAX;
    std::vector<std::string_view> noted;
    std::vector<std::size_t> before;  // the note of the same path that stood before each one
    std::vector<bool> takenBack;
    // The latest note of each path that still stands.
    std::unordered_map<std::string_view, std::size_t, std::hash<std::string_view>, CountedEqual> latest(
        16, std::hash<std::string_view>(), CountedEqual{comparisons ? comparisons : &unused});
    RunRecordContents contents;
    for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
        end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        if (line.empty()) continue;
        if (line[0] == kAppliedMark) {
            contents.applied.emplace_back(line.substr(1));
        } else if (line[0] == '!') {
            const auto found = latest.find(line.substr(1));
            if (found == latest.end() || found->second == kNone) continue;
            takenBack[found->second] = true;
            found->second = before[found->second];
        } else {
            std::size_t& standing = latest.try_emplace(line, kNone).first->second;
            before.push_back(standing);
            standing = noted.size();
            noted.push_back(line);
            takenBack.push_back(false);
        }
    }
    for (std::size_t i = 0; i < noted.size(); ++i)
        if (!takenBack[i]) contents.made.emplace_back(noted[i]);
    return contents;
}

bool isLaidAtEveryStart(std::string_view name) {
    static constexpr std::string_view kDefaultBoards[] = {
        "boards/default.kv", "boards/default.gkv", "boards/default.oth", "boards/default.chk", "boards/default.d2d"};
    if (name.rfind("system/", 0) == 0 || name == "plakard.so") return true;
    return std::find(std::begin(kDefaultBoards), std::end(kDefaultBoards), name) != std::end(kDefaultBoards);
}

UpgradeReport applyUpgrades(const std::string& programFolder, std::uint64_t maxFileBytes) {
    UpgradeReport report;
    Descriptor top(::open(programFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top.valid()) return report;
    AppliedBefore appliedBefore;
    removeUnfinishedFiles(top.get(), &report, &appliedBefore);
    std::string why;
    Descriptor system;
    const Way way = openFolder(top.get(), {"system"}, 1, false, &system, &why);
    if (way != Way::Open) {
        if (way == Way::Refused) report.problems.push_back(why + "; no upgrade is applied");
        return report;
    }
    std::string list;
    why.clear();
    if (!readList(system.get(), &list, &report.listBytesRead, &why)) {
        if (!why.empty()) report.problems.push_back(why + "; no upgrade is applied");
        return report;
    }

    RunRecord record(top.get());
    {
        LineApplier applier(top.get(), maxFileBytes, record, appliedBefore, &report);
        const std::string_view all(list);
        for (std::size_t at = 0, end; at < all.size(); at = end + 1) {
            end = std::min(all.find('\n', at), all.size());
            std::string_view line = all.substr(at, end - at);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (line.empty()) continue;
            if (line.size() > kMaxUpgradeListLine) {
                report.problems.push_back("a line of " + std::to_string(line.size()) + " bytes (" +
                                          quotedName(line.substr(0, kMaxQuotedChars + 1)) +
                                          ") is longer than a file name can be; skipped");
                continue;
            }
            applier.apply(line);
        }
        PendingFile emptied;  // an empty list stays as it is
        if (!list.empty() &&
            (emptied.create(system.get(), "system/", "gzlist", &record, &why) != Made::Ok || !emptied.put(&why)))
            report.problems.push_back(std::string(kGzList) + " cannot be emptied (" + why + ")");
    }
    record.close();
    return report;
}
