/*
 * Helpers for data files and paths: opening a file with the "user" copy of a "system" path tried
 * first, writing the player's files under "user", joining and splitting paths, reading lines and
 * keyed values, comparing case-insensitively, packing big-endian words and starting the web
 * browser. Reads go through openReadFile, which logs why a file was refused, and writes go through
 * writeWholeFile into platform::replaceFile. Browser failures are filed under a mutex from any
 * thread and are handed out, and logged, only by takeBrowserFailures. windowsPath, readKeyedLine,
 * joinStrings and joinStrings2 return thread_local buffers, so the next call on the same thread
 * overwrites what they returned.
 */
#include "framework/app/datafiles.h"

#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "framework/app/config.h"
#include "framework/app/debuglog.h"
#include "platform/os/files.h"
#include "platform/os/process.h"

namespace {

// Copies src into out with a bound, always terminating.
void copyBounded(char* out, std::size_t outSize, const char* src) {
    // Nothing is written when out is null or outSize is zero; a null src copies as an empty
    // string, and snprintf keeps at most outSize - 1 characters.
    if (!out || outSize == 0) return;
    std::snprintf(out, outSize, "%s", src ? src : "");
}

void slashes(char* p) {
    for (; *p; ++p)
        if (*p == '\\') *p = '/';
}

// An empty string has no separator; both '/' and '\' count.
bool endsInSeparator(const char* d) {
    std::size_t n = std::strlen(d);
    return n > 0 && (d[n - 1] == '/' || d[n - 1] == '\\');
}

// Only A to Z are folded, so bytes outside ASCII compare as they are, whatever the locale.
int lowerAscii(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

// Browser failures waiting to be told. Never destroyed: a browser's waiter
// thread may still report while the program ends.
struct BrowserFailures {
    std::mutex mutex;
    std::vector<BrowserFailure> pending;
};
BrowserFailures& browserFailures() {
    // A function-local static is set up once even when two threads make the first call together.
    static auto* failures = new BrowserFailures;
    return *failures;
}

// Called on the browser's waiter thread too, so it only files the failure
// (the program may be ending meanwhile); takeBrowserFailures logs it.
void noteBrowserFailure(BrowserFailure failure) {
    BrowserFailures& all = browserFailures();
    std::lock_guard<std::mutex> lock(all.mutex);
    all.pending.push_back(std::move(failure));
}

}  // namespace

std::string userPathFor(const char* path) {
    if (!path) return {};
    // Only the first six characters are checked: "system/boards/a" becomes "user/boards/a", and
    // any path not starting with "system" comes back unchanged.
    if (std::strncmp(path, "system", 6) != 0) return path;
    return std::string("user") + (path + 6);
}

FILE* openReadFile(const char* path, std::uint64_t maxBytes, std::uint64_t* fileSize,
                   platform::FileIdentity* identity) {
    if (!path) return nullptr;
    platform::ReadOpenResult result;
    FILE* f = platform::openForReading(path, maxBytes, &result);
    if (result.status == platform::ReadOpen::kNotRegular)
        debugPrintfS("ERROR: %s is not a regular file; it is not read\n", path);
    else if (result.status == platform::ReadOpen::kFailed)
        debugPrintfSS("ERROR: %s cannot be opened (%s)\n", path, std::strerror(result.error));
    // The size and identity are written only when a file was opened; on failure the caller's
    // values stay as they were.
    if (f && fileSize) *fileSize = result.size;
    if (f && identity) *identity = result.identity;
    return f;
}

FILE* openDataFile(const char* path, const char* mode, std::uint64_t maxBytes, std::uint64_t* fileSize,
                   platform::FileIdentity* identity) {
    if (!path || !mode) return nullptr;
    // "r" and "rb" go through openReadFile with its size bound; any mode with '+', and "w" or "a",
    // go to platform::openFile with the mode as given.
    const bool reading = mode[0] == 'r' && !std::strchr(mode, '+');
    auto open = [&](const char* p) {
        return reading ? openReadFile(p, maxBytes, fileSize, identity) : platform::openFile(p, mode);
    };
    if (std::strncmp(path, "system", 6) != 0) {
        debugPrintfSS("FOPEN0 %s %s\n", path, mode);
        return open(path);
    }
    std::string user = userPathFor(path);
    debugPrintfSS("FOPEN1 %s %s\n", path, mode);
    // The player's copy wins; only a mode starting with 'r' falls back to the shipped file.
    if (FILE* f = open(user.c_str())) return f;
    if (mode[0] == 'r') {
        debugPrintfSS("FOPEN2 %s %s\n", path, mode);
        return open(path);
    }
    return nullptr;  // "system" is only ever written through "user"
}

bool dataFileReadable(const char* path) {
    // The file is closed at once; only whether it opened is reported.
    FILE* f = openDataFile(path, "r", 0);
    if (f) std::fclose(f);
    return f != nullptr;
}

void makeFoldersFor(const std::string& path) {
    // For "user/boards/a/b.txt" this makes "user", "user/boards" and "user/boards/a", never the
    // last part; a slash at position 0 is skipped, so no empty name is made.
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
        if (slash > 0) platform::makeDirectory(path.substr(0, slash).c_str());
}

bool writeWholeFile(const char* path, const void* data, std::size_t size, bool* opened) {
    // Reset first so that the early return for an empty name also leaves it false.
    if (opened) *opened = false;
    if (!path || !*path) {
        debugLog("ERROR: a file without a name cannot be written\n");
        return false;
    }
    std::string why;
    if (platform::replaceFile(path, data, size, &why, opened)) return true;
    debugPrintfSS("ERROR: could not write %s (%s); the old file is kept\n", path, why.c_str());
    return false;
}

bool writeUserFile(const char* path, const void* data, std::size_t size, bool* opened) {
    // A null or empty name still goes through writeWholeFile so that the error is logged.
    if (!path || !*path) return writeWholeFile(path, data, size, opened);
    const std::string target = userPathFor(path);
    // The player's copy of a shipped file lies in the same place under
    // "user"; its folders are made there, but never "user" itself (without
    // it nothing of the player's is written).
    if (target != path && platform::isDirectory("user")) makeFoldersFor(target);
    return writeWholeFile(target.c_str(), data, size, opened);
}

bool writeUserFile(const char* path, const std::string& content) {
    return writeUserFile(path, content.data(), content.size());
}

char* makePath(const char* directory, const char* fileName, char* out, std::size_t outSize) {
    const char* f = fileName ? fileName : "";
    // An empty directory gives "./name", and a directory ending in a separator is joined without
    // adding another. Unlike joinPath, backslashes are kept.
    if (!directory || !*directory)
        std::snprintf(out, outSize, "./%s", f);
    else if (endsInSeparator(directory))
        std::snprintf(out, outSize, "%s%s", directory, f);
    else
        std::snprintf(out, outSize, "%s/%s", directory, f);
    return out;
}

char* joinPath(const char* directory, const char* fileName, char* out, std::size_t outSize) {
    const char* f = fileName ? fileName : "";
    // A null directory gives the bare file name, and an empty one gives the same through the next
    // branch.
    if (!directory) {
        copyBounded(out, outSize, f);
        return out;
    }
    if (!*directory || endsInSeparator(directory))
        std::snprintf(out, outSize, "%s%s", directory, f);
    else
        std::snprintf(out, outSize, "%s%c%s", directory, '/', f);
    // All backslashes are turned into slashes, in the directory too: "a\b" with "c" gives "a/b/c".
    slashes(out);
    return out;
}

void toWindowsPath(const char* source, char* destination, std::size_t destinationSize) {
    if (!destination || destinationSize == 0) return;
    // The copy is skipped when converting in place.
    if (source != destination) copyBounded(destination, destinationSize, source);
    slashes(destination);
}

const char* windowsPath(const char* path) {
    thread_local char buffer[512];
    // Paths longer than 511 characters are cut.
    toWindowsPath(path ? path : "", buffer, sizeof buffer);
    return buffer;
}

namespace {
// Just after the last '/', '\', or ':' of a path (its start when none).
char* afterLastSeparator(char* path) {
    char* after = path;
    for (char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':') after = p + 1;
    return after;
}
}  // namespace

char* fileNamePart(const char* path, char* work, std::size_t workSize) {
    if (!path) return nullptr;
    copyBounded(work, workSize, path);
    // The result points into work, not into path.
    return afterLastSeparator(work);
}

char* directoryPart(const char* path, char* out, std::size_t outSize) {
    if (!path) return nullptr;
    copyBounded(out, outSize, path);
    *afterLastSeparator(out) = '\0';
    return out;
}

bool readTextLine(FILE* f, std::string& line, std::size_t maxChars) {
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        // Characters past maxChars are still read and dropped up to the newline, so the next call
        // starts on the next line.
        if (line.size() < maxChars) line += static_cast<char>(c);
    }
    // A CRLF file leaves a '\r' here; it is removed.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // It is false only at end of file with nothing read, so an empty line still returns true.
    return any;
}

