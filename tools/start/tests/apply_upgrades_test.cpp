// Applying downloaded upgrades in a program folder: every listed file
// unpacked and put in place through a temporary file, a copy kept for the
// layout; broken, missing and unsafe entries reported with the installed
// file left as it was; the list emptied. Hostile folders: control bytes in
// the list, symbolic links on the way, files too large, names in several
// spellings, the unfinished files of a killed run.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "standin/upgrade-server/upgrade_server.h"
#include "testing/mutation.h"
#include "testing/program_folder.h"
#include "testing/start_step.h"
#include "tools/start/apply_upgrades.h"

namespace fs = std::filesystem;
using testing_support::ProgramFolder;
using Texts = std::vector<std::string>;
using namespace std::string_literals;

namespace {

// Every file below the folder, by relative name.
std::set<std::string> filesIn(const ProgramFolder& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder.path()))
        if (e.is_regular_file()) names.insert(fs::relative(e.path(), folder.path()).generic_string());
    return names;
}

// A copy is kept only of what every start lays anew (system/, the default
// boards, the module), for the layout to lay it again; any other file keeps
// its upgrade once it is installed, and the player's later changes to it.
TEST(ApplyUpgrades, PutsEveryListedFileInPlaceAndKeepsACopyOfWhatTheLayoutLays) {
    ProgramFolder folder;
    folder.write("system/docs/a.html", "old page");
    folder.write("user/nls/EN", "old words");
    folder.write("boards/mine.gkv", "the player's board");
    struct Case {
        std::string name;
        std::string stored;   // the ".gz" file's bytes
        std::string content;  // what the installed file holds after
        bool kept;            // a copy in upgrades/
    };
    const std::string binary("\x00\x01\x02\xff", 4);
    const Case cases[] = {
        {"system/docs/a.html", standin::gzipBytes("new page"), "new page", true},
        {"newdir/deep/c.bin", standin::gzipBytes(binary), binary, false},  // a new file in new folders
        {"system/two.txt", standin::gzipBytes("ab") + standin::gzipBytes("cd"), "abcd", true},  // two members
        {"system/empty.txt", standin::gzipBytes(""), "", true},
        {"user/nls/EN", standin::gzipBytes("new words"), "new words", false},
        {"boards/default.kv", standin::gzipBytes("new default"), "new default", true},
        {"boards/mine.gkv", standin::gzipBytes("the server's board"), "the server's board", false},
        {"plakard.so", standin::gzipBytes("new module"), "new module", true},
        {"systems/x.txt", standin::gzipBytes("x"), "x", false},
    };
    std::string list;
    for (const Case& c : cases) {
        folder.write(c.name + ".gz", c.stored);
        list += c.name + ".gz\n";
    }
    // The list as it may come: a CR LF line end, a name twice, a blank line.
    list += "system/docs/a.html.gz\r\n\n";
    folder.write("system/gzlist", list);

    const UpgradeReport report = applyUpgrades(folder.path());
    EXPECT_EQ(report.problems, Texts{});
    Texts applied;
    std::set<std::string> expected = {"system/gzlist"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        applied.push_back(c.name);
        EXPECT_EQ(folder.read(c.name), c.content);
        expected.insert(c.name);
        if (c.kept) {
            EXPECT_EQ(folder.read(std::string(kKeptUpgrades) + "/" + c.name), c.content);
            expected.insert(std::string(kKeptUpgrades) + "/" + c.name);
        }
    }
    EXPECT_EQ(report.applied, applied);
    EXPECT_EQ(folder.read("system/gzlist"), "");
    // The stored files are gone and no temporary file is left behind.
    EXPECT_EQ(filesIn(folder), expected);
}

// Every board the layout lays from the source tree is one whose upgrade is
// kept for it.
TEST(ApplyUpgrades, KeepsACopyOfAnUpgradeOfEachShippedBoard) {
    ProgramFolder folder;
    std::string list;
    Texts names;
    for (const auto& e : fs::directory_iterator(fs::path(testing_support::sourceDir()) / "data/boards")) {
        const std::string name = "boards/" + e.path().filename().string();
        names.push_back(name);
        folder.write(name + ".gz", standin::gzipBytes("upgraded " + name));
        list += name + ".gz\n";
    }
    ASSERT_FALSE(names.empty());
    folder.write("system/gzlist", list);
    const UpgradeReport report = applyUpgrades(folder.path());
    EXPECT_EQ(report.problems, Texts{});
    for (const std::string& name : names)
        EXPECT_EQ(folder.read(std::string(kKeptUpgrades) + "/" + name), "upgraded " + name) << name;
}

