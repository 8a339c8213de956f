#pragma once
// File access for the whole program. Internal paths may be written with '/'
// or '\'; every access goes through nativePath, which gives the path the
// file system understands. A drive path such as "C:\note.txt" means the file
// of that name in the program folder (the working directory).
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

std::string nativePath(const char* path);

// How an open for reading turned out.
enum class ReadOpen {
    kOpened,
    kMissing,     // no such file (or a folder on its way is missing)
    kNotRegular,  // a folder, a pipe, a device or a socket: never read
    kFailed,      // any other failure (permissions, too many open files...)
};

// Which file of the system an open reached, however its path was spelt
// and through whichever links: equal for the same file.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

struct ReadOpenResult {
    ReadOpen status = ReadOpen::kFailed;
    int error = 0;           // errno of a failed open
    std::uint64_t size = 0;  // the file's size, when opened
    FileIdentity identity;   // when opened
};

// No bound on the bytes a stream gives.
constexpr std::uint64_t kNoReadBound = UINT64_MAX;

// The one way the program opens a file for reading. The open never waits
// (a pipe without a writer opens at once), the open descriptor is checked,
// and anything but a regular file is refused; a symbolic link counts as
// the file it names. The stream then reads as it ends after `maxBytes`
// bytes, whatever the file holds beyond them or grows by meanwhile. Null
// when not opened, with the reason in *result (when given).
FILE* openForReading(const char* path, std::uint64_t maxBytes, ReadOpenResult* result = nullptr);

// fopen of nativePath(path); null for a null path (errno tells why an open
// failed). A read-only mode ("r", "rb") goes through openForReading without
// a bound. A mode that writes opens without waiting: a pipe that nobody
// reads fails at once (ENXIO); one with a reader is written as a file is.
FILE* openFile(const char* path, const char* mode);
bool removeFile(const char* path);
// A pipe, a device or a socket (a link counts as what it names).
bool isSpecialFile(const char* path);
// Replaces `to` by `from` in one step (rename(2)).
bool renameFile(const char* from, const char* to);
bool fileExists(const char* path);
// The whole of a regular file; false when it is not one, can't be read or
// holds more than maxBytes.
bool readWholeFile(const std::string& path, std::string* bytes, std::uint64_t maxBytes = kNoReadBound);
// Tests: the bytes read through openForReading's streams since the process
// started.
std::uint64_t bytesReadFromFiles();
bool isDirectory(const char* path);
bool makeDirectory(const char* path);

// Raises the process's limit of open descriptors as far as the system lets
// it (a server with a thousand connections needs more than the usual 1024);
// the limit now in force.
long raiseOpenFileLimit();

// Replaces the file at `path` with `size` bytes in one step: they are
// written to a new temporary file in the same folder, flushed to the disk,
// and the temporary file is then renamed over the old one. On any failure
// the temporary file is removed, the old file is left as it was, and false
// is returned with the reason in *error (when given); *opened (when given)
// tells whether a file could be created at all. A symbolic link is
// followed (the file it names is replaced, the link stays), and the new
// file keeps the old one's permissions. A path that names a device or a
// pipe is written directly, as there is no old file to keep whole; a pipe
// without a reader fails at once rather than waiting for one.
[[nodiscard]] bool replaceFile(const char* path, const void* data, std::size_t size, std::string* error,
                               bool* opened = nullptr);

// The same replacement of the file `name` in `folder`, with no symbolic link
// followed on the way: `folder` must be a folder itself, not a link to one,
// and a link named `name` is replaced by the new file (what it named stays
// as it was) rather than written through. `name` is one file name, without
// '/'. A pipe or a device of that name (not a link to one) is written
// directly, as by replaceFile.
[[nodiscard]] bool replaceFileInFolder(const char* folder, const char* name, const void* data, std::size_t size,
                                       std::string* error, bool* opened = nullptr);
// True when `path` itself is a symbolic link (whatever it names, if anything).
bool isSymbolicLink(const char* path);

// Tests: while set, the bytes of every replaceFile and replaceFileInFolder
// are written to this device instead of its temporary file ("/dev/full"
// shows a full disk); null restores normal writing.
void redirectReplaceWritesForTests(const char* devicePath);

}  // namespace platform
