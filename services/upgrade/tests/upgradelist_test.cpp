// The upgrade list: its word sum, its file and pop-up lines, the names it
// may give, and the check of each listed file against the program folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "framework/app/debuglog.h"
#include "framework/app/messagebox.h"
#include "framework/net/communicator.h"
#include "framework/util/vector.h"
#include "services/upgrade/upgradelist.h"
#include "testing/odd_files.h"
#include "testing/program_folder.h"

using testing_support::ProgramFolder;

namespace {

// Builds a byte string from integers, each cut to one char, so cases can hold bytes such as 0xFF
// or 0.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

// Feeds the whole string to WordSum in one add call; the other tests compare against this
// reference value.
std::uint32_t foldedSumOf(const std::string& data) {
    WordSum sum;
    sum.add(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    return sum.folded();
}

// Copies a Vector of C strings into std::strings for EXPECT_EQ; a null Vector gives an empty list.
std::vector<std::string> strings(const Vector* v) {
    std::vector<std::string> out;
    for (int i = 0; v && i < v->size(); ++i) out.emplace_back(static_cast<const char*>(v->elementAt(i)));
    return out;
}

// Each case feeds its bytes in one call and compares the folded 16-bit result with a value traced
// by hand.
TEST(WordSum, FoldsLittleEndianWords) {
    const struct {
        const char* what;
        std::string data;
        std::uint32_t folded;
    } cases[] = {
        {"an empty file", "", 0},
        // 0x04030201 + 0x00000005 = 0x04030206; 0x0403 + 0x0206 = 0x0609.
        {"five bytes, the last one padded", bytes({1, 2, 3, 4, 5}), 0x0609},
        {"one short group", bytes({0x34, 0x12}), 0x1234},
        // 0xFFFFFFFF + 2 wraps to 1.
        {"a sum past 2^32 wraps", bytes({0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0}), 0x0001},
        // The fold's own carry is dropped: 0xFFFF + 0xFFFFFFFF.
        {"the fold drops its carry", bytes({0xFF, 0xFF, 0xFF, 0xFF}), 0xFFFE},
    };
    // SCOPED_TRACE labels any failure with the case's description.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(foldedSumOf(c.data), c.folded);
    }
}

// 203 bytes are 50 words plus 3 bytes, so every piece size below makes WordSum carry a partial
// word from one add call into the next.
TEST(WordSum, PiecesOfAnyLengthGiveTheWholeSum) {
    std::string data;
    // Since 37 is odd, i * 37 + 11 steps through distinct byte values, so a misplaced byte changes
    // the sum.
    for (int i = 0; i < 203; ++i) data.push_back(static_cast<char>(i * 37 + 11));
    const std::uint32_t whole = foldedSumOf(data);
    for (std::size_t piece : {1u, 2u, 3u, 5u, 7u, 64u}) {
        SCOPED_TRACE(piece);
        WordSum sum;
        // std::min shortens the last piece, so no read runs past the data; a piece size of 64
        // gives 64, 64, 64 and 11 bytes.
        for (std::size_t at = 0; at < data.size(); at += piece)
            sum.add(reinterpret_cast<const unsigned char*>(data.data()) + at, std::min(piece, data.size() - at));
        EXPECT_EQ(sum.folded(), whole);
    }
}

TEST(WordSum, FourGibibytesWrapByArithmetic) {
    // 4 GiB of 0xFF bytes are 2^30 words of 0xFFFFFFFF: their sum modulo
    // 2^32 is -2^30 = 0xC0000000, folded 0xC000 + 0xC0000000 -> 0xC000.
    // Fed as one 1 MiB block 4096 times would be slow; 2^30 words sum the
    // same as 2^18 blocks of 2^12 words, and each block adds -2^12.
    std::string block(4 * 4096, '\xFF');
    // 16384 bytes, that is 4096 words of 0xFFFFFFFF.
    WordSum sum;
    const auto* data = reinterpret_cast<const unsigned char*>(block.data());
    sum.add(data, block.size());
    // sum() is the unfolded 32-bit total: 4096 × 0xFFFFFFFF wraps to 0xFFFFF000.
    EXPECT_EQ(sum.sum(), 0u - 4096u);
    std::uint32_t expected = 0;
    // Adding the block's total 2^18 times in uint32_t gives what 2^18 feeds of the block would
    // give, since the running sum is plain addition modulo 2^32.
    for (int i = 0; i < (1 << 18); ++i) expected += sum.sum();
    EXPECT_EQ(expected, 0xC0000000u);
    EXPECT_EQ(WordSum::fold(expected), 0xC000u);
}

// Single blanks separate name, size, sum and flags; a line that ends right after the sum leaves
// the sum at 0, and a doubled blank moves every later field along by one.
TEST(UpgradeList, FileLineFields) {
    const struct {
        const char* line;
        bool taken;
        const char* name;
        long long size;
        std::uint32_t sum;
        const char* flags;
    } cases[] = {
        {"system/docs/x.html 5 609 e", true, "system/docs/x.html", 5, 0x609, "e"},
        {"system/x 5 609 ", true, "system/x", 5, 0x609, ""},
        {"system/x 5 609", true, "system/x", 5, 0, ""},  // no blank behind the sum
        {"system/x 5 ", true, "system/x", 5, 0, ""},
        {"system/x 5", true, "system/x", 0, 0, ""},  // no blank behind the size
        {"system/x ", true, "system/x", 0, 0, ""},
        {"system/x", false, "", 0, 0, ""},  // no blank behind the name
        {"", false, "", 0, 0, ""},
        {"system/x 12abc ff9z sec", true, "system/x", 12, 0xFF9, "sec"},
        {"system/x -3 -1 e", true, "system/x", -3, 0xFFFFFFFF, "e"},
        {"system/x  5 609 e", true, "system/x", 0, 5, "609 e"},  // single blanks cut the fields
        {"system/x 99999999999999999999 1 e", true, "system/x", 9223372036854775807LL, 1, "e"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        UpgradeFileLine file;
        // false only when the line holds no blank at all.
        ASSERT_EQ(parseUpgradeFileLine(c.line, &file), c.taken);
        if (!c.taken) continue;
        EXPECT_EQ(file.name, c.name);
        EXPECT_EQ(file.size, c.size);
        EXPECT_EQ(file.sum, c.sum);
        EXPECT_EQ(file.flags, c.flags);
    }
}

// With an 's' flag, these cases expect the local name to be what follows the first "os_windows_";
// without that flag the name is kept as it stands and only then checked for safety.
TEST(UpgradeList, PlatformFilesAndNamesOutsideTheFolder) {
    const struct {
        const char* line;
        const char* local;  // null: a platform file without its marker
        bool safe;
    } cases[] = {
        {"system/docs/x.html 1 2 e", "system/docs/x.html", true},
        {"os_windows_plakard.dll 1 2 s", "plakard.dll", true},
        {"lib/os_windows_sub/x.dll 1 2 es", "sub/x.dll", true},  // what comes before the marker goes too
        {"os_windows_a/os_windows_b 1 2 s", "a/os_windows_b", true},
        {"os_linux_x.so 1 2 s", nullptr, false},
        {"os_windows_x.dll 1 2 e", "os_windows_x.dll", true},  // not a platform file
        {"system/a..b/c 1 2 e", "system/a..b/c", true},
        {"/etc/passwd 1 2 e", "/etc/passwd", false},
        {"../outside 1 2 e", "../outside", false},
        {"system/../../outside 1 2 e", "system/../../outside", false},
        {"system/.. 1 2 e", "system/..", false},
        {"os_windows_../x 1 2 s", "../x", false},
        {"C:\\note.txt 1 2 e", "C:\\note.txt", false},
        {"C:note.txt 1 2 e", "C:note.txt", false},
        {"system\\x 1 2 e", "system\\x", false},
        {"os_windows_ 1 2 s", "", false},
        {"system/a\x01b 1 2 e", "system/a\x01b", false},
        {"system/a\tb 1 2 e", "system/a\tb", false},
        {"system/a\x7f 1 2 e", "system/a\x7f", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        UpgradeFileLine file;
        ASSERT_TRUE(parseUpgradeFileLine(c.line, &file));
        std::string local;
        // Fails only for a platform file whose name lacks the marker, and such a line never
        // reaches the safety check.
        ASSERT_EQ(upgradeLocalName(file, &local), c.local != nullptr);
        if (!c.local) continue;
        EXPECT_EQ(local, c.local);
        // Only a whole ".." segment counts, so "system/a..b/c" passes while "system/.." does not.
        EXPECT_EQ(isSafeUpgradeName(local), c.safe);
    }
}

// The fifth character picks the kind, the first word after the keyword is the marker, and the rest
// after any blanks is the text with '^' turned into a line break; a line that lacks either marker
// or text is not taken.
TEST(UpgradeList, PopupLines) {
    const struct {
        const char* line;
        bool taken;
        bool error;
        const char* marker;
        const char* text;
    } cases[] = {
        {"*POPINFO system/seen1 New boards^are here", true, false, "system/seen1", "New boards\nare here"},
        {"*POPERROR seen2   Server  moved", true, true, "seen2", "Server  moved"},
        {"*POPINFO   seen3 text", true, false, "seen3", "text"},
        {"*POPINFO seen4", false, false, "", ""},  // no text
        {"*POPINFO seen4   ", false, false, "", ""},
        {"*POPINFO", false, false, "", ""},  // no marker
        {"*POPINFO ", false, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        UpgradePopup popup;
        ASSERT_EQ(parseUpgradePopup(c.line, &popup), c.taken);
        if (!c.taken) continue;
        EXPECT_EQ(popup.error, c.error);
        EXPECT_EQ(popup.marker, c.marker);
        EXPECT_EQ(popup.text, c.text);
    }
}

// The pop-up rules, with a recorded message box.
struct PopupFixture : ::testing::Test {
    // Resets the once-a-run flag and records each box as "title|text|E" or "title|text|I".
    PopupFixture() {
        upgradePopupShown = 0;
        setMessageBoxHandler([this](const char* title, const char* text, MessageBoxKind kind) {
            shown.push_back(std::string(title) + "|" + text + "|" + (kind == MessageBoxKind::Error ? "E" : "I"));
        });
    }
    // The handler captures this fixture, so it is cleared before the fixture is destroyed; the
    // flag is reset so later tests start a fresh run.
    ~PopupFixture() override {
        setMessageBoxHandler(nullptr);
        upgradePopupShown = 0;
    }
    ProgramFolder folder;
    std::vector<std::string> shown;
};

TEST_F(PopupFixture, OnceARunUnlessTheMarkerExists) {
    // An empty file is enough: the marker's existence alone keeps the box from showing.
    folder.write("system/seen", "");
    const struct {
        const char* what;
        bool mainWindow;
        const char* line;
        bool shownNow;
        const char* box;
        int flagAfter;
    } steps[] = {
        {"no main window: not considered", false, "*POPINFO system/new a^b", false, "", 0},
        {"the marker exists: considered, nothing shown", true, "*POPERROR system/seen x", false, "", 1},
        {"a second line in the run: nothing", true, "*POPINFO system/new a^b", false, "", 1},
    };
    // Without a main window the flag stays 0, but a line whose marker exists still sets the flag,
    // so the third line is refused even though its marker is missing.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        UpgradePopup popup;
        ASSERT_TRUE(parseUpgradePopup(s.line, &popup));
        EXPECT_EQ(considerUpgradePopup(popup, s.mainWindow), s.shownNow);
        EXPECT_EQ(upgradePopupShown, s.flagAfter);
    }
    EXPECT_TRUE(shown.empty());

    // Resetting the flag stands for a new run: the first line shows with '^' as a line break, and
    // the *POPERROR after it is skipped because the flag is set again.
    upgradePopupShown = 0;  // the next run
    for (const char* line : {"*POPINFO system/new Two^lines", "*POPERROR system/new2 again"}) {
        UpgradePopup popup;
        ASSERT_TRUE(parseUpgradePopup(line, &popup));
        considerUpgradePopup(popup, true);
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Information|Two\nlines|I");

    // A lone *POPERROR in a fresh run gives an Error box.
    upgradePopupShown = 0;
    UpgradePopup error;
    ASSERT_TRUE(parseUpgradePopup("*POPERROR system/new Server moved", &error));
    EXPECT_TRUE(considerUpgradePopup(error, true));
    EXPECT_EQ(shown.back(), "Error|Server moved|E");
}

// A marker that is a pipe or a link to a device is no marker: the pop-up
// shows, and looking for the marker never waits.
TEST_F(PopupFixture, AMarkerThatIsNoRegularFileCountsAsMissing) {
    // Each kind is handled as its own run, with the flag reset and the marker replaced; the
    // expected list holds one Information box per kind.
    for (testing_support::OddFile kind : testing_support::kOddFiles) {
        SCOPED_TRACE(testing_support::oddFileName(kind));
        upgradePopupShown = 0;
        testing_support::placeOddFile(folder.path() + "/system/seen", kind);
        UpgradePopup popup;
        ASSERT_TRUE(parseUpgradePopup("*POPINFO system/seen news", &popup));
        // The guard is held while the marker is looked for, which is the step this test expects
        // never to wait.
        testing_support::RunawayGuard guard("looking for the pop-up's marker");
        EXPECT_TRUE(considerUpgradePopup(popup, true));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Information|news|I", "Information|news|I"}));
}

// processUpgradeList against a program folder, with the debug log on.
struct ListFixture : ::testing::Test {
    // Each test gets two installed 5-byte files under system/ and a freshly reset debug log, whose
    // lines log() reads back from note.txt.
    ListFixture() {
        folder.write("test.env", "");
        debugLogResetForTests();
        folder.write("system/same.txt", "hello");  // 5 bytes
        folder.write("system/other.txt", "other");
    }
    ~ListFixture() override {
        // processUpgradeList frees the previous download list on every call, so only the last one
        // is left here to delete.
        delete holder.downloadList();  // the holder only lends it
        debugLogResetForTests();
    }
    std::string log() const { return folder.read("note.txt"); }
    // Upper-case hex without leading zeros, the form both the log's %X and the list's sum field
    // use: 0x609 becomes "609".
    static std::string hex(std::uint32_t value) {
        char text[16];
        std::snprintf(text, sizeof text, "%X", value);
        return text;
    }
    // A line that matches system/same.txt exactly, so that file is never queued.
    std::string sameLine() const { return "system/same.txt 5 " + hex(foldedSumOf("hello")) + " e"; }

    ProgramFolder folder;
    Communicator holder{nullptr, 1};
};

// A version is returned only when something is queued: a list whose files all match, or an empty
// text, gives null even with a *VER line; a missing *VER line, or one of six characters or fewer,
// gives "unknown".
TEST_F(ListFixture, VersionAndDownloadList) {
    const std::string same = sameLine();
    const struct {
        const char* what;
        std::string text;
        const char* version;  // null: nothing to download
        std::vector<std::string> downloads;
    } cases[] = {
        {"all files match", "*VER: 1.02\n*START\n" + same + "\n*END\n", nullptr, {}},
        {"one file differs",
         "*VER: 1.02\r\n*START\r\n" + same + "\r\nsystem/new.txt 3 1 e\r\n*END\r\n",
         "1.02",
         {"system/new.txt"}},
        {"no version line", "*START\nsystem/new.txt 3 1 e\n*END\n", "unknown", {"system/new.txt"}},
        {"a version line too short", "*VER:\n*START\nsystem/new.txt 3 1 e\n*END\n", "unknown", {"system/new.txt"}},
        {"another size", "*START\nsystem/same.txt 6 0 e\n*END\n", "unknown", {"system/same.txt"}},
        {"another sum", "*START\nsystem/same.txt 5 1234 e\n*END\n", "unknown", {"system/same.txt"}},
        {"the sum without a blank behind it reads 0",
         "*START\nsystem/same.txt 5 1234\n*END\n",
         "unknown",
         {"system/same.txt"}},
        {"lines outside START and END", "system/new.txt 3 1 e\n*START\n*END\nsystem/new2.txt 3 1 e\n", nullptr, {}},
        {"header lines and a starred line in the files",
         "HTTP/1.0 200 OK\nContent-Type: text/html\n\n*VER: 2.0\n*START\n*NONE*\nsystem/new.txt 3 1 e\n*END\n",
         "2.0",
         {"system/new.txt"}},
        {"a platform file",
         "*START\nos_windows_plakard.dll 3 1 s\nos_linux_x.so 3 1 s\n*END\n",
         "unknown",
         {"plakard.dll"}},
        {"names outside the folder are never queued",
         "*START\n../outside 1 1 e\n/etc/hostname 1 1 e\nC:\\note.txt 1 1 e\nsystem\\x 1 1 e\n*END\n",
         nullptr,
         {}},
        {"an empty text", "", nullptr, {}},
    };
    // The holder is reused, and each call replaces its download list, so every case is checked on
    // its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const char* version = processUpgradeList(&holder, c.text.c_str());
        if (c.version) {
            ASSERT_NE(version, nullptr);
            EXPECT_STREQ(version, c.version);
        } else {
            EXPECT_EQ(version, nullptr);
        }
        // Only missing or differing files with safe local names appear, in list order; lines
        // before *START or after *END, and starred lines between them, are never checked.
        EXPECT_EQ(strings(holder.downloadList()), c.downloads);
    }
}

TEST_F(ListFixture, OverlongLinesAreIgnoredNotCut) {
    // 127 characters are taken; 128 would be cut into the first name by a
    // fixed buffer, so the line is ignored as a whole.
    std::string fits = "system/" + std::string(110, 'a') + " 3 1 e";
    // "system/" + 110 a's + " 3 1 e" is 7 + 110 + 6 = 123 characters.
    ASSERT_EQ(fits.size(), 123u);
    // Four more characters make 127, the limit, so this is the longest line still taken.
    fits.insert(7, 4, 'b');
    ASSERT_EQ(fits.size(), kMaxUpgradeLineChars);
    // 15 + 113 + 6 = 134 characters, over the limit.
    std::string tooLong = "system/same.txt" + std::string(113, 'x') + " 3 1 e";
    ASSERT_GT(tooLong.size(), kMaxUpgradeLineChars);
    // The *VER line has 6 + 130 = 136 characters; it starts with '*', so it is acted on and falls
    // under the same limit.
    std::string text = "*VER: " + std::string(130, '9') + "\n*START\n" + fits + "\n" + tooLong + "\n*END\n";
    const char* version = processUpgradeList(&holder, text.c_str());
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version, "unknown");  // the long version line was ignored too
    // Only the 127-character line's name is queued, as its file is missing; the overlong line adds
    // nothing.
    EXPECT_EQ(strings(holder.downloadList()), std::vector<std::string>{fits.substr(0, fits.find(' '))});
    EXPECT_NE(log().find("ERROR: upgrade list line over 127 characters ignored"), std::string::npos);
}

// One list covering every outcome: a match, a size mismatch, a sum mismatch under the same name, a
// missing file, another platform's file, and a name outside the folder.
TEST_F(ListFixture, LogLinesMarkEachOutcome) {
    std::string text = "*START\n" + sameLine() + "\nsystem/other.txt 9 1 e\nsystem/other.txt 5 1 e\n" +
                       "system/missing 1 2 e\nos_linux_x 3 4 s\n../up 1 1 e\n*END\n";
    (void)processUpgradeList(&holder, text.c_str());  // only the log lines are looked at here
    const std::string l = log();
    const std::vector<std::string> lines = {
        "UPGRADE LINE " + sameLine() + "\n",
        "UPGRADE system/same.txt 5 " + hex(foldedSumOf("hello")) + "\n",
        "UPGRADE-sizes 9,5\n",
        "UPGRADE-crcs 1," + hex(foldedSumOf("other")) + "\n",
        "UPGRADE system/missing 1 2\n",
        "UPGRADE-notexist\n",
        "UPGRADE *NONE* 3 4\n",
        "ERROR: upgrade list names a file outside the program folder: ../up\n",
        "UPGRADE size=2\n",  // other.txt is queued once
    };
    // Each expected line may appear anywhere in the log; a failure prints the line that was not
    // found.
    for (const std::string& expected : lines) {
        EXPECT_NE(l.find(expected), std::string::npos) << expected;
    }
    // Of all these lines, only the ERROR one is expected in error.txt.
    EXPECT_EQ(folder.read("error.txt"), "ERROR: upgrade list names a file outside the program folder: ../up\n");
}

// The user/ copy matches "hello", while the stale system/ copy of the same length does not; the
// null result shows that the user/ copy is the one compared.
TEST_F(ListFixture, UserCopyIsTheInstalledFile) {
    folder.write("user/same.txt", "hello");
    folder.write("system/same.txt", "stale");
    std::string text = "*START\n" + sameLine() + "\n*END\n";
    EXPECT_EQ(processUpgradeList(&holder, text.c_str()), nullptr);
}

// An installed file that is a pipe or a link to a device is never opened
// to be summed: it counts as missing, so the listed file is fetched.
TEST_F(ListFixture, InstalledFilesThatAreNoRegularFilesCountAsMissing) {
    // Each odd kind replaces same.txt; the matching line must still queue it, and the guard's
    // bytesRead must stay under 1 MiB, showing the odd file was not read through.
    for (testing_support::OddFile kind : testing_support::kOddFiles) {
        SCOPED_TRACE(testing_support::oddFileName(kind));
        testing_support::placeOddFile(folder.path() + "/system/same.txt", kind);
        testing_support::RunawayGuard guard("checking the installed files");
        (void)processUpgradeList(&holder, ("*START\n" + sameLine() + "\n*END\n").c_str());
        EXPECT_EQ(strings(holder.downloadList()), std::vector<std::string>{"system/same.txt"});
        EXPECT_LT(guard.bytesRead(), 1u << 20);
    }
    // Both signs are required: the missing-file log line and an ERROR in error.txt naming the
    // file.
    EXPECT_NE(log().find("UPGRADE-notexist\n"), std::string::npos);
    EXPECT_NE(folder.read("error.txt").find("ERROR: system/same.txt is not a regular file"), std::string::npos);
}

TEST_F(ListFixture, AFileOverFourGibibytesIsNotTakenForAShortOne) {
    // A sparse file of 2^32 + 5 bytes: a 32-bit length would read as 5.
    int fd = ::open((folder.path() + "/system/huge.bin").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // ftruncate sets a length of 4294967301 bytes without writing them.
    ASSERT_EQ(::ftruncate(fd, (1LL << 32) + 5), 0);
    ::close(fd);
    const char* version = processUpgradeList(&holder, "*START\nsystem/huge.bin 5 0 e\n*END\n");
    EXPECT_NE(version, nullptr);
    // The listed 5 is compared with the full length and differs; only the log's %d shows that
    // length clamped to INT_MAX.
    EXPECT_NE(log().find("UPGRADE-sizes 5,2147483647\n"), std::string::npos);
    // The sizes differ, so no sum is made and no crcs line is logged.
    EXPECT_EQ(log().find("UPGRADE-crcs"), std::string::npos);  // never summed
}

}  // namespace

namespace {

// A file line of every listed name, with size and sum.
std::string fileLines(const std::vector<std::string>& names, const std::string& sizeAndSum) {
    // Every name gets the same size, sum and flag e, between *START and *END.
    std::string text = "*START\n";
    for (const std::string& name : names) text += name + " " + sizeAndSum + " e\n";
    return text + "*END\n";
}

}  // namespace

// However many lines lead to an installed file, and by whichever name, its
// sum is worked out once a list; each name is queued once.
TEST_F(ListFixture, EachInstalledFileIsSummedOnceAList) {
    // A relative link beside same.txt, giving a second name for the same file.
    ASSERT_EQ(::symlink("same.txt", (folder.path() + "/system/link.txt").c_str()), 0);
    const std::string sum = hex(foldedSumOf("hello"));
    const std::vector<std::string> sameName(500, "system/same.txt");
    // In the second case the first line queues the name and the second matches the cached sum, yet
    // the name stays queued; in the last case the spellings are queued apart while sharing one
    // sum.
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> downloads;
    } cases[] = {
        {"one name on many lines", fileLines(sameName, "5 1"), {"system/same.txt"}},
        {"the right sum after a wrong one",
         "*START\nsystem/same.txt 5 1 e\nsystem/same.txt 5 " + sum + " e\n*END\n",
         {"system/same.txt"}},
        {"a matching file on many lines", fileLines(sameName, "5 " + sum), {}},
        {"other spellings and a link",
         fileLines({"system/same.txt", "./system/same.txt", "system//same.txt", "system/link.txt", "system/same.txt"},
                   "5 1"),
         {"system/same.txt", "./system/same.txt", "system//same.txt", "system/link.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter adds up over all tests, so the count is taken as a difference.
        const std::uint64_t before = upgradeSumsMade();
        (void)processUpgradeList(&holder, c.text.c_str());
        // All these names lead to one installed file whose length matches the listed 5, so exactly
        // one sum is made per case.
        EXPECT_EQ(upgradeSumsMade() - before, 1u);
        EXPECT_EQ(strings(holder.downloadList()), c.downloads);
    }
}

// A reply of more lines than a list of the program folder's files holds:
// the first ones are read, the rest ignored with one "ERROR" line.
TEST_F(ListFixture, LinesPastTheBoundAreIgnored) {
    // 1034 names plus *START and *END make 1036 lines; the first 1024 read are *START and 1023
    // names.
    std::vector<std::string> names;
    for (std::size_t i = 0; i < kMaxUpgradeListLines + 10; ++i) names.push_back("system/new" + std::to_string(i));
    (void)processUpgradeList(&holder, fileLines(names, "3 1").c_str());
    // "*START" is the first line.
    EXPECT_EQ(strings(holder.downloadList()),
              std::vector<std::string>(names.begin(), names.begin() + kMaxUpgradeListLines - 1));
    // The 12 ignored lines are the last 11 names and *END.
    EXPECT_NE(folder.read("error.txt").find("ERROR: upgrade list of more than 1024 lines: the last 12 ignored\n"),
              std::string::npos)
        << folder.read("error.txt");
}