const char* readKeyedLine(const char* fileName, const char* key) {
    thread_local char buffer[256];
    if (!key) return nullptr;
    FILE* f = openDataFile(fileName, "r", kMaxKeyedFileBytes);
    if (!f) return nullptr;
    std::size_t keyLen = std::strlen(key);
    std::string line;
    const char* result = nullptr;
    // Lines are cut at 255 characters, which fits the 256-byte buffer.
    while (!result && readTextLine(f, line, 255)) {
        // On an empty line, line[0] is the terminator, so the test is defined.
        if (line[0] == '1' || (line.size() > 1 && line[1] == '2')) continue;
        // The key must be followed at once by ':'. The value starts two characters later, skipping
        // ':' and one more: "name: Zoe" gives "Zoe", and "name:" gives "".
        if (line.size() > keyLen && line.compare(0, keyLen, key) == 0 && line[keyLen] == ':') {
            const char* text = line.size() >= keyLen + 2 ? line.c_str() + keyLen + 2 : "";
            copyBounded(buffer, sizeof buffer, text);
            result = buffer;
        }
    }
    std::fclose(f);
    return result;
}

const char* joinStrings(const char* text1, const char* text2) {
    // 63 characters at most. joinStrings and joinStrings2 each keep a buffer of their own, so one
    // result of each can be held at once.
    thread_local char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s%s", text1 ? text1 : "", text2 ? text2 : "");
    return buffer;
}

