// The run command's start step (tools/start.sh), run as the run command
// runs it but with a stand-in for the program that notes where it runs,
// what it is pointed at and what it finds: downloaded upgrades applied
// before the program runs and kept through later starts; the stand-in web
// host and game server started when their host is this machine and nothing
// listens yet, and left alone otherwise; links and entries of the wrong
// kind in the folder, which the step never writes through and never stops
// over.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/net/tcp.h"
#include "platform/os/files.h"
#include "platform/os/thread.h"
#include "standin/serving.h"
#include "standin/upgrade-server/upgrade_server.h"
#include "testing/program_folder.h"
#include "testing/start_step.h"

namespace fs = std::filesystem;
namespace tcp = platform::net;
using testing_support::sourceDir;

namespace {

// A port that was free a moment ago.
int freePort() {
    int port = 0;
    const int fd = tcp::listenOn("127.0.0.1", 0, &port);
    tcp::closeHandle(fd);
    return port;
}

// Whatever lies below a folder: each entry by its relative name, with its
// kind and, for a file, its bytes (a link by where it leads).
std::map<std::string, std::string> snapshotOf(const fs::path& root) {
    std::map<std::string, std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string& seen = all[fs::relative(e.path(), root).generic_string()];
        if (e.is_symlink()) {
            seen = "link to " + fs::read_symlink(e.path()).string();
        } else if (e.is_directory()) {
            seen = "folder";
        } else {
            std::string bytes;
            platform::readWholeFile(e.path().string(), &bytes);
            seen = bytes.size() <= 100 ? "file " + bytes
                                       : "file of " + std::to_string(bytes.size()) + " bytes, hash " +
                                             std::to_string(std::hash<std::string>()(bytes));
        }
    }
    return all;
}

void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string shippedBoard(const std::string& name) {
    std::string bytes;
    platform::readWholeFile(sourceDir() + "/data/boards/" + name, &bytes);
    return bytes;
}

std::string builtModule() {
    std::string bytes;
    platform::readWholeFile(std::string(VURN_BUILD_DIR) + "/standin/ad-module/plakard.so", &bytes);
    return bytes;
}

bool isPlainFile(const fs::path& path) { return fs::is_regular_file(fs::symlink_status(path)); }
bool isFolder(const fs::path& path) { return fs::is_directory(fs::symlink_status(path)); }

const char* const kDefaultBoards[] = {"default.kv", "default.gkv", "default.oth", "default.chk", "default.d2d"};
const std::string kPage = "system/docs/vurnorvex/start.html";

class StartStep : public ::testing::Test {
protected:
    StartStep() {
        char tmpl[] = "/tmp/vurn-start-XXXXXX";
        top = mkdtemp(tmpl);
        prog = top + "/program folder";  // a blank in the name, as a home folder may have
    }
    ~StartStep() override {
        // The stand-ins this test's start steps started (by their process ids).
        for (const char* name : {"game-server", "web-server"}) {
            std::string pid;
            if (platform::readWholeFile(prog + "/" + name + ".pid", &pid) && std::atoi(pid.c_str()) > 0)
                ::kill(std::atoi(pid.c_str()), SIGTERM);
        }
        std::error_code ec;
        fs::remove_all(top, ec);
    }