TEST(ApplyUpgrades, AFileThatDoesNotUnpackLeavesTheInstalledOneAndIsReported) {
    ProgramFolder folder;
    const std::string good = standin::gzipBytes("the new text, long enough to be cut in the middle");
    std::string badSum = good;
    badSum[badSum.size() - 8] ^= 0x55;  // the trailer's CRC
    struct Case {
        std::string stored;  // the list's name
        const char* bytes;   // the stored file; null: there is none
        std::string bytesText;
        std::string told;
    };
    const Case cases[] = {
        {"system/cut.txt.gz", "", good.substr(0, good.size() / 2),
         "system/cut.txt.gz does not unpack (cut short); system/cut.txt stays as it was"},
        {"system/junk.txt.gz", "", "not packed at all",
         "system/junk.txt.gz does not unpack (damaged); system/junk.txt stays as it was"},
        {"system/sum.txt.gz", "", badSum,
         "system/sum.txt.gz does not unpack (damaged); system/sum.txt stays as it was"},
        {"system/tail.txt.gz", "", good + "trailing bytes",
         "system/tail.txt.gz does not unpack (damaged); system/tail.txt stays as it was"},
        {"system/zero.txt.gz", "", "", "system/zero.txt.gz does not unpack (empty); system/zero.txt stays as it was"},
        {"system/gone.txt.gz", nullptr, "", "system/gone.txt.gz is missing; system/gone.txt stays as it was"},
        {"../outside.txt.gz", nullptr, "", "../outside.txt.gz is not a packed file of the program folder; skipped"},
        {"/tmp/abs.txt.gz", nullptr, "", "/tmp/abs.txt.gz is not a packed file of the program folder; skipped"},
        {"system/plain.txt", nullptr, "", "system/plain.txt is not a packed file of the program folder; skipped"},
    };
    std::string list;
    Texts told;
    for (const Case& c : cases) {
        const std::string installed = c.stored.substr(0, c.stored.size() - 3);
        if (c.stored.rfind("system/", 0) == 0) folder.write(installed, "installed " + installed);
        if (c.bytes) folder.write(c.stored, c.bytesText);
        list += c.stored + "\n";
        told.push_back(c.told);
    }
    // A good one among them is applied all the same.
    folder.write("system/fine.txt.gz", standin::gzipBytes("fine"));
    list += "system/fine.txt.gz\n";
    folder.write("system/gzlist", list);

    const UpgradeReport report = applyUpgrades(folder.path());
    EXPECT_EQ(report.problems, told);
    EXPECT_EQ(report.applied, Texts{"system/fine.txt"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const std::string installed = c.stored.substr(0, c.stored.size() - 3);
        if (c.stored.rfind("system/", 0) == 0) {
            EXPECT_EQ(folder.read(installed), "installed " + installed);
        }
        EXPECT_FALSE(folder.exists(std::string(kKeptUpgrades) + "/" + installed));
        if (c.bytes) {
            EXPECT_FALSE(folder.exists(c.stored));  // a broken download is dropped
        }
    }
    EXPECT_EQ(folder.read("system/fine.txt"), "fine");
    EXPECT_FALSE(fs::exists(fs::path(folder.path()).parent_path() / "outside.txt"));
    EXPECT_EQ(folder.read("system/gzlist"), "");
}

// Damaged lists and stored files, seeded: an installed file is either left
// as it was or holds exactly what its stored file unpacks to, and nothing
// is written outside the folder.
TEST(ApplyUpgrades, DamagedListsAndFilesLeaveOnlyWholeFiles) {
    ProgramFolder folder;
    std::mt19937 rng(20250);
    const std::string good = standin::gzipBytes("the newer text of a help page\n");
    const std::string goodList = "system/a.txt.gz\nsystem/b.txt.gz\n";
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::error_code ec;
        fs::remove_all(fs::path(folder.path()) / kKeptUpgrades, ec);
        std::string stored[2];
        for (int i = 0; i < 2; ++i) {
            const std::string name = std::string("system/") + "ab"[i] + ".txt";
            stored[i] = rng() % 4 ? testing_support::mutateText(good, rng, std::string("\x1f\x8b\x08\0\xff", 5)) : good;
            folder.write(name, "installed");
            folder.write(name + ".gz", stored[i]);
        }
        folder.write("system/gzlist", rng() % 2 ? testing_support::mutateText(goodList, rng, "./\n\r.gz") : goodList);
        const UpgradeReport report = applyUpgrades(folder.path());
        for (int i = 0; i < 2; ++i) {
            const std::string name = std::string("system/") + "ab"[i] + ".txt";
            const std::string now = folder.read(name);
            const bool applied = std::find(report.applied.begin(), report.applied.end(), name) != report.applied.end();
            std::string unpacked, why;
            if (applied) {
                ASSERT_TRUE(gunzipAll(stored[i], &unpacked, &why)) << name;
                EXPECT_EQ(now, unpacked) << name;
            } else {
                EXPECT_EQ(now, "installed") << name;
            }
        }
        EXPECT_EQ(folder.read("system/gzlist"), "");
    }
    EXPECT_FALSE(fs::exists(fs::path(folder.path()).parent_path() / "system"));
}

