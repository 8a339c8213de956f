// The whole program in a program folder whose player options file and
// default board are pipes that nobody writes: it starts as it does without
// them, its main window shows, and its debug log says what it refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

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

TEST(OddProgramFolder, PipesForOptionsAndDefaultBoardDoNotStopTheStart) {
    static std::mt19937 random(std::random_device{}());
    const fs::path folder = fs::temp_directory_path() / ("vurn-odd-" + std::to_string(random()));
    const std::string layout = "VURNORVEXI_BUILD_DIR='" VURN_BUILD_DIR "' bash '" + testing_support::sourceDir() +
                               "/tools/layout.sh' '" + folder.string() + "' >/dev/null";
    ASSERT_EQ(std::system(layout.c_str()), 0);
    std::ofstream(folder / "test.env") << "";
    // The shipped options are read in place of the player's: no upgrade
    // check, and the main window where the test looks for it.
    std::ofstream(folder / "system" / "options_vurn.gkv", std::ios::app)
        << "dontCheckUpgrade 1\nmainWindowOX 0\nmainWindowOY 0\nmainWindowOW 600\nmainWindowOH 330\n";
    for (const char* odd : {"user/options_vurn.gkv", "boards/default.gkv"})
        testing_support::placeOddFile((folder / odd).string(), testing_support::OddFile::kPipe);

    platform::ChildProcess program;
    ASSERT_TRUE(program.start({VURN_PROGRAM}, folder.string(), {}, (folder / "output.txt").string()));
    std::string main;
    const long long end = platform::monotonicMs() + 60000;  // a generous deadline for a loaded machine
    while (main.empty() && program.running() && platform::monotonicMs() < end) {
        main = testing_support::commandOutput("xdotool search --all --pid " + std::to_string(program.pid()) +
                                              " --name 'version 1.01$' 2>/dev/null");
        if (main.empty()) platform::sleepMs(50);
    }
    EXPECT_FALSE(main.empty()) << "no main window; the program's output:\n" << readFile(folder / "output.txt");
    EXPECT_TRUE(program.running());
    EXPECT_TRUE(testing_support::screenshot("odd_program_folder"));
    program.stop();

    const std::string log = readFile(folder / "note.txt");
    for (const char* odd : {"user/options_vurn.gkv", "boards/default.gkv"}) {
        EXPECT_NE(log.find(std::string("ERROR: ") + odd + " is not a regular file"), std::string::npos) << odd;
        EXPECT_TRUE(fs::is_fifo(folder / odd)) << odd;
    }
    std::error_code ec;
    if (!HasFailure()) fs::remove_all(folder, ec);
}

}  // namespace