    // Runs the start step with these variables and a program that writes
    // its working folder and its environment beside it; the exit status.
    int start(const std::vector<std::string>& env, const std::string& program = "pwd > ran.txt; env > env.txt") {
        std::error_code ec;
        fs::remove(prog + "/ran.txt", ec);
        return testing_support::runStartStep(prog, env, program, &output_, runner_);
    }
    std::string read(const std::string& rel) const {
        std::string bytes;
        platform::readWholeFile(prog + "/" + rel, &bytes);
        return bytes;
    }
    const std::string& output() const { return output_; }
    // The folder laid out whole, each file laid in the folder itself (no
    // link, no second name of another file) as shipped.
    void expectLaidOut() const {
        EXPECT_EQ(read(kPage), shipped("docs/vurnorvex/start.html"));
        for (const char* board : kDefaultBoards) {
            EXPECT_TRUE(isPlainFile(fs::path(prog) / "boards" / board)) << board;
            EXPECT_EQ(fs::hard_link_count(fs::path(prog) / "boards" / board), 1u) << board;
            EXPECT_EQ(read(std::string("boards/") + board), shippedBoard(board)) << board;
        }
        EXPECT_TRUE(isPlainFile(fs::path(prog) / "plakard.so"));
        EXPECT_EQ(read("plakard.so"), builtModule());
        for (const char* made : {"system", "user", "user/nls", "boards"})
            EXPECT_TRUE(isFolder(fs::path(prog) / made)) << made;
    }
    static std::string shipped(const std::string& rel) {
        std::string bytes;
        platform::readWholeFile(sourceDir() + "/data/system/" + rel, &bytes);
        return bytes;
    }

    std::string top;
    std::string prog;
    std::string output_;
    std::vector<std::string> runner_;  // the command the step runs under
    // No stand-in is wanted: hosts that are not this machine (never
    // looked up by the start step).
    const std::vector<std::string> elsewhere = {"VURNORVEXI_GAME_HOST=game.invalid", "VURNORVEXI_WEB_HOST=web.invalid"};
    // The same, with a build folder where nothing is built.
    std::vector<std::string> withoutABuild() const {
        const std::string empty = top + "/no build";
        fs::create_directories(empty);
        std::vector<std::string> env = elsewhere;
        env.push_back("VURNORVEXI_BUILD_DIR=" + empty);
        return env;
    }
};

TEST_F(StartStep, AppliesDownloadedUpgradesBeforeTheProgramRunsAndKeepsThem) {
    ASSERT_EQ(start(elsewhere), 0) << output();  // a fresh folder, laid out
    EXPECT_EQ(read("ran.txt"), prog + "\n");
    const std::string page = "docs/vurnorvex/start.html", broken = "docs/vurnorvex/rules.html";
    ASSERT_EQ(read("system/" + page), shipped(page));

    // What the upgrade window leaves: the stored files and their list.
    const std::string packed = standin::gzipBytes("<html><body>new start</body></html>\n");
    std::ofstream(prog + "/system/" + page + ".gz", std::ios::binary) << packed;
    std::ofstream(prog + "/system/" + broken + ".gz", std::ios::binary) << packed.substr(0, packed.size() - 5);
    std::ofstream(prog + "/system/gzlist") << "system/" << page << ".gz\nsystem/" << broken << ".gz\n";

    // The program finds the upgrade in place when it starts.
    ASSERT_EQ(start(elsewhere, "cat system/" + page + " > seen.txt"), 0) << output();
    EXPECT_EQ(read("seen.txt"), "<html><body>new start</body></html>\n");
    EXPECT_NE(output().find("upgrade applied: system/" + page), std::string::npos) << output();
    EXPECT_NE(output().find("upgrade not applied: system/" + broken + ".gz does not unpack (cut short); system/" +
                            broken + " stays as it was"),
              std::string::npos)
        << output();
    EXPECT_EQ(read("system/" + broken), shipped(broken));
    EXPECT_FALSE(platform::fileExists((prog + "/system/gzlist").c_str()) && !read("system/gzlist").empty());

    // Later starts lay out the shipped files again, but not over the upgrade.
    ASSERT_EQ(start(elsewhere, "cat system/" + page + " > seen.txt"), 0) << output();
    EXPECT_EQ(read("seen.txt"), "<html><body>new start</body></html>\n");
    EXPECT_EQ(output().find("upgrade"), std::string::npos) << output();
    EXPECT_EQ(read("system/" + broken), shipped(broken));
}