const char* joinStrings2(const char* text1, const char* text2) {
    thread_local char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s%s", text1 ? text1 : "", text2 ? text2 : "");
    return buffer;
}

const char* findNoCase(const char* text, const char* pattern) {
    if (!text || !pattern) return nullptr;
    // Only the first 510 characters of text and 255 of pattern are looked at. An empty pattern
    // matches at the start of text.
    std::size_t tn = strnlen(text, 510);
    std::size_t pn = strnlen(pattern, 255);
    if (pn > tn) return nullptr;
    for (std::size_t i = 0; i + pn <= tn; ++i) {
        std::size_t k = 0;
        while (k < pn && lowerAscii(static_cast<unsigned char>(text[i + k])) ==
                             lowerAscii(static_cast<unsigned char>(pattern[k])))
            ++k;
        if (k == pn) return text + i;
    }
    return nullptr;
}

int compareNoCase(const char* a, const char* b) {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a ? a : "");
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b ? b : "");
    for (;; ++x, ++y) {
        int cx = lowerAscii(*x), cy = lowerAscii(*y);
        // It returns the difference of the lowered bytes, and 0 only when both strings end
        // together.
        if (cx != cy || cx == 0) return cx - cy;
    }
}

int compareNames(const char* name1, const char* name2) {
    // Only leading underscores become '-', so "__a" and "--a" compare equal, while "a_b" and "a-b"
    // do not. Names are cut at 511 characters.
    auto prepare = [](const char* n) {
        std::string s(n ? n : "", n ? strnlen(n, 511) : 0);
        for (char& c : s) {
            if (c != '_') break;
            c = '-';
        }
        return s;
    };
    std::string a = prepare(name1), b = prepare(name2);
    return compareNoCase(a.c_str(), b.c_str());
}

int compareNamesQsort(const void* a, const void* b) {
    // qsort passes pointers to the array's elements, here char* entries.
    return compareNames(*static_cast<const char* const*>(a), *static_cast<const char* const*>(b));
}
int compareNamesAscending(const void* a, const void* b) {
    return compareNoCase(*static_cast<const char* const*>(a), *static_cast<const char* const*>(b));
}
int compareNamesDescending(const void* a, const void* b) { return -compareNamesAscending(a, b); }
int compareNone(const void*, const void*) { return 0; }

