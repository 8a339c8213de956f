// The whole program in a program folder whose player options file and
// default board are pipes that nobody writes, or whose debug log is a pipe
// that nobody reads: it starts as it does without them, its main window
// shows, and its debug log says what it refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/os/files.h"
#include "platform/os/process.h"
#include "platform/os/thread.h"
#include "testing/odd_files.h"
#include "testing/program_folder.h"
#include "testing/window_support.h"

namespace fs = std::filesystem;

namespace {

// A file of the folder; empty when missing.
std::string readFile(const fs::path& path) {
    std::string bytes;
    return platform::readWholeFile(path.string(), &bytes) ? bytes : std::string();
}

// The program in a fresh program folder with the given files replaced by
// pipes nobody writes (or reads): its main window and its board window
// show (the board window is made once the start board has been read, so
// the whole start ran), and its debug log says what it refused; the pipes
// are left as they were. With `logReader`, the test reads the first of
// the log from a pipe at note.txt and then stops reading.
void expectStartWithPipesFor(const std::vector<std::string>& odd, const char* shot, bool logReader = false) {
    static std::mt19937 random(std::random_device{}());
    const fs::path folder = fs::temp_directory_path() / ("vurn-odd-" + std::to_string(random()));
    const std::string layout = "VURNORVEXI_BUILD_DIR='" VURN_BUILD_DIR "' bash '" + testing_support::sourceDir() +
                               "/tools/layout.sh' '" + folder.string() + "' >/dev/null";
    ASSERT_EQ(std::system(layout.c_str()), 0);
    std::ofstream(folder / "test.env") << "";
    // No upgrade check, and the main window where the test looks for it
    // (the shipped options, when the player's are a pipe).
    for (const char* options : {"system/options_vurn.gkv", "user/options_vurn.gkv"})
        std::ofstream(folder / options, std::ios::app)
            << "dontCheckUpgrade 1\nmainWindowOX 0\nmainWindowOY 0\nmainWindowOW 600\nmainWindowOH 330\n";
    for (const std::string& file : odd)
        testing_support::placeOddFile((folder / file).string(), testing_support::OddFile::kPipe);

    const int reader = logReader ? ::open((folder / "note.txt").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    platform::ChildProcess program;
    ASSERT_TRUE(program.start({VURN_PROGRAM}, folder.string(), {}, (folder / "output.txt").string()));
    if (logReader) {
        // The first lines, then the reader goes: the log's later writes fail.
        std::string piped;
        char buffer[4096];
        const long long end = platform::monotonicMs() + 30000;
        while (piped.find('\n') == std::string::npos && platform::monotonicMs() < end) {
            const ssize_t n = ::read(reader, buffer, sizeof buffer);
            if (n > 0)
                piped.append(buffer, static_cast<std::size_t>(n));
            else
                platform::sleepMs(5);
        }
        ::close(reader);
        EXPECT_NE(piped.find('\n'), std::string::npos) << "no line of the log came through the pipe";
    }
    // The main window, and the board window, which the start makes once the
    // start board has been read.
    auto shown = [&](const char* title) {
        return testing_support::commandOutput("xdotool search --all --onlyvisible --pid " +
                                              std::to_string(program.pid()) + " --name '" + title + "$' 2>/dev/null");
    };
    std::string main, board;
    const long long end = platform::monotonicMs() + 60000;  // a generous deadline for a loaded machine
    while ((main.empty() || board.empty()) && program.running() && platform::monotonicMs() < end) {
        main = shown("version 1.01");
        board = shown("Game Matrix");
        if (main.empty() || board.empty()) platform::sleepMs(50);
    }
    EXPECT_FALSE(main.empty()) << "no main window shown; the program's output:\n" << readFile(folder / "output.txt");
    EXPECT_FALSE(board.empty()) << "the start did not get past the board";
    EXPECT_TRUE(program.running());
    platform::sleepMs(300);  // drawn
    EXPECT_TRUE(testing_support::screenshot(shot));
    program.stop();

    // A log that cannot be opened gives way to the second one; one that
    // went to a reader is not seen again.
    const bool noNote = std::find(odd.begin(), odd.end(), "note.txt") != odd.end();
    const std::string log = readFile(folder / (noNote ? "note2.txt" : "note.txt"));
    for (const std::string& file : odd) {
        // (The error lines have no other file to go to.)
        if (file != "error.txt" && !logReader) {
            const std::string line = file == "note.txt" ? "ERROR: note.txt cannot be opened for writing"
                                                        : "ERROR: " + file + " is not a regular file";
            EXPECT_NE(log.find(line), std::string::npos) << file;
        }
        EXPECT_TRUE(fs::is_fifo(folder / file)) << file;
    }
    std::error_code ec;
    if (!::testing::Test::HasFailure()) fs::remove_all(folder, ec);
}

TEST(OddProgramFolder, PipesInPlaceOfItsFilesDoNotStopTheStart) {
    struct Case {
        std::vector<std::string> odd;
        const char* shot;
    };
    const Case cases[] = {
        {{"user/options_vurn.gkv"}, "odd_folder_options"},
        {{"boards/default.gkv"}, "odd_folder_board"},
        {{"system/icons/vurn.gif"}, "odd_folder_icon"},
        {{"system/nls/EN"}, "odd_folder_language"},
        {{"user/options_vurn.gkv", "boards/default.gkv"}, "odd_program_folder"},
        {{"note.txt"}, "odd_folder_log"},
        {{"note.txt", "error.txt", "boards/default.gkv"}, "odd_folder_logs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        expectStartWithPipesFor(c.odd, c.shot);
    }
    // The log's reader goes away early: the program goes on.
    expectStartWithPipesFor({"note.txt", "boards/default.gkv"}, "odd_folder_log_reader", true);
}

}  // namespace