TEST_F(StartStep, StartsTheStandInsOnThisMachineAndPointsTheProgramAtTheWebHost) {
    const int web = freePort();
    std::vector<std::string> env = {"VURNORVEXI_GAME_HOST=127.0.0.1",
                                    "VURNORVEXI_WEB_HOST=127.0.0.1:" + std::to_string(web)};
    const char* styles[] = {"KV", "GKV", "OTH", "CHK"};
    int kv = 0;
    for (const char* s : styles) {
        const int port = freePort();
        if (!kv) kv = port;
        env.push_back(std::string("VURNORVEXI_GAME_PORT_") + s + "=" + std::to_string(port));
    }
    ASSERT_EQ(start(env), 0) << output();
    EXPECT_EQ(read("ran.txt"), prog + "\n");
    for (const char* name : {"game-server", "web-server"}) {
        EXPECT_GT(std::atoi(read(std::string(name) + ".pid").c_str()), 0) << name;
        EXPECT_TRUE(platform::fileExists((prog + "/" + name + ".log").c_str())) << name;
    }
    EXPECT_NE(read("env.txt").find("\nVURNORVEXI_WEB_HOST=127.0.0.1:" + std::to_string(web) + "\n"), std::string::npos);

    // The web host serves the help entry page at the help address.
    const std::string reply = standin::exchangeOnLoopback(web, "GET /vurnorvex.html HTTP/1.0\r\n\r\n");
    EXPECT_EQ(reply.substr(0, reply.find("\r\n")), "HTTP/1.0 200 OK");
    EXPECT_EQ(reply.substr(reply.find("\r\n\r\n") + 4), shipped("docs/vurnorvex/index.html"));
    // The game server takes connections.
    int err = 0;
    const int probe = tcp::openStream(&err);
    std::uint32_t loopback = 0;
    ASSERT_TRUE(tcp::parseDotted("127.0.0.1", &loopback));
    EXPECT_EQ(tcp::connectTo(probe, loopback, kv, 2000), 0);
    tcp::closeHandle(probe);

    // A second start finds both listening and starts neither again.
    const std::string pids = read("game-server.pid") + read("web-server.pid");
    ASSERT_EQ(start(env), 0) << output();
    EXPECT_NE(output().find("a game-server already listens on 127.0.0.1:" + std::to_string(kv)), std::string::npos)
        << output();
    EXPECT_NE(output().find("a web-server already listens on 127.0.0.1:" + std::to_string(web)), std::string::npos)
        << output();
    EXPECT_EQ(read("game-server.pid") + read("web-server.pid"), pids);
}

// The web host on this machine without a port of its own: the program is
// pointed at the stand-in's port.
TEST_F(StartStep, TheWebPortOfThisMachineIsTheStandInsPort) {
    const int web = freePort();
    ASSERT_EQ(start({"VURNORVEXI_GAME_HOST=game.invalid", "VURNORVEXI_WEB_HOST=localhost",
                     "VURNORVEXI_WEB_PORT=" + std::to_string(web)}),
              0)
        << output();
    EXPECT_NE(read("env.txt").find("\nVURNORVEXI_WEB_PORT=" + std::to_string(web) + "\n"), std::string::npos);
    EXPECT_EQ(standin::exchangeOnLoopback(web, "GET / HTTP/1.0\r\n\r\n").find("HTTP/1.0 200 OK"), 0u);
    EXPECT_FALSE(platform::fileExists((prog + "/game-server.pid").c_str()));
}

TEST_F(StartStep, HostsElsewhereGetNoStandIn) {
    ASSERT_EQ(start(elsewhere), 0) << output();
    EXPECT_EQ(read("ran.txt"), prog + "\n");
    for (const char* name : {"game-server.pid", "web-server.pid", "game-server.log", "web-server.log"})
        EXPECT_FALSE(platform::fileExists((prog + "/" + name).c_str())) << name;
    const std::string env = read("env.txt");
    EXPECT_EQ(env.find("VURNORVEXI_WEB_PORT="), std::string::npos);  // the host's own port, 80
    EXPECT_NE(env.find("\nVURNORVEXI_WEB_HOST=web.invalid\n"), std::string::npos);
}