TEST(ApplyUpgrades, WithoutAListNothingChanges) {
    ProgramFolder folder;
    folder.write("system/a.txt.gz", standin::gzipBytes("unlisted"));
    const UpgradeReport report = applyUpgrades(folder.path());
    EXPECT_TRUE(report.applied.empty());
    EXPECT_TRUE(report.problems.empty());
    EXPECT_EQ(filesIn(folder), (std::set<std::string>{"system/a.txt.gz"}));
}

// Lines that are refused remove nothing: a control byte (a NUL cuts the
// name short for the system, "system/keep.txt\0x.gz" would name the
// installed "system/keep.txt"), and the list of upgrades itself.
TEST(ApplyUpgrades, ARefusedLineRemovesNothing) {
    ProgramFolder folder;
    struct Case {
        std::string line;
        std::string installed;  // a file that must stay as it was
        std::string told;
    };
    const Case cases[] = {
        {"system/keep.txt\0x.gz"s, "system/keep.txt",
         "system/keep.txt\\x00x.gz has a control character in its name; skipped"},
        {"user/mine.txt\0.gz"s, "user/mine.txt", "user/mine.txt\\x00.gz has a control character in its name; skipped"},
        {"system/tab.txt\t.gz", "system/tab.txt",
         "system/tab.txt\\x09.gz has a control character in its name; skipped"},
        {"system/del.txt\x7f.gz", "system/del.txt",
         "system/del.txt\\x7f.gz has a control character in its name; skipped"},
        {"system/cr.txt\r.gz", "system/cr.txt", "system/cr.txt\\x0d.gz has a control character in its name; skipped"},
        {"system/gzlist.gz", "", "system/gzlist.gz would replace the list of upgrades; skipped"},
    };
    std::string list;
    Texts told;
    for (const Case& c : cases) {
        if (!c.installed.empty()) folder.write(c.installed, "installed " + c.installed);
        list += c.line + "\n";
        told.push_back(c.told);
    }
    // What a cut-short name would find beside it.
    folder.write("system/keep.txt.gz", standin::gzipBytes("replaced"));
    folder.write("system/tab.txt.gz", standin::gzipBytes("replaced"));
    folder.write("system/gzlist.gz", standin::gzipBytes("system/keep.txt.gz\n"));
    folder.write("system/gzlist", list);

    const UpgradeReport report = applyUpgrades(folder.path());
    EXPECT_EQ(report.problems, told);
    EXPECT_EQ(report.applied, Texts{});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.installed);
        if (!c.installed.empty()) {
            EXPECT_EQ(folder.read(c.installed), "installed " + c.installed);
        }
    }
    for (const char* stored : {"system/keep.txt.gz", "system/tab.txt.gz", "system/gzlist.gz"})
        EXPECT_TRUE(folder.exists(stored)) << stored;
    EXPECT_FALSE(folder.exists(std::string(kKeptUpgrades) + "/system/gzlist"));
    EXPECT_EQ(folder.read("system/gzlist"), "");
}

// "./user/o.txt", "system//d.txt" and "./system/d.txt" name the files
// "user/o.txt" and "system/d.txt": each is applied once, and a player's
// file gets no kept copy whatever its spelling.
TEST(ApplyUpgrades, NamesAreTakenInOneSpelling) {
    ProgramFolder folder;
    folder.write("user/o.txt", "mine");
    folder.write("system/d.txt", "shipped");
    folder.write("user/o.txt.gz", standin::gzipBytes("new o"));
    folder.write("system/d.txt.gz", standin::gzipBytes("new d"));
    folder.write("system/gzlist", "./user/o.txt.gz\nsystem//d.txt.gz\n./system/d.txt.gz\nsystem/./d.txt.gz\n");
    const UpgradeReport report = applyUpgrades(folder.path());
    EXPECT_EQ(report.problems, Texts{});
    EXPECT_EQ(report.applied, (Texts{"user/o.txt", "system/d.txt"}));
    EXPECT_EQ(folder.read("user/o.txt"), "new o");
    EXPECT_EQ(folder.read("system/d.txt"), "new d");
    EXPECT_EQ(filesIn(folder), (std::set<std::string>{"system/gzlist", "user/o.txt", "system/d.txt",
                                                      std::string(kKeptUpgrades) + "/system/d.txt"}));
}

