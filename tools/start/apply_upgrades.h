#pragma once
// Applies the upgrades that the program downloaded into a program folder,
// before the program starts there. The upgrade window stores each file it
// fetched as "<name>.gz" beside the installed one and lists that stored
// name in "system/gzlist". For every listed name, once (a name is taken in
// one spelling: "./user/a" and "system//b" are "user/a" and "system/b"):
//   - the stored file is unpacked a piece at a time (every gzip member,
//     each with its length and CRC checked, nothing after the last), to at
//     most maxFileBytes;
//   - the installed file is replaced through a temporary file and a
//     rename, so it is either the old file or the whole new one, never a
//     part; of a file that the layout of the program folder lays anew at
//     every start (isLaidAtEveryStart) a copy is kept in "upgrades/" under
//     the same name, which the layout lays again over the shipped one, so
//     the upgrade stays in use; any other file (a player's board, his
//     "user/" files) keeps the upgrade once it is in place, and the
//     player's later changes to it;
//   - the stored ".gz" file is removed.
// A stored file that is missing, does not unpack or is too large leaves the
// installed file as it was and is reported; one that a run cut short has
// applied (its record tells so) is told as applied. Refused, reported, and nothing
// removed for them: a line with a control character or longer than
// kMaxUpgradeListLine, a name that is not a plain path inside the folder,
// "system/gzlist" itself, and a symbolic link on the way (the installed
// file, a folder on its path, the stored file, the list). A list larger
// than kMaxUpgradeListBytes is refused whole, unread and left as it is.
// "system/gzlist" is emptied at the end. Every message names a file or a
// line cut short (quotedName), so none is long.
// Each temporary file is noted in the run's record (".upgrade-run-<process>"
// at the top of the folder) before it is made, and so is each applied
// upgrade before its stored file is removed; the record goes at the end of
// the run. Before all that, the temporary files that the record of an ended
// run names (a run killed half-way) are removed; nothing else is, so a
// player's file named like one ("boards/a.tmp-99-1") stays, and so do the
// files of a run still going. A record is read in work that grows with its
// length.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct UpgradeReport {
    std::vector<std::string> applied;   // the installed names now upgraded
    std::vector<std::string> problems;  // one short sentence each, naming the file
    std::vector<std::string> removed;   // temporary files of ended runs
    std::uint64_t listBytesRead = 0;    // of "system/gzlist"
};

// The list holds one relative name a line, and a real one a handful of
// lines. A line may be as long as the longest path the system opens (the
// upgrade window stores names of at most 130 bytes); 1 MiB holds thousands
// of such names, room for the lines that pile up while the applier is not
// built and the program downloads the same upgrades at every run.
inline constexpr std::size_t kMaxUpgradeListLine = 4095;
inline constexpr std::uint64_t kMaxUpgradeListBytes = 1024 * 1024;
// The most of a name or a line that a message shows.
inline constexpr std::size_t kMaxQuotedChars = 160;

// A name or a line fit for a message line: control characters as "\xNN",
// cut after kMaxQuotedChars characters with "...".
std::string quotedName(std::string_view name);

// The largest file an upgrade may unpack to, and the largest stored file:
// the largest file the program downloads. The files of a program folder
// (pages, pictures, fonts, boards, the program itself) are a few MiB at
// most.
inline constexpr std::uint64_t kMaxUpgradeBytes = 256ULL * 1024 * 1024;

UpgradeReport applyUpgrades(const std::string& programFolder, std::uint64_t maxFileBytes = kMaxUpgradeBytes);

// The bytes of one or more gzip members, unpacked; false (with the reason)
// when they are not whole gzip data.
bool gunzipAll(const std::string& packed, std::string* out, std::string* why);

// What the record of an ended run tells: the temporary files it noted and
// did not take back, in the order noted, and the stored files whose
// upgrades it applied. *comparisons, when given, counts the comparisons of
// one line with another: the work that grows with the record.
struct RunRecordContents {
    std::vector<std::string> made;
    std::vector<std::string> applied;
};
RunRecordContents readRunRecord(std::string_view text, std::uint64_t* comparisons = nullptr);

// Whether the layout of the program folder lays a file anew at every start
// (a relative name in one spelling): the files below "system/", the
// default boards and the advertising module "plakard.so".
bool isLaidAtEveryStart(std::string_view name);

// The folder below a program folder where applied upgrades are kept.
inline constexpr const char* kKeptUpgrades = "upgrades";