// Without the applier built the downloaded upgrades wait, the stored files
// and their list kept through the layout; a later start with the applier
// applies them.
TEST_F(StartStep, WithoutTheApplierDownloadedUpgradesWait) {
    const std::vector<std::string> unbuilt = withoutABuild();
    ASSERT_EQ(start(unbuilt), 0) << output();
    const std::string page = "docs/vurnorvex/start.html";
    const std::string packed = standin::gzipBytes("<html><body>waited</body></html>\n");
    std::ofstream(prog + "/system/" + page + ".gz", std::ios::binary) << packed;
    std::ofstream(prog + "/user/nls/EN.gz", std::ios::binary) << packed;
    const std::string list = "system/" + page + ".gz\n./user/nls/EN.gz\n";
    std::ofstream(prog + "/system/gzlist") << list;

    ASSERT_EQ(start(unbuilt), 0) << output();
    EXPECT_NE(output().find("is not built; the downloaded upgrades in system/gzlist wait for the next start"),
              std::string::npos)
        << output();
    EXPECT_EQ(read("system/gzlist"), list);
    EXPECT_EQ(read("system/" + page + ".gz"), packed);
    EXPECT_EQ(read("user/nls/EN.gz"), packed);
    EXPECT_EQ(read("system/" + page), shipped(page));

    ASSERT_EQ(start(elsewhere, "cat system/" + page + " > seen.txt"), 0) << output();
    EXPECT_EQ(read("seen.txt"), "<html><body>waited</body></html>\n");
    EXPECT_EQ(read("user/nls/EN"), "<html><body>waited</body></html>\n");
    EXPECT_FALSE(platform::fileExists((prog + "/system/" + page + ".gz").c_str()));
}

// A list of upgrades beyond its bound (200 MB) is refused in one short
// line and left as it is through the layout, with the stored file it names
// first; the program starts all the same. A line longer than any file
// name is refused alone, in a short line.
TEST_F(StartStep, AHugeListOfUpgradesIsRefusedInShortLines) {
    ASSERT_EQ(start(elsewhere), 0) << output();
    const std::string page = "docs/vurnorvex/start.html";
    const std::string packed = standin::gzipBytes("<html><body>new start</body></html>\n");
    std::ofstream(prog + "/system/" + page + ".gz", std::ios::binary) << packed;
    const std::string listed = "system/" + page + ".gz\n" + std::string(5000, 'n') + ".gz\n";
    std::ofstream(prog + "/system/gzlist", std::ios::binary) << listed;
    fs::resize_file(prog + "/system/gzlist", 200'000'000);
    auto everyLineIsShort = [&] {
        std::istringstream lines(output());
        for (std::string line; std::getline(lines, line);) EXPECT_LT(line.size(), 400u) << line.substr(0, 400);
    };

    ASSERT_EQ(start(elsewhere), 0) << output();
    EXPECT_NE(output().find("upgrade not applied: system/gzlist is larger than 1 MiB; no upgrade is applied\n"),
              std::string::npos)
        << output();
    everyLineIsShort();
    EXPECT_EQ(read("ran.txt"), prog + "\n");
    EXPECT_EQ(fs::file_size(prog + "/system/gzlist"), 200'000'000u);
    EXPECT_EQ(read("system/" + page + ".gz"), packed);
    EXPECT_EQ(read("system/" + page), shipped(page));

    // The list mended by hand: the long line alone is refused.
    fs::resize_file(prog + "/system/gzlist", listed.size());
    ASSERT_EQ(start(elsewhere), 0) << output();
    EXPECT_NE(output().find("upgrade applied: system/" + page + "\n"), std::string::npos) << output();
    EXPECT_NE(output().find("upgrade not applied: a line of 5003 bytes (nnnnn"), std::string::npos) << output();
    everyLineIsShort();
    EXPECT_EQ(read("system/" + page), "<html><body>new start</body></html>\n");
}

