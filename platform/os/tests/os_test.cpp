#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/files.h"
#include "platform/os/library.h"
#include "platform/os/process.h"
#include "platform/os/thread.h"
#include "testing/odd_files.h"

namespace {

TEST(PlatformFiles, NativePath) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"system\\nls\\EN", "system/nls/EN"},
        {"system/nls/EN", "system/nls/EN"},
        {"C:\\note.txt", "note.txt"},
        {"C:note.txt", "note.txt"},
        {"c:/error.txt", "error.txt"},
        {"", ""},
        {"a:", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::nativePath(c.in), c.out) << c.in;
    EXPECT_EQ(platform::nativePath(nullptr), "");
    EXPECT_EQ(platform::openFile(nullptr, "r"), nullptr);
    EXPECT_EQ(platform::openFile("", "r"), nullptr);
}

// A replaced file keeps its permissions, and a pipe that nobody reads
// makes the write fail at once instead of holding the caller for good.
TEST(PlatformFiles, ReplaceFileKeepsTheModeAndNeverWaitsForAReader) {
    namespace fs = std::filesystem;
    const std::string folder = ::testing::TempDir() + "replace-" + std::to_string(::getpid());
    fs::create_directories(folder);
    const std::string kept = folder + "/kept";
    std::ofstream(kept) << "old";
    fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write);
    std::string error;
    ASSERT_TRUE(platform::replaceFile(kept.c_str(), "new", 3, &error)) << error;
    EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    std::ifstream in(kept);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "new");

    const std::string pipe = folder + "/pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    bool opened = true;
    EXPECT_FALSE(platform::replaceFile(pipe.c_str(), "x", 1, &error, &opened));
    EXPECT_FALSE(opened);
    EXPECT_EQ(error.rfind("open: ", 0), 0u) << error;
    EXPECT_EQ(fs::status(pipe).type(), fs::file_type::fifo);
    fs::remove_all(folder);
}

// The modes that write: each opens as fopen would, and none waits for a
// reader of a pipe.
TEST(PlatformFiles, OpenFileForWritingActsAsFopenAndNeverWaitsForAReader) {
    namespace fs = std::filesystem;
    const std::string folder = ::testing::TempDir() + "writing-" + std::to_string(::getpid());
    fs::create_directories(folder);
    const std::string file = folder + "/file";
    struct Case {
        const char* mode;
        bool existing;  // "old" is there before the open
        bool opens;
        std::string read;  // what the stream reads back from the start (modes with '+')
        std::string after;
    } cases[] = {
        {"w", true, true, "", "new"},   {"wb", false, true, "", "new"},      {"a", true, true, "", "oldnew"},
        {"a", false, true, "", "new"},  {"r+", true, true, "old", "new"},    {"r+", false, false, "", ""},
        {"w+", true, true, "", "new"},  {"a+", true, true, "old", "oldnew"}, {"wx", true, false, "", "old"},
        {"wx", false, true, "", "new"}, {"q", true, false, "", "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.existing ? " over a file" : " without one"));
        fs::remove(file);
        if (c.existing) std::ofstream(file) << "old";
        FILE* f = platform::openFile(file.c_str(), c.mode);
        ASSERT_EQ(f != nullptr, c.opens);
        if (f) {
            std::string read;
            if (std::strchr(c.mode, '+')) {
                std::rewind(f);
                for (int ch; (ch = std::fgetc(f)) != EOF;) read += static_cast<char>(ch);
                std::fseek(f, 0, std::strchr(c.mode, 'a') ? SEEK_END : SEEK_SET);
            }
            EXPECT_EQ(read, c.read);
            std::fputs("new", f);
            std::fclose(f);
        }
        std::ifstream in(file);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), c.after);
    }

    // A pipe: without a reader the open fails at once; a reader gets the bytes.
    const std::string pipe = folder + "/pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    errno = 0;
    EXPECT_EQ(platform::openFile(pipe.c_str(), "w"), nullptr);
    EXPECT_EQ(errno, ENXIO);
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    FILE* f = platform::openFile(pipe.c_str(), "w");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fputs("through", f), 1);
    std::fclose(f);
    char got[16] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 7);
    EXPECT_STREQ(got, "through");
    ::close(reader);
    EXPECT_TRUE(platform::isSpecialFile(pipe.c_str()));
    EXPECT_FALSE(platform::isSpecialFile(file.c_str()));
    EXPECT_FALSE(platform::isSpecialFile(folder.c_str()));
    EXPECT_FALSE(platform::isSpecialFile((folder + "/none").c_str()));
    fs::remove_all(folder);
}