// Symbolic links on the way are refused: the installed file, a folder on
// its path, the stored file, the list; the folder of the kept copies costs
// only the copy. Nothing outside the program folder changes.
TEST(ApplyUpgrades, SymbolicLinksOnTheWayAreRefused) {
    ProgramFolder outside;
    outside.write("target.txt", "outside");
    outside.write("docs/page.html.gz", standin::gzipBytes("through the link"));
    outside.write("evil.gz", standin::gzipBytes("from outside"));
    ProgramFolder folder;
    const fs::path top(folder.path()), out(outside.path());
    folder.write("system/s.txt", "installed s");
    fs::create_symlink(out / "target.txt", top / "system/link.txt");
    folder.write("system/link.txt.gz", standin::gzipBytes("new link"));
    fs::create_symlink(out / "docs", top / "system/docs");
    fs::create_symlink(out / "evil.gz", top / "system/s.txt.gz");
    folder.write("system/gzlist", "system/link.txt.gz\nsystem/docs/page.html.gz\nsystem/s.txt.gz\n");

    UpgradeReport report = applyUpgrades(folder.path());
    EXPECT_EQ(report.problems, (Texts{"system/link.txt is a symbolic link; it stays as it was",
                                      "system/docs is a symbolic link; system/docs/page.html stays as it was",
                                      "system/s.txt.gz is a symbolic link; system/s.txt stays as it was"}));
    EXPECT_EQ(report.applied, Texts{});
    EXPECT_EQ(outside.read("target.txt"), "outside");
    EXPECT_TRUE(fs::is_symlink(top / "system/link.txt"));
    EXPECT_FALSE(outside.exists("docs/page.html"));
    EXPECT_EQ(folder.read("system/s.txt"), "installed s");
    EXPECT_TRUE(outside.exists("evil.gz"));

    // The kept copies' folder leads outside: the upgrade is applied, its
    // copy is not kept there.
    fs::create_directories(out / "kept");
    fs::remove_all(top / kKeptUpgrades);
    fs::create_symlink(out / "kept", top / kKeptUpgrades);
    folder.write("system/k.txt.gz", standin::gzipBytes("new k"));
    folder.write("system/gzlist", "system/k.txt.gz\n");
    report = applyUpgrades(folder.path());
    EXPECT_EQ(report.applied, Texts{"system/k.txt"});
    EXPECT_EQ(report.problems, (Texts{"system/k.txt is upgraded, but no copy could be kept (upgrades is a symbolic "
                                      "link); the next start lays out the shipped file again"}));
    EXPECT_EQ(folder.read("system/k.txt"), "new k");
    EXPECT_TRUE(fs::is_empty(out / "kept"));

    // The list itself leads outside: nothing is applied, and the file it
    // names is not emptied.
    outside.write("list", "system/k.txt.gz\n");
    folder.write("system/k.txt.gz", standin::gzipBytes("newer k"));
    fs::remove(top / "system/gzlist");
    fs::create_symlink(out / "list", top / "system/gzlist");
    report = applyUpgrades(folder.path());
    EXPECT_EQ(report.problems, Texts{"system/gzlist is a symbolic link; no upgrade is applied"});
    EXPECT_EQ(outside.read("list"), "system/k.txt.gz\n");
    EXPECT_EQ(folder.read("system/k.txt"), "new k");
}

// The files below the folder whose names carry that process's temporary
// mark (".tmp-<process>-").
Texts temporaryFilesOf(const ProgramFolder& folder, long process) {
    Texts found;
    for (const std::string& name : filesIn(folder))
        if (name.find(".tmp-" + std::to_string(process) + "-") != std::string::npos) found.push_back(name);
    return found;
}

int stuckPipe = -1;

// Starts the applier on the folder in a child process that may write files
// of 32 KiB at most: at its first write beyond, with its temporary files
// made, it tells so on `tell` and stays stuck until it is killed.
pid_t startStuckRun(const std::string& folder, int tell) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    stuckPipe = tell;
    ::signal(SIGXFSZ, [](int) {
        const char stuck = 1;
        (void)!::write(stuckPipe, &stuck, 1);
        for (;;) ::pause();
    });
    const rlimit size{32 * 1024, 32 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &size);
    (void)applyUpgrades(folder);
    ::_exit(0);
}