// The layout lays the kept upgrades over the shipped files, but never an
// unfinished file of a killed run, a copy of a player's own file or a list
// of upgrades.
TEST_F(StartStep, TheLayoutLaysOnlyFinishedUpgradesOfShippedFiles) {
    ASSERT_EQ(start(elsewhere), 0) << output();
    const std::string page = "system/docs/vurnorvex/start.html";
    const std::string unfinished = page + ".tmp-4242-1";
    std::ofstream(prog + "/user/o.txt") << "the player's own";
    fs::create_directories(fs::path(prog) / "upgrades/system/docs/vurnorvex");
    fs::create_directories(fs::path(prog) / "upgrades/user");
    std::ofstream(prog + "/upgrades/" + page) << "upgraded";
    std::ofstream(prog + "/upgrades/" + unfinished) << "half";
    std::ofstream(prog + "/upgrades/user/o.txt") << "an old copy";
    std::ofstream(prog + "/upgrades/system/gzlist") << "system/a.txt.gz\n";  // kept by an older run
    const std::string layout = "env VURNORVEXI_BUILD_DIR='" + std::string(VURN_BUILD_DIR) + "' bash '" + sourceDir() +
                               "/tools/layout.sh' '" + prog + "'";
    ASSERT_EQ(std::system(layout.c_str()), 0);
    EXPECT_EQ(read(page), "upgraded");
    EXPECT_FALSE(platform::fileExists((prog + "/" + unfinished).c_str()));
    EXPECT_EQ(read("user/o.txt"), "the player's own");
    EXPECT_EQ(read("system/gzlist"), "");
}

// Symbolic links (and a second name of a file) where the start step lays
// its files and makes its folders: it lays them in the folder itself, in
// place of the links, and never writes through them; what they lead to
// outside the folder stays as it was, start after start.
TEST_F(StartStep, NothingIsWrittenThroughALinkInTheFolder) {
    const fs::path out = fs::path(top) / "outside";
    for (const auto& [rel, bytes] :
         std::map<std::string, std::string>{{"notes.txt", "the player's notes"},
                                            {"other.so", "another program's file"},
                                            {"second.txt", "a file with a second name in boards/"},
                                            {"page.html", "a page that is no upgrade"},
                                            {"boards/castle.gkv", "a board kept elsewhere"},
                                            {"user/options_vurn.gkv", "options kept elsewhere"},
                                            {"upgrades/" + kPage, "no upgrade of this folder"},
                                            {"system/readme.txt", "another program's data"}})
        writeFile(out / rel, bytes);
    const auto outside = snapshotOf(out);

    struct Link {
        std::string entry;
        std::string target;  // in the outside folder
        bool second;         // a second name (a hard link) instead of a symbolic link
    };
    const Link files[] = {
        {"boards/default.kv", "notes.txt", false},
        {"plakard.so", "other.so", false},
        {"boards/default.gkv", "second.txt", true},
        {"upgrades/" + kPage, "page.html", false},  // among the kept upgrades
        {"upgrades/boards/default.chk", "notes.txt", false},
        {"upgrades/plakard.so", "other.so", false},
    };
    const Link folders[] = {
        {"boards", "boards", false},
        {"user", "user", false},
        {"upgrades", "upgrades", false},
        {"system", "system", false},
    };
    const std::string files_ = top + "/links to files", folders_ = top + "/links to folders";
    for (const auto& [folder, links] :
         {std::pair{files_, std::vector<Link>(std::begin(files), std::end(files))},
          std::pair{folders_, std::vector<Link>(std::begin(folders), std::end(folders))}}) {
        prog = folder;
        ASSERT_EQ(start(elsewhere), 0) << output();  // laid out
        for (const Link& link : links) {
            const fs::path at = fs::path(prog) / link.entry;
            std::error_code ec;
            fs::remove_all(at, ec);
            fs::create_directories(at.parent_path());
            if (link.second)
                fs::create_hard_link(out / link.target, at);
            else
                fs::create_symlink(out / link.target, at);
        }
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(prog + ", start " + std::to_string(run));
            ASSERT_EQ(start(elsewhere), 0) << output();
            EXPECT_EQ(read("ran.txt"), prog + "\n");
            EXPECT_EQ(snapshotOf(out), outside);
            expectLaidOut();
            for (const Link& link : links) {
                // Each link found is told of at the first start.
                if (run == 1 && !link.second) {
                    EXPECT_NE(output().find(link.entry + " is a symbolic link"), std::string::npos)
                        << link.entry << "\n"
                        << output();
                }
            }
        }
    }
    // A link in the place of a folder is kept under another name, the
    // player's boards and options behind it as they were.
    for (const char* entry : {"boards", "user", "upgrades"})
        EXPECT_EQ(fs::read_symlink(fs::path(folders_) / (std::string(entry) + ".moved-1")), out / entry) << entry;
}