// The replacement inside one folder follows no link: a link of the name is
// replaced by the new file, whatever it names, and a folder that is itself
// a link, or a name with a folder in it, is refused with nothing written.
TEST(PlatformFiles, ReplaceFileInFolderReplacesALinkAndNeverWritesThroughOne) {
    namespace fs = std::filesystem;
    const std::string top = ::testing::TempDir() + "in-folder-" + std::to_string(::getpid());
    fs::remove_all(top);
    fs::create_directories(top + "/in");
    fs::create_directories(top + "/out/dir");
    std::ofstream(top + "/out/file") << "outside";
    ASSERT_EQ(::mkfifo((top + "/out/pipe").c_str(), 0600), 0);
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string in = top + "/in";
    std::string error;
    for (const std::string& target :
         {top + "/out/file", top + "/out/dir", top + "/out/pipe", top + "/out/none", std::string("self")}) {
        SCOPED_TRACE(target);
        fs::remove(in + "/self");
        fs::create_symlink(target, in + "/self");
        ASSERT_TRUE(platform::replaceFileInFolder(in.c_str(), "self", "board", 5, &error)) << error;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(in + "/self")));
        EXPECT_EQ(read(in + "/self"), "board");
        EXPECT_EQ(read(top + "/out/file"), "outside");
        EXPECT_TRUE(fs::is_empty(top + "/out/dir"));
        EXPECT_FALSE(fs::exists(top + "/out/none"));
    }
    // A plain file is replaced whole; the folder holds no stray file.
    ASSERT_TRUE(platform::replaceFileInFolder(in.c_str(), "self", "new", 3, &error)) << error;
    EXPECT_EQ(read(in + "/self"), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(in), fs::directory_iterator()), 1);

    fs::create_directory_symlink(top + "/out/dir", top + "/linked");
    const struct {
        std::string folder;
        const char* name;
    } refused[] = {{top + "/linked", "x"},
                   {top + "/out/file", "x"},
                   {top + "/missing", "x"},
                   {in, "../out/x"},
                   {in, ".."},
                   {in, ""}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.folder + " " + r.name);
        bool opened = true;
        EXPECT_FALSE(platform::replaceFileInFolder(r.folder.c_str(), r.name, "x", 1, &error, &opened));
        EXPECT_FALSE(opened);
    }
    EXPECT_TRUE(fs::is_empty(top + "/out/dir"));
    EXPECT_FALSE(fs::exists(top + "/out/x"));
    fs::remove_all(top);
}