// A run of the applier on the folder, stuck half-way as above once it is
// made (stuck() tells whether it got there within a minute), and killed by
// kill() or at the end.
class StuckRun {
public:
    explicit StuckRun(const std::string& folder) {
        int tell[2];
        if (::pipe(tell) != 0) return;
        pid_ = startStuckRun(folder, tell[1]);
        pollfd stuck{tell[0], POLLIN, 0};
        stuck_ = pid_ > 0 && ::poll(&stuck, 1, 60000) == 1;
        ::close(tell[0]);
        ::close(tell[1]);
    }
    ~StuckRun() { kill(); }
    StuckRun(const StuckRun&) = delete;
    StuckRun& operator=(const StuckRun&) = delete;

    pid_t pid() const { return pid_; }
    bool stuck() const { return stuck_; }
    // True once the run has ended.
    bool kill() {
        if (pid_ <= 0) return false;
        ::kill(pid_, SIGKILL);
        int status = 0;
        const bool ended = ::waitpid(pid_, &status, 0) == pid_;
        pid_ = -1;
        return ended;
    }

private:
    pid_t pid_ = -1;
    bool stuck_ = false;
};

// A run killed half-way leaves its temporary files, named in its record;
// the next run removes them, but not while that run still goes, and never
// a file that no record names, however it is named: the player's board
// "castle.tmp-<process>-1" stays.
TEST(ApplyUpgrades, RemovesOnlyTheTemporaryFilesThatAnEndedRunMade) {
    ProgramFolder folder;
    const std::string dead = std::to_string(testing_support::endedProcess());
    const std::set<std::string> others = {"boards/castle.tmp-" + dead + "-1",
                                          "boards/default.gkv.tmp-" + dead + "-1",
                                          "system/big.bin.tmp-" + dead + "-1",
                                          std::string(kKeptUpgrades) + "/system/big.bin.tmp-" + dead + "-2",
                                          "user/options_vurn.gkv.tmp-" + dead + "-3",
                                          "system/notes.tmp-1-x",
                                          "boards/a.tmp-" + dead};
    for (const std::string& name : others) folder.write(name, "not the applier's");
    const std::string big(256 * 1024, 'b');
    folder.write("system/big.bin", "installed");
    folder.write("system/big.bin.gz", standin::gzipBytes(big));
    folder.write("system/gzlist", "system/big.bin.gz\n");

    StuckRun run(folder.path());
    ASSERT_GT(run.pid(), 0);
    const Texts made = temporaryFilesOf(folder, run.pid());
    if (run.stuck()) {
        // While it goes, another run leaves its files alone.
        const UpgradeReport report = applyUpgrades(folder.path());
        EXPECT_EQ(report.removed, Texts{});
        EXPECT_EQ(report.applied, Texts{"system/big.bin"});
        EXPECT_EQ(temporaryFilesOf(folder, run.pid()), made);
    }
    const bool gotStuck = run.stuck();
    ASSERT_TRUE(run.kill());
    ASSERT_TRUE(gotStuck) << "the run did not get stuck";
    // The installed file's and the kept copy's.
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].rfind("system/big.bin.tmp-", 0), 0u) << made[0];
    EXPECT_EQ(made[1].rfind(std::string(kKeptUpgrades) + "/system/big.bin.tmp-", 0), 0u) << made[1];

    const UpgradeReport report = applyUpgrades(folder.path());
    EXPECT_EQ(report.problems, Texts{});
    Texts removed = report.removed;
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, made);
    std::set<std::string> left = others;
    left.insert({"system/big.bin", std::string(kKeptUpgrades) + "/system/big.bin", "system/gzlist"});
    EXPECT_EQ(filesIn(folder), left);  // the record is gone too
    EXPECT_TRUE(folder.read("system/big.bin") == big);
}