// An upgrade of a player's board is installed once. The copies kept for
// later starts are laid only over what every start lays anew (system/, the
// default boards, the module): the player's later save of his board
// survives every start, and so do files of which an older run kept copies.
TEST_F(StartStep, AnUpgradedBoardOfThePlayersKeepsHisLaterSaves) {
    ASSERT_EQ(start(elsewhere), 0) << output();
    std::ofstream(prog + "/boards/mine.gkv") << "PLAYER v1";
    std::ofstream(prog + "/boards/old.gkv") << "PLAYER old";
    // Copies an older run kept of files that no start lays.
    writeFile(fs::path(prog) / "upgrades/boards/old.gkv", "SERVER old");
    writeFile(fs::path(prog) / "upgrades/newdir/c.bin", "SERVER c");
    const std::map<std::string, std::string> upgrades = {
        {"boards/mine.gkv", "SERVER"}, {"boards/default.kv", "SERVER default"}, {kPage, "SERVER page"}};
    std::string list;
    for (const auto& [name, bytes] : upgrades) {
        writeFile(fs::path(prog) / (name + ".gz"), standin::gzipBytes(bytes));
        list += name + ".gz\n";
    }
    std::ofstream(prog + "/system/gzlist") << list;

    ASSERT_EQ(start(elsewhere), 0) << output();
    for (const auto& [name, bytes] : upgrades) {
        EXPECT_NE(output().find("upgrade applied: " + name + "\n"), std::string::npos) << output();
        EXPECT_EQ(read(name), bytes);
    }
    std::ofstream(prog + "/boards/mine.gkv") << "PLAYER v2";  // the player's save
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("start " + std::to_string(run) + " after the save");
        ASSERT_EQ(start(elsewhere), 0) << output();
        EXPECT_EQ(read("ran.txt"), prog + "\n");
        EXPECT_EQ(read("boards/mine.gkv"), "PLAYER v2");
        EXPECT_EQ(read("boards/default.kv"), "SERVER default");
        EXPECT_EQ(read(kPage), "SERVER page");
        EXPECT_EQ(read("boards/old.gkv"), "PLAYER old");
        EXPECT_FALSE(fs::exists(fs::path(prog) / "newdir"));
        EXPECT_FALSE(fs::exists(fs::path(prog) / "upgrades/boards/mine.gkv"));
    }
}