// A file is read only when it is a regular one: the open never waits on a
// pipe, a device is never read, and a stream stops at its bound whatever
// the file holds beyond it.
TEST(PlatformFiles, OpenForReadingTakesOnlyRegularFilesUpToTheirBound) {
    namespace fs = std::filesystem;
    const std::string folder = ::testing::TempDir() + "reading-" + std::to_string(::getpid());
    fs::create_directories(folder + "/dir");
    const std::string file = folder + "/file";
    std::ofstream(file) << "0123456789";
    fs::create_symlink(file, folder + "/link");
    testing_support::placeOddFile(folder + "/pipe", testing_support::OddFile::kPipe);
    testing_support::placeOddFile(folder + "/zero", testing_support::OddFile::kEndlessDevice);
    struct Case {
        const char* name;
        std::uint64_t bound;
        platform::ReadOpen status;
        const char* text;  // what the stream gives
    } cases[] = {
        {"file", platform::kNoReadBound, platform::ReadOpen::kOpened, "0123456789"},
        {"file", 4, platform::ReadOpen::kOpened, "0123"},
        {"link", 0, platform::ReadOpen::kOpened, ""},
        {"pipe", platform::kNoReadBound, platform::ReadOpen::kNotRegular, nullptr},
        {"zero", platform::kNoReadBound, platform::ReadOpen::kNotRegular, nullptr},
        {"dir", platform::kNoReadBound, platform::ReadOpen::kNotRegular, nullptr},
        {"none", platform::kNoReadBound, platform::ReadOpen::kMissing, nullptr},
        {"file/none", platform::kNoReadBound, platform::ReadOpen::kMissing, nullptr},
    };
    testing_support::RunawayGuard guard("opening odd files");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " bound " + std::to_string(c.bound));
        platform::ReadOpenResult result;
        const std::uint64_t before = platform::bytesReadFromFiles();
        FILE* f = platform::openForReading((folder + "/" + c.name).c_str(), c.bound, &result);
        EXPECT_EQ(result.status, c.status);
        ASSERT_EQ(f != nullptr, c.text != nullptr);
        if (!f) continue;
        EXPECT_EQ(result.size, 10u);
        std::string text;
        for (int ch; (ch = std::fgetc(f)) != EOF;) text += static_cast<char>(ch);
        EXPECT_EQ(text, c.text);
        // The end of the file is where the bound cuts it.
        EXPECT_EQ(std::fseek(f, 0, SEEK_END), 0);
        EXPECT_EQ(std::ftell(f), static_cast<long>(text.size()));
        std::rewind(f);
        EXPECT_EQ(std::fgetc(f), text.empty() ? EOF : '0');
        std::fclose(f);
        EXPECT_LE(platform::bytesReadFromFiles() - before, 2 * text.size());
    }
    // The file reached by another spelling or through a link is the same
    // file; another file with the same bytes is not.
    std::ofstream(folder + "/copy") << "0123456789";
    auto identity = [&](const std::string& name) {
        platform::ReadOpenResult result;
        if (FILE* f = platform::openForReading((folder + "/" + name).c_str(), 0, &result)) std::fclose(f);
        EXPECT_EQ(result.status, platform::ReadOpen::kOpened) << name;
        return result.identity;
    };
    EXPECT_EQ(identity("file"), identity("link"));
    EXPECT_EQ(identity("file"), identity("dir/../file"));
    EXPECT_NE(identity("file"), identity("copy"));
    // A read-only mode of openFile goes the same way.
    EXPECT_EQ(platform::openFile((folder + "/pipe").c_str(), "r"), nullptr);
    EXPECT_EQ(platform::openFile((folder + "/zero").c_str(), "rb"), nullptr);
    std::string bytes = "kept";
    EXPECT_FALSE(platform::readWholeFile(folder + "/zero", &bytes));
    EXPECT_FALSE(platform::readWholeFile(folder + "/pipe", &bytes));
    EXPECT_FALSE(platform::readWholeFile(file, &bytes, 9));
    EXPECT_EQ(bytes, "kept");
    EXPECT_TRUE(platform::readWholeFile(file, &bytes, 10));
    EXPECT_EQ(bytes, "0123456789");
    EXPECT_LT(guard.bytesRead(), 1u << 20);
    fs::remove_all(folder);
}