// A run killed half-way has applied some upgrades and removed their stored
// files, and left the list as it was. The next run tells those upgrades as
// applied, not as missing, and so does the run after a second run killed
// before it emptied the list; a stored file that is missing indeed is told.
TEST(ApplyUpgrades, AfterARunKilledHalfWayOnlyWhatIsSoIsTold) {
    ProgramFolder folder;
    folder.write("system/a.txt", "old a");
    folder.write("system/a.txt.gz", standin::gzipBytes("new a"));
    const std::string big(256 * 1024, 'b');
    folder.write("system/big.bin.gz", standin::gzipBytes(big));
    const std::string list = "system/a.txt.gz\nsystem/gone.txt.gz\nsystem/big.bin.gz\n";
    folder.write("system/gzlist", list);
    for (int killed = 1; killed <= 2; ++killed) {
        SCOPED_TRACE(std::to_string(killed) + " run(s) killed");
        StuckRun run(folder.path());
        const bool gotStuck = run.stuck();
        ASSERT_TRUE(run.kill());
        ASSERT_TRUE(gotStuck) << "the run did not get stuck";
        ASSERT_EQ(folder.read("system/a.txt"), "new a");
        ASSERT_FALSE(folder.exists("system/a.txt.gz"));
        ASSERT_EQ(folder.read("system/gzlist"), list);
    }

    const UpgradeReport report = applyUpgrades(folder.path());
    EXPECT_EQ(report.problems, Texts{"system/gone.txt.gz is missing; system/gone.txt stays as it was"});
    EXPECT_EQ(report.applied, (Texts{"system/a.txt", "system/big.bin"}));
    EXPECT_TRUE(folder.read("system/big.bin") == big);
    EXPECT_EQ(folder.read("system/gzlist"), "");
    EXPECT_EQ(folder.read(std::string(kKeptUpgrades) + "/system/a.txt"), "new a");
}

// The record of an ended run read in one pass: what it made and did not
// take back, in the order noted (a take-back cancels the latest note of
// its path before it, and nothing else), and the upgrades it applied.
TEST(ApplyUpgrades, ARunRecordTellsWhatItsRunMadeAndApplied) {
    const RunRecordContents read = readRunRecord(
        "system/a.tmp-7-1\n!system/a.tmp-7-1\n!boards/b.tmp-7-2\nboards/b.tmp-7-2\nsystem/a.tmp-7-1\n"
        ":system/a.gz\nsystem/a.tmp-7-1\n!system/a.tmp-7-1\n\nupgrades/c.tmp-7-3");
    EXPECT_EQ(read.made, (Texts{"boards/b.tmp-7-2", "system/a.tmp-7-1", "upgrades/c.tmp-7-3"}));
    EXPECT_EQ(read.applied, Texts{"system/a.gz"});
}

// The work of reading a record grows with its length, not with its square:
// counted in comparisons of one line with another, for a record whose
// take-backs come long after their notes.
TEST(ApplyUpgrades, ARunRecordIsReadInWorkThatGrowsWithItsLength) {
    for (const std::size_t notes : {1000u, 20000u}) {
        SCOPED_TRACE(std::to_string(notes) + " notes");
        std::string record;
        for (std::size_t i = 0; i < notes; ++i)
            record += "system/f" + std::to_string(i) + ".tmp-7-" + std::to_string(i) + "\n";
        for (std::size_t i = 0; i + 1 < notes; ++i)
            record += "!system/f" + std::to_string(i) + ".tmp-7-" + std::to_string(i) + "\n";
        std::uint64_t comparisons = 0;
        const RunRecordContents read = readRunRecord(record, &comparisons);
        const std::string last = std::to_string(notes - 1);
        EXPECT_EQ(read.made, Texts{"system/f" + last + ".tmp-7-" + last});
        EXPECT_LE(comparisons, 2 * notes);
    }
}

// An ended run's record removes only what that run can have made: a plain
// file inside the folder, named in one spelling with the run's process,
// whose note was not taken back.
TEST(ApplyUpgrades, ARecordRemovesOnlyWhatItsRunCanHaveMade) {
    ProgramFolder outside;
    ProgramFolder folder;
    const std::string dead = std::to_string(testing_support::endedProcess());
    const std::string mark = ".tmp-" + dead + "-1";
    outside.write("far" + mark, "outside");
    struct Case {
        std::string noted;  // the record's line
        bool removed;
    };
    const Case cases[] = {
        {"system/a.txt" + mark, true},
        {"upgrades/system/docs/a.html" + mark, true},
        {"boards/castle.tmp-99-1", false},  // another process's number
        {"boards/taken" + mark, false},     // taken back below
        {"boards/link" + mark, false},      // a symbolic link
        {"boards/dir" + mark, false},       // a folder
        {"boards/../system/b.txt" + mark, false},
        {"./system/c.txt" + mark, false},
        {"/tmp/abs" + mark, false},
        {"user/options_vurn.gkv", false},
    };
    std::string record;
    for (const Case& c : cases) {
        record += c.noted + "\n";
        if (c.noted.rfind("/tmp/", 0) == 0) continue;
        if (c.noted.find("link") != std::string::npos)
            fs::create_symlink(fs::path(outside.path()) / ("far" + mark), fs::path(folder.path()) / c.noted);
        else if (c.noted.find("dir") != std::string::npos)
            fs::create_directories(fs::path(folder.path()) / c.noted);
        else
            folder.write(c.noted, "noted");
    }
    record += "!boards/taken" + mark + "\n";
    folder.write(".upgrade-run-" + dead, record);

    const UpgradeReport report = applyUpgrades(folder.path());
    Texts removed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.noted);
        if (c.removed) removed.push_back(c.noted);
        if (c.noted.rfind("/tmp/", 0) != 0) {
            EXPECT_EQ(fs::exists(fs::symlink_status(fs::path(folder.path()) / c.noted)), !c.removed);
        }
    }
    EXPECT_EQ(report.removed, removed);
    EXPECT_EQ(outside.read("far" + mark), "outside");
    EXPECT_FALSE(folder.exists(".upgrade-run-" + dead));
}