// Entries of the wrong kind in the folder: the start step says what it
// found and what it did, sets aside what may be the player's (under a free
// name it tells), lays its own in the place and starts the program, start
// after start.
TEST_F(StartStep, AnEntryOfTheWrongKindNeverStopsTheStart) {
    enum Kind { kFile, kFolder, kPipe };
    struct Shape {
        std::string entry;
        Kind kind;           // what is put in its place
        std::string told;    // in the output of the next start
        std::string keptAs;  // where it is set aside; empty when it is not
    };
    const Shape shapes[] = {
        {"system/gzlist", kFolder, "system/gzlist is a folder", ""},
        {"system", kFile, "system is a plain file", ""},
        {"boards", kFile, "boards is a plain file, not a folder; moved it to boards.moved-1", "boards.moved-1"},
        {"boards/default.kv", kFolder, "boards/default.kv is a folder; moved it to boards/default.kv.moved-1",
         "boards/default.kv.moved-1"},
        {"boards/default.oth", kPipe, "boards/default.oth is a named pipe", ""},
        {"user", kFile, "user is a plain file, not a folder; moved it to user.moved-1", "user.moved-1"},
        {"user/nls", kFile, "user/nls is a plain file, not a folder; moved it to user/nls.moved-1", "user/nls.moved-1"},
        {"upgrades", kFile, "upgrades is a plain file, not a folder; moved it to upgrades.moved-1", "upgrades.moved-1"},
        {"plakard.so", kFolder, "plakard.so is a folder; moved it to plakard.so.moved-1", "plakard.so.moved-1"},
    };
    int n = 0;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.entry);
        prog = top + "/shape " + std::to_string(++n);
        ASSERT_EQ(start(elsewhere), 0) << output();  // laid out
        const fs::path at = fs::path(prog) / shape.entry;
        fs::remove_all(at);
        const std::string players = "the player's " + shape.entry;
        int reader = -1;  // keeps a pipe open for reading, so that no write into it waits
        switch (shape.kind) {
        case kFile: writeFile(at, players); break;
        case kFolder: writeFile(at / "inner", players); break;
        case kPipe:
            ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
            reader = ::open(at.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            break;
        }
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE("start " + std::to_string(run));
            EXPECT_EQ(start(elsewhere), 0) << output();
            EXPECT_EQ(read("ran.txt"), prog + "\n") << output();
            if (run == 1) {
                EXPECT_NE(output().find(shape.told), std::string::npos) << output();
            } else {
                EXPECT_EQ(output().find("layout.sh"), std::string::npos) << output();  // nothing more to tell
            }
            expectLaidOut();
            if (!shape.keptAs.empty()) {
                EXPECT_EQ(read(shape.keptAs + (shape.kind == kFolder ? "/inner" : "")), players);
            }
        }
        if (reader >= 0) ::close(reader);
    }
}

// The step's own files beside the stand-ins it starts: the one in the
// place of the process id a folder, the log a link to a file outside.
TEST_F(StartStep, TheStandInsFilesAreLaidInTheFolder) {
    ASSERT_EQ(start(elsewhere), 0) << output();
    const fs::path out = fs::path(top) / "outside.log";
    writeFile(out, "another program's log");
    writeFile(fs::path(prog) / "game-server.pid/inner", "kept");
    fs::create_symlink(out, fs::path(prog) / "game-server.log");
    std::vector<std::string> env = {"VURNORVEXI_GAME_HOST=127.0.0.1", "VURNORVEXI_WEB_HOST=web.invalid"};
    for (const char* style : {"KV", "GKV", "OTH", "CHK"})
        env.push_back(std::string("VURNORVEXI_GAME_PORT_") + style + "=" + std::to_string(freePort()));
    EXPECT_EQ(start(env), 0) << output();
    EXPECT_EQ(read("ran.txt"), prog + "\n");
    EXPECT_NE(output().find("game-server.pid is a folder; moved it to game-server.pid.moved-1"), std::string::npos)
        << output();
    EXPECT_EQ(read("game-server.pid.moved-1/inner"), "kept");
    EXPECT_GT(std::atoi(read("game-server.pid").c_str()), 0);
    EXPECT_TRUE(isPlainFile(fs::path(prog) / "game-server.log"));
    std::string log;
    platform::readWholeFile(out.string(), &log);
    EXPECT_EQ(log, "another program's log");
}

