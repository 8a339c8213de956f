/*
 * Reads the upgrade service's reply and builds the list of files to fetch. processUpgradeList
 * splits the text into lines and stores each one in a new lines Vector on the Communicator. It
 * acts on the starred control lines (*VER, *START, *END, *POPINFO, *POPERROR) and on the plain
 * lines between *START and *END. Each file line is parsed, given a local name, rejected if it
 * could leave the program folder, and then compared with the installed file by length and by
 * WordSum's folded word sum. Files that are missing or differ are queued once in the download
 * list. A ListCheck that lasts for one call remembers which files have been summed and which names
 * are queued, while the global upgradePopupShown allows at most one pop-up per run.
 */
#include "services/upgrade/upgradelist.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "framework/app/config.h"
#include "framework/app/datafiles.h"
#include "framework/app/debuglog.h"
#include "framework/app/exec.h"
#include "framework/app/messagebox.h"
#include "framework/core/supercore.h"
#include "framework/net/communicator.h"
#include "framework/util/vector.h"
#include "platform/os/files.h"

// Set to 1 by the first pop-up that is considered while a main window exists; nothing in this file
// sets it back to 0.
int upgradePopupShown = 0;

namespace {

// Counts every sum made by localFileDiffers over all lists; it is only ever read through
// upgradeSumsMade.
std::uint64_t sumsMade = 0;

// Takes the least significant byte first, so the bytes 01 02 03 04 give 0x04030201 whatever the
// host's byte order.
std::uint32_t littleEndianWord(const unsigned char* b) {
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The number at the start of a field, as atoi reads it; huge values are
// clamped rather than overflowing.
long long leadingDecimal(std::string_view field) {
    std::string copy(field);
    return std::strtoll(copy.c_str(), nullptr, 10);
}

// The hexadecimal number at the start of a field, as "%X" reads it; 0 when
// there is none.
std::uint32_t leadingHex(std::string_view field) {
    std::string copy(field);
    return static_cast<std::uint32_t>(std::strtoull(copy.c_str(), nullptr, 16));
}

// A size for the log's %d, held to the int range.
int logNumber(long long value) { return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX)); }

// True only when currentExec has a main core whose frame() is non-null.
bool mainWindowExists() {
    SuperCore* main = currentExec ? currentExec->mainCore() : nullptr;
    return main && main->frame();
}

// What one list has learnt of the installed files. A hostile list may name
// one file on every line, or by many spellings or links: each file is
// summed once a list, keyed by which file it is (not by its name), and each
// name is queued once.
struct ListCheck {
    Vector* downloads = nullptr;
    std::set<std::string> queued;
    std::map<platform::FileIdentity, std::uint32_t> sums;
};

// A local file that is missing, or differs from the listed size or sum.
bool localFileDiffers(const std::string& name, const UpgradeFileLine& listed, ListCheck& check) {
    // Only the listed size is ever summed; a file that is no regular file
    // counts as missing.
    std::uint64_t size = 0;
    platform::FileIdentity identity;
    FILE* f =
        openDataFile(name.c_str(), "rb", static_cast<std::uint64_t>(std::max(listed.size, 0LL)), &size, &identity);
    if (!f) {
        debugLog("UPGRADE-notexist\n");
        return true;
    }
    bool differs = true;
    // Capped so that it can be compared with the signed listed size; a file of 2^32 + 5 bytes
    // keeps its full length and does not match a listed 5.
    const long long length = static_cast<long long>(std::min<std::uint64_t>(size, LLONG_MAX));
    if (length != listed.size) {
        debugPrintfII("UPGRADE-sizes %d,%d\n", logNumber(listed.size), logNumber(length));
    } else {
        // Keyed by file identity, so a later line naming the same file, whether by the same
        // spelling, another spelling or a link, reuses this sum instead of reading the file again.
        auto known = check.sums.find(identity);
        if (known == check.sums.end()) {
            known = check.sums.emplace(identity, fileWordSum(f)).first;
            ++sumsMade;
        }
        debugPrintfII("UPGRADE-crcs %X,%X\n", static_cast<int>(listed.sum), static_cast<int>(known->second));
        differs = known->second != listed.sum;
    }
    std::fclose(f);
    return differs;
}