// A list larger than its bound (this one 200 MB, mostly NULs) is refused
// whole, unread, and left as it is for a person to look at; a line longer
// than any file name is refused alone, quoted cut short. Nothing of theirs
// is removed, and no message is long. A list at the bound is read once.
TEST(ApplyUpgrades, AListOrALineBeyondItsBoundIsRefusedShortly) {
    ProgramFolder folder;
    const fs::path list = fs::path(folder.path()) / "system/gzlist";
    // What a cut-short name would find.
    folder.write("system/keep.txt", "installed");
    folder.write("system/keep.txt.gz", standin::gzipBytes("replaced"));
    auto checkKept = [&] {
        EXPECT_EQ(folder.read("system/keep.txt"), "installed");
        EXPECT_TRUE(folder.exists("system/keep.txt.gz"));
        EXPECT_FALSE(folder.exists(std::string(kKeptUpgrades) + "/system/keep.txt"));
    };

    folder.write("system/gzlist", "system/keep.txt.gz\n");
    fs::resize_file(list, 200'000'000);
    UpgradeReport report = applyUpgrades(folder.path());
    EXPECT_EQ(report.problems, Texts{"system/gzlist is larger than 1 MiB; no upgrade is applied"});
    EXPECT_EQ(report.listBytesRead, 0u);
    EXPECT_EQ(report.applied, Texts{});
    EXPECT_EQ(fs::file_size(list), 200'000'000u);
    checkKept();

    const std::string longName = "system/" + std::string(5000, 'n') + ".gz";
    const std::string nuls = "system/keep.txt" + std::string(100000, '\0') + ".gz";
    folder.write("system/fine.txt.gz", standin::gzipBytes("fine"));
    const std::string lines = longName + "\n" + nuls + "\r\nsystem/fine.txt.gz\n";
    folder.write("system/gzlist", lines);
    report = applyUpgrades(folder.path());
    EXPECT_EQ(report.applied, Texts{"system/fine.txt"});
    ASSERT_EQ(report.problems.size(), 2u);
    const std::string tail = "...) is longer than a file name can be; skipped";
    EXPECT_EQ(report.problems[0].rfind("a line of 5010 bytes (system/nnnnnnnn", 0), 0u) << report.problems[0];
    EXPECT_EQ(report.problems[1].rfind("a line of 100018 bytes (system/keep.txt\\x00\\x00", 0), 0u)
        << report.problems[1];
    for (const std::string& problem : report.problems) {
        EXPECT_LT(problem.size(), 2 * kMaxQuotedChars) << problem;
        EXPECT_EQ(problem.substr(problem.size() - std::min(problem.size(), tail.size())), tail);
    }
    EXPECT_EQ(report.listBytesRead, lines.size());
    EXPECT_EQ(folder.read("system/gzlist"), "");
    checkKept();

    // Exactly at the bound: one name over and over, and blank lines.
    const std::string line = "system/fine.txt.gz\n";
    std::string full;
    while (full.size() + line.size() <= kMaxUpgradeListBytes) full += line;
    full.append(kMaxUpgradeListBytes - full.size(), '\n');
    folder.write("system/fine.txt.gz", standin::gzipBytes("finer"));
    folder.write("system/gzlist", full);
    report = applyUpgrades(folder.path());
    EXPECT_EQ(report.problems, Texts{});
    EXPECT_EQ(report.applied, Texts{"system/fine.txt"});
    EXPECT_EQ(report.listBytesRead, kMaxUpgradeListBytes);
    EXPECT_EQ(folder.read("system/fine.txt"), "finer");
}