// Entries the step cannot read or change (as a user other than root, who
// reads everything): it says what it could not do and starts the program.
TEST_F(StartStep, UnreadableEntriesNeverStopTheStart) {
    constexpr uid_t kNobody = 65534;
    const bool root = ::geteuid() == 0;
    if (root) {
        runner_ = {"setpriv", "--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody),
                   "--clear-groups"};
        ASSERT_EQ(::chmod(top.c_str(), 0755), 0);
        fs::create_directories(prog);
        ASSERT_EQ(::chown(prog.c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(start(elsewhere), 0) << output();  // laid out
    const std::string stored = kPage + ".gz";
    std::ofstream(prog + "/" + stored, std::ios::binary) << standin::gzipBytes("SERVER page");
    std::ofstream(prog + "/system/gzlist") << stored << "\n";
    fs::create_directories(prog + "/upgrades/system");
    if (root) {
        for (const char* made : {"system/gzlist", "upgrades", "upgrades/system"})
            ASSERT_EQ(::chown((prog + "/" + made).c_str(), kNobody, kNobody), 0) << made;
    }
    const char* const closed[] = {"system/gzlist", "system/docs", "boards/default.kv", "upgrades"};
    for (const char* entry : closed) ASSERT_EQ(::chmod((prog + "/" + entry).c_str(), 0), 0) << entry;

    EXPECT_EQ(start(elsewhere), 0) << output();
    EXPECT_EQ(read("ran.txt"), prog + "\n") << output();
    EXPECT_EQ(read(kPage), shipped("docs/vurnorvex/start.html"));
    EXPECT_EQ(read("boards/default.kv"), shippedBoard("default.kv"));
    for (const char* entry : {"system/gzlist", "upgrades"})
        EXPECT_NE(output().find(entry), std::string::npos) << entry << "\n" << output();
    ::chmod((prog + "/upgrades").c_str(), 0755);
}

// A layout cut short while it held the downloaded upgrades: the next one
// puts them back beside the ones downloaded since, and a held folder that
// is no folder of the layout's own is set aside, never written through.
TEST_F(StartStep, ALayoutCutShortLosesNoDownload) {
    const std::vector<std::string> unbuilt = withoutABuild();
    ASSERT_EQ(start(unbuilt), 0) << output();
    writeFile(fs::path(prog) / ".held-upgrades/system/gzlist", "system/a.txt.gz\n");
    writeFile(fs::path(prog) / ".held-upgrades/system/a.txt.gz", "held");
    writeFile(fs::path(prog) / "system/gzlist", "system/b.txt.gz\n");
    writeFile(fs::path(prog) / "system/b.txt.gz", "downloaded since");
    ASSERT_EQ(start(unbuilt), 0) << output();
    EXPECT_EQ(read("system/gzlist"), "system/a.txt.gz\nsystem/b.txt.gz\n");
    EXPECT_EQ(read("system/a.txt.gz"), "held");
    EXPECT_EQ(read("system/b.txt.gz"), "downloaded since");
    EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path(prog) / ".held-upgrades")));

    const fs::path out = fs::path(top) / "outside";
    writeFile(out / "system/readme.txt", "another program's data");
    fs::create_symlink(out, fs::path(prog) / ".held-upgrades");
    ASSERT_EQ(start(unbuilt), 0) << output();
    EXPECT_NE(output().find(".held-upgrades is a symbolic link"), std::string::npos) << output();
    EXPECT_EQ(snapshotOf(out), (std::map<std::string, std::string>{
                                   {"system", "folder"}, {"system/readme.txt", "file another program's data"}}));
    EXPECT_EQ(read("system/gzlist"), "system/a.txt.gz\nsystem/b.txt.gz\n");
    EXPECT_EQ(read("system/b.txt.gz"), "downloaded since");
}

}  // namespace