// A module named the system's way loads as the shared object beside the
// program, never from the library search path.
TEST(PlatformLibrary, ModuleNamesBecomeSharedObjectsInTheProgramFolder) {
    struct {
        const char* name;
        const char* file;
    } cases[] = {
        {"plakard.dll", "./plakard.so"},
        {"PLAKARD.DLL", "./PLAKARD.so"},
        {"C:\\plakard.dll", "./plakard.so"},
        {"mods\\ad.dll", "mods/ad.so"},
        {"/opt/ad.so", "/opt/ad.so"},
        {"ad.dll.old", "./ad.dll.old"},
        {"dll", "./dll"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::libraryFileName(c.name), c.file) << c.name;
}

// A module file that is no regular file is refused at once, unread.
TEST(PlatformLibrary, AModuleThatIsNoRegularFileIsRefusedUnread) {
    namespace fs = std::filesystem;
    const std::string folder = fs::temp_directory_path() / ("vurn-odd-module-" + std::to_string(::getpid()));
    for (testing_support::OddFile kind : testing_support::kOddFiles) {
        SCOPED_TRACE(testing_support::oddFileName(kind));
        const std::string file = folder + "/plakard.so";
        testing_support::placeOddFile(file, kind);
        testing_support::RunawayGuard guard("loading an odd module");
        std::string why;
        EXPECT_EQ(platform::openLibrary(file.c_str(), &why), nullptr);
        EXPECT_EQ(why, file + " is not a regular file");
        EXPECT_LT(guard.bytesRead(), 1u << 20);
    }
    fs::remove_all(folder);
}

TEST(PlatformProcess, SplitCommandLine) {
    struct {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"xdg-open", {"xdg-open"}},
        {"  firefox   --new-window ", {"firefox", "--new-window"}},
        {"\"/opt/My Browser/run\" -x", {"/opt/My Browser/run", "-x"}},
        {"a;b $(c)", {"a;b", "$(c)"}},
        {"\"\"", {""}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::splitCommandLine(c.line), c.words) << c.line;
}

TEST(PlatformProcess, SpawnRefusesEmptyAndReportsStart) {
    EXPECT_FALSE(platform::spawnDetached({}));
    EXPECT_FALSE(platform::spawnDetached({""}));
    EXPECT_TRUE(platform::spawnDetached({"true"}));
}

// The end of the run ends the waits for started programs at once, while a
// program still runs (as a web browser would), without calling its onExit;
// a program started later is waited for again.
TEST(PlatformProcess, EndingTheWaitsLeavesTheProgramsRunning) {
    const std::string pidFile = ::testing::TempDir() + "waited-" + std::to_string(::getpid());
    std::atomic<int> exits{0}, lastStatus{-5};
    auto onExit = [&](int status) {
        lastStatus.store(status);
        ++exits;
    };
    ASSERT_TRUE(platform::spawnDetached({"sh", "-c", "echo $$ > " + pidFile + "; exec sleep 600"}, onExit));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int pid = 0;
    while (pid == 0 && std::chrono::steady_clock::now() < deadline) {
        std::ifstream(pidFile) >> pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GT(pid, 0);
    platform::endChildWaits();  // would wait 600 s if it waited for the program
    EXPECT_EQ(::kill(pid, 0), 0) << "the program was ended too";
    EXPECT_EQ(exits.load(), 0);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);  // nobody else reaps it now
    std::remove(pidFile.c_str());

    ASSERT_TRUE(platform::spawnDetached({"sh", "-c", "exit 4"}, onExit));
    while (exits.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(exits.load(), 1);
    EXPECT_EQ(lastStatus.load(), 4);
}

// A kept child runs in its own folder with the given variables, reports
// its exit status, and one that ignores SIGTERM is still ended by stop().
TEST(PlatformProcess, ChildRunsInItsFolderWithItsVariablesAndAlwaysStops) {
    const std::string folder = ::testing::TempDir() + "child-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    platform::ChildProcess child;
    ASSERT_TRUE(child.start({"sh", "-c", "printf '%s %s' \"$(basename \"$PWD\")\" \"$VURN_CHILD\" > out; exit 3"},
                            folder, {"VURN_CHILD=set", "HOME=/nowhere"}));
    while (child.running()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(child.stop(), 3);
    std::ifstream out(folder + "/out");
    std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, std::filesystem::path(folder).filename().string() + " set");

    platform::ChildProcess stubborn;
    ASSERT_TRUE(stubborn.start({"sh", "-c", "trap '' TERM; : > ready; while :; do sleep 1; done"}, folder));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(folder + "/ready") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(stubborn.running());
    EXPECT_EQ(stubborn.stop(), -1);
    EXPECT_FALSE(stubborn.running());
    EXPECT_FALSE(platform::ChildProcess().start({}));
    std::filesystem::remove_all(folder);
}

// The program ignores SIGPIPE; the programs it starts do not inherit that.
TEST(PlatformProcess, ChildrenStartWithBrokenPipesAtTheirDefault) {
    const std::string folder = ::testing::TempDir() + "sigpipe-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    platform::ignoreBrokenPipes();
    // SIGPIPE is signal 13: bit 12 of the masks in /proc.
    auto pipeIgnored = [](const std::string& status) {
        const std::size_t at = status.find("SigIgn:");
        return at != std::string::npos && (std::stoull(status.substr(at + 7), nullptr, 16) & (1ull << 12)) != 0;
    };
    std::ifstream self("/proc/self/status");
    EXPECT_TRUE(pipeIgnored(std::string(std::istreambuf_iterator<char>(self), std::istreambuf_iterator<char>())));
    platform::ChildProcess child;
    ASSERT_TRUE(child.start({"cat", "/proc/self/status"}, folder, {}, folder + "/status"));
    while (child.running()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::signal(SIGPIPE, SIG_DFL);
    std::ifstream in(folder + "/status");
    const std::string status((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_NE(status.find("SigIgn:"), std::string::npos) << status;
    EXPECT_FALSE(pipeIgnored(status)) << status;
    std::filesystem::remove_all(folder);
}

TEST(PlatformThread, JoinWaitsAndStackIsOneMebibyte) {
    platform::Thread t;
    std::size_t stack = 0;
    bool ran = false;
    ASSERT_TRUE(t.start([&] {
        platform::sleepMs(20);
        stack = platform::currentThreadStackSize();
        ran = true;
    }));
    EXPECT_TRUE(t.joinable());
    t.join();
    EXPECT_TRUE(ran);
    EXPECT_GE(stack, platform::kWorkerStackBytes);
    EXPECT_FALSE(t.joinable());
}

}  // namespace