// Names in messages are cut short and their control bytes shown.
TEST(ApplyUpgrades, MessagesQuoteNamesCutShort) {
    EXPECT_EQ(quotedName("system/a.txt"), "system/a.txt");
    EXPECT_EQ(quotedName("a\tb\x7f"s), "a\\x09b\\x7f");
    const std::string shown = quotedName(std::string(10000, '\0'));
    EXPECT_LT(shown.size(), kMaxQuotedChars + 8);
    EXPECT_EQ(shown.substr(shown.size() - 7), "\\x00...");
    EXPECT_EQ(quotedName(std::string(kMaxQuotedChars, 'n')), std::string(kMaxQuotedChars, 'n'));
    EXPECT_EQ(quotedName(std::string(kMaxQuotedChars + 1, 'n')), std::string(kMaxQuotedChars, 'n') + "...");
}

// A name long enough that ".tmp-PID-N" does not fit behind it.
TEST(ApplyUpgrades, ALongNameGetsATemporaryNameThatFits) {
    ProgramFolder folder;
    const std::string name = "system/" + std::string(248, 'n');
    folder.write(name + ".gz", standin::gzipBytes("long"));
    folder.write("system/gzlist", name + ".gz\n");
    const UpgradeReport report = applyUpgrades(folder.path());
    EXPECT_EQ(report.problems, Texts{});
    EXPECT_EQ(report.applied, Texts{name});
    EXPECT_EQ(folder.read(name), "long");
    EXPECT_EQ(folder.read(std::string(kKeptUpgrades) + "/" + name), "long");
}

// The unpacked size has a ceiling (here a small one); so has the stored
// file's. A file over it is dropped like a broken download.
TEST(ApplyUpgrades, AFileLargerThanTheCeilingIsRefused) {
    ProgramFolder folder;
    constexpr std::size_t kCeiling = 64 * 1024;
    std::string random(kCeiling + 1, '\0');
    std::mt19937 rng(7);
    for (char& c : random) c = static_cast<char>(rng());
    folder.write("system/fits.bin.gz", standin::gzipBytes(std::string(kCeiling, 'f')));
    folder.write("system/over.bin.gz", standin::gzipBytes(std::string(kCeiling / 2, 'o')) +
                                           standin::gzipBytes(std::string(kCeiling / 2 + 1, 'o')));
    folder.write("system/stored.bin.gz", standin::gzipBytes(random));  // random bytes do not pack
    for (const char* name : {"system/fits.bin", "system/over.bin", "system/stored.bin"})
        folder.write(name, "installed");
    folder.write("system/gzlist", "system/fits.bin.gz\nsystem/over.bin.gz\nsystem/stored.bin.gz\n");
    const UpgradeReport report = applyUpgrades(folder.path(), kCeiling);
    EXPECT_EQ(report.applied, Texts{"system/fits.bin"});
    EXPECT_EQ(report.problems,
              (Texts{"system/over.bin.gz unpacks to more than 64 KiB; system/over.bin stays as it was",
                     "system/stored.bin.gz is larger than 64 KiB; system/stored.bin stays as it was"}));
    EXPECT_TRUE(folder.read("system/fits.bin") == std::string(kCeiling, 'f'));
    EXPECT_TRUE(folder.read("system/over.bin") == "installed");
    EXPECT_TRUE(folder.read("system/stored.bin") == "installed");
    EXPECT_EQ(filesIn(folder),
              (std::set<std::string>{"system/gzlist", "system/fits.bin", "system/over.bin", "system/stored.bin",
                                     std::string(kKeptUpgrades) + "/system/fits.bin"}));
}

long peakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A large file is unpacked a piece at a time, never held whole in memory.
TEST(ApplyUpgrades, UnpacksALargeFileWithoutHoldingItInMemory) {
    ProgramFolder folder;
    constexpr int kMiB = 64;
    const std::string member = standin::gzipBytes(std::string(1024 * 1024, 'z'));
    {
        std::ofstream stored(fs::path(folder.path()) / "system/large.bin.gz", std::ios::binary);
        for (int i = 0; i < kMiB; ++i) stored << member;
    }
    folder.write("system/gzlist", "system/large.bin.gz\n");
    const long before = peakResidentKiB();
    const UpgradeReport report = applyUpgrades(folder.path());
    const long grown = peakResidentKiB() - before;
    EXPECT_EQ(report.applied, Texts{"system/large.bin"});
    EXPECT_EQ(fs::file_size(fs::path(folder.path()) / "system/large.bin"), kMiB * 1024ULL * 1024);
    EXPECT_LT(grown, 16 * 1024) << "KiB";
}

}  // namespace