uint32_t readInt32BE(const unsigned char* b) {
    // b[0] is most significant: bytes 01 02 03 04 give 0x01020304.
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

void putBigEndian32(unsigned char* buffer, uint32_t value) {
    buffer[0] = static_cast<unsigned char>(value >> 24);
    buffer[1] = static_cast<unsigned char>(value >> 16);
    buffer[2] = static_cast<unsigned char>(value >> 8);
    buffer[3] = static_cast<unsigned char>(value);
}

void putTwoLongs(unsigned char* buffer, uint32_t value1, uint32_t value2) {
    putBigEndian32(buffer, value1);
    putBigEndian32(buffer + 4, value2);
}

int readRegistryString(int rootKey, const char* subKey, char* out) {
    // Only two keys under kClassesRoot are answered: ".htm" gives "htmlfile", and its open command
    // gives the configured browser command followed by "%1" in quotes. Anything else returns 2,
    // and success returns 0. out must hold 260 bytes.
    if (rootKey != kClassesRoot || !subKey || !out) return 2;
    std::string value;
    if (std::strcmp(subKey, ".htm") == 0)
        value = "htmlfile";
    else if (std::strcmp(subKey, "htmlfile\\shell\\open\\command") == 0)
        value = config::browserCommand() + " \"%1\"";
    else
        return 2;
    copyBounded(out, 260, value.c_str());
    return 0;
}

bool launchBrowser(const char* url, int showCommand) {
    (void)showCommand;  // the window manager decides how the browser shows
    if (!url) return false;
    debugLog("url1");
    char docClass[260];
    if (readRegistryString(kClassesRoot, ".htm", docClass) != 0) return false;
    std::string key = std::string(docClass) + "\\shell\\open\\command";
    debugLog("url2");
    char command[260];
    if (readRegistryString(kClassesRoot, key.c_str(), command) != 0) return false;
    std::string line = command;
    // The quoted placeholder is tried first so that its quotes are cut too. When neither form is
    // found, the whole command is kept and the URL is appended.
    std::size_t at = line.find("\"%1\"");
    if (at == std::string::npos) at = line.find("%1");
    if (at != std::string::npos) {
        debugPrintfS("SSS=%s\n", line.c_str() + at);
        debugLog("url3");
        line.resize(at);
    }
    debugPrintfSS("SSS=%s,%s\n", line.c_str(), url);
    // The URL is one argument of its own: whatever it holds is never parsed.
    std::vector<std::string> argv = platform::splitCommandLine(line);
    // Filed as not started until the spawn proves otherwise; the callback gets its own copy.
    BrowserFailure failure{url, argv.empty() ? std::string() : argv[0], BrowserFailure::kNotStarted};
    if (argv.empty()) {  // a command of blanks only: the URL is never run as one
        noteBrowserFailure(std::move(failure));
        return false;
    }
    argv.push_back(url);
    // The callback runs once the browser exits; only a nonzero status is filed.
    const bool started = platform::spawnDetached(argv, [failure](int exitStatus) mutable {
        if (exitStatus == 0) return;
        failure.exitStatus = exitStatus;
        noteBrowserFailure(std::move(failure));
    });
    if (!started) noteBrowserFailure(std::move(failure));
    return started;
}

std::vector<BrowserFailure> takeBrowserFailures() {
    BrowserFailures& all = browserFailures();
    std::lock_guard<std::mutex> lock(all.mutex);
    std::vector<BrowserFailure> taken;
    // The swap empties pending under the lock, so each failure is handed out once.
    taken.swap(all.pending);
    for (const BrowserFailure& f : taken)
        debugPrintfSS("ERROR: web browser %s: %s\n", f.command.c_str(), describeBrowserFailure(f).c_str());
    return taken;
}

std::string describeBrowserFailure(const BrowserFailure& f) {
    const std::string browser = f.command.empty() ? std::string("the web browser") : "the web browser " + f.command;
    // For example, URL "x", command "br" and status 3 give "Could not open x: the web browser br
    // failed (exit status 3)".
    if (f.exitStatus == BrowserFailure::kNotStarted) return "Cannot start " + browser + " to open " + f.url;
    std::string text = "Could not open " + f.url + ": " + browser;
    if (f.exitStatus < 0) return text + " was stopped";
    return text + " failed (exit status " + std::to_string(f.exitStatus) + ")";
}