// Logs the raw line before anything else; a line with no blank is then dropped without further
// logging.
void checkFileLine(std::string_view line, ListCheck& check) {
    std::string text(line);
    debugPrintfS("UPGRADE LINE %s\n", text.c_str());
    UpgradeFileLine file;
    if (!parseUpgradeFileLine(line, &file)) return;
    std::string local;
    if (!upgradeLocalName(file, &local)) {
        // This is a platform file for another platform, so it is logged under *NONE* and never
        // checked.
        debugPrintfSII("UPGRADE %s %d %X\n", "*NONE*", logNumber(file.size), static_cast<int>(file.sum));
        return;
    }
    if (!isSafeUpgradeName(local)) {
        debugPrintfS("ERROR: upgrade list names a file outside the program folder: %s\n", local.c_str());
        return;
    }
    debugPrintfSII("UPGRADE %s %d %X\n", local.c_str(), logNumber(file.size), static_cast<int>(file.sum));
    // The queue is keyed by the local name string, so "./system/same.txt" and "system/same.txt"
    // are queued separately even though only one sum is made for them.
    if (localFileDiffers(local, file, check) && check.queued.insert(local).second)
        check.downloads->addString(local.c_str());
}

}  // namespace

// The first loop completes a word left partly filled by the previous call, the second adds whole
// words straight from the buffer, and the last stashes up to 3 trailing bytes; pieces of any
// length therefore give the same total.
void WordSum::add(const unsigned char* bytes, std::size_t count) {
    std::size_t i = 0;
    while (i < count && iPendingCount > 0) {
        iPending[iPendingCount++] = bytes[i++];
        if (iPendingCount == 4) {
            iSum += littleEndianWord(iPending);
            iPendingCount = 0;
        }
    }
    for (; i + 4 <= count; i += 4) iSum += littleEndianWord(bytes + i);
    while (i < count) iPending[iPendingCount++] = bytes[i++];
}

// Pads the pending bytes with zero high bytes without changing any state: a single pending 05 adds
// 0x00000005.
std::uint32_t WordSum::sum() const {
    unsigned char last[4] = {};
    std::memcpy(last, iPending, static_cast<std::size_t>(iPendingCount));
    return iSum + littleEndianWord(last);
}

// Reads from the current position to the end in 64 KiB chunks and leaves the FILE open for the
// caller.
std::uint32_t fileWordSum(FILE* file) {
    WordSum sum;
    std::vector<unsigned char> chunk(64 * 1024);
    std::size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) sum.add(chunk.data(), n);
    return sum.folded();
}

std::uint64_t upgradeSumsMade() { return sumsMade; }

// Each field is taken only when a blank follows it, and fields that are not reached keep the
// zeroed defaults; "system/x 5" therefore gives size 0. The function returns false only when the
// line has no blank at all.
bool parseUpgradeFileLine(std::string_view line, UpgradeFileLine* out) {
    *out = UpgradeFileLine{};
    std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return false;
    out->name = std::string(line.substr(0, blank));
    std::string_view rest = line.substr(blank + 1);
    blank = rest.find(' ');
    if (blank == std::string_view::npos) return true;
    out->size = leadingDecimal(rest.substr(0, blank));
    rest = rest.substr(blank + 1);
    blank = rest.find(' ');
    if (blank == std::string_view::npos) return true;
    out->sum = leadingHex(rest.substr(0, blank));
    out->flags = std::string(rest.substr(blank + 1));
    return true;
}

// An 's' anywhere in the flags marks a platform file; everything up to and including the first
// "os_<platform>_" is dropped.
bool upgradeLocalName(const UpgradeFileLine& file, std::string* localName) {
    if (file.flags.find('s') == std::string::npos) {
        *localName = file.name;
        return true;
    }
    std::string marker = std::string("os_") + config::kPlatform + "_";
    std::size_t at = file.name.find(marker);
    if (at == std::string::npos) return false;
    *localName = file.name.substr(at + marker.size());
    return true;
}

// Rejects an empty name, a leading '/', a '\\' or ':', a control byte or DEL, and any segment that
// is exactly ".."; "a..b" passes.
bool isSafeUpgradeName(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    if (name.find_first_of("\\:") != std::string_view::npos) return false;
    // A control byte would end up in system/gzlist and in a file name.
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = name.find('/', start);
        std::string_view segment = name.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (segment == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

bool parseUpgradePopup(std::string_view line, UpgradePopup* out) {
    *out = UpgradePopup{};
    // The fifth character tells the two keywords apart: it is 'E' in *POPERROR and 'I' in
    // *POPINFO.
    out->error = line.size() > 4 && line[4] == 'E';
    std::size_t at = line.find(' ');
    if (at == std::string_view::npos) return false;
    at = line.find_first_not_of(' ', at);
    if (at == std::string_view::npos) return false;
    std::size_t end = line.find(' ', at);
    if (end == std::string_view::npos) return false;  // a marker and no text
    out->marker = std::string(line.substr(at, end - at));
    at = line.find_first_not_of(' ', end);
    if (at == std::string_view::npos) return false;
    out->text = std::string(line.substr(at));
    for (char& c : out->text)
        if (c == '^') c = '\n';
    return true;
}

// The flag is set before the marker is looked for, so a marker that already exists still uses up
// the run's one pop-up; the function returns true only when a box is shown.
bool considerUpgradePopup(const UpgradePopup& popup, bool mainWindowExists) {
    if (!mainWindowExists || upgradePopupShown) return false;
    upgradePopupShown = 1;
    debugPrintfS("FILE(%s)\n", popup.marker.c_str());
    if (FILE* marker = openReadFile(popup.marker.c_str(), 0)) {
        std::fclose(marker);
        return false;
    }
    showMessageBox(popup.error ? "Error" : "Information", popup.text.c_str(),
                   popup.error ? MessageBoxKind::Error : MessageBoxKind::Information);
    return true;
}

// Returns the version only when something is queued, and null when there is no holder, the text
// has no lines, or nothing differs.
const char* processUpgradeList(Communicator* holder, const char* text) {
    if (!holder) return nullptr;
    // The holder's previous download list is freed here, and the new one replaces it.
    delete holder->downloadList();
    Vector* lines = new Vector(0);
    Vector* downloads = new Vector(0);
    holder->setListLines(lines);
    holder->setDownloadList(downloads);
    ListCheck check;
    check.downloads = downloads;

    const char* version = "unknown";
    bool fileLines = false;
    bool anyLine = false;
    const bool popupsShowable = mainWindowExists();
    std::size_t lineCount = 0;
    forEachLine(text, [&](std::string_view line) {
        if (++lineCount > kMaxUpgradeListLines) return;  // only counted
        anyLine = true;
        // version points into this stored copy rather than into text.
        char* stored = lines->storeString(std::string(line).c_str());
        lines->addElement(stored);
        // An overlong plain line outside *START and *END is stored but not reported, because it is
        // never acted on.
        const bool actedOn = fileLines || startsWith(line, "*");
        if (actedOn && line.size() > kMaxUpgradeLineChars) {
            debugPrintfI("ERROR: upgrade list line over %d characters ignored\n",
                         static_cast<int>(kMaxUpgradeLineChars));
            return;
        }
        if (startsWith(line, "*VER")) {
            // "*VER: " and then the version; a shorter line names none.
            version = line.size() > 6 ? stored + 6 : "unknown";
        } else if (startsWith(line, "*START")) {
            fileLines = true;
        } else if (startsWith(line, "*END")) {
            fileLines = false;
        } else if (startsWith(line, "*POPINFO") || startsWith(line, "*POPERROR")) {
            UpgradePopup popup;
            if (parseUpgradePopup(line, &popup)) considerUpgradePopup(popup, popupsShowable);
        } else if (fileLines && !startsWith(line, "*")) {
            checkFileLine(line, check);
        }
    });
    if (lineCount > kMaxUpgradeListLines)
        debugPrintfII("ERROR: upgrade list of more than %d lines: the last %d ignored\n",
                      static_cast<int>(kMaxUpgradeListLines),
                      logNumber(static_cast<long long>(lineCount - kMaxUpgradeListLines)));
    // Empty text returns null before the size is logged.
    if (!anyLine) return nullptr;
    debugPrintfI("UPGRADE size=%d\n", downloads->size());
    return downloads->size() > 0 ? version : nullptr;
}
