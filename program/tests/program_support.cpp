/*
 * Helpers for the whole-program window tests. Each Program owns a temporary folder: layOut fills
 * it with the layout script and the player's options, start runs the built program there with its
 * output sent to output.txt, and the destructor stops the program and removes the folder unless
 * keepFolder was called. Windows are found, measured and clicked through xdotool, and waits poll
 * through waitUntil. A test calls layOut, then start, then the window and click helpers, and last
 * waitForEnd and expectCleanEnd.
 */
#include "program/tests/program_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/os/thread.h"
#include "standin/game-server/game_server.h"
#include "testing/fault_report.h"
#include "testing/program_folder.h"
#include "testing/window_support.h"

namespace fs = std::filesystem;

namespace program_testing {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The deadline is fixed once, so a slow check eats into it. The condition is tested before the
// clock, so one that already holds returns true even with zero seconds. With 30 seconds the end is
// now + 30000 ms, polled every 20 ms.
bool waitUntil(const std::function<bool()>& done, double seconds) {
    const long long end = platform::monotonicMs() + static_cast<long long>(seconds * 1000);
    while (!done()) {
        if (platform::monotonicMs() > end) return false;
        platform::sleepMs(20);
    }
    return true;
}

Program::Program(const std::string& name, int x, int y) : name_(name), x_(x), y_(y) {
    // One engine, seeded once, serves every Program, so two players with the same name still get
    // different folders.
    static std::mt19937 random(std::random_device{}());
    folder_ = fs::temp_directory_path() / ("vurn-end-" + name + "-" + std::to_string(random()));
}

Program::~Program() {
    // The program is stopped before the folder is removed, so it is no longer writing into it.
    program_.stop();
    std::error_code ec;
    if (!kept_) fs::remove_all(folder_, ec);
}

bool Program::layOut(const std::string& options) {
    const std::string layout = "VURNORVEXI_BUILD_DIR='" VURN_BUILD_DIR "' bash '" + testing_support::sourceDir() +
                               "/tools/layout.sh' '" + folder_.string() + "' >/dev/null";
    // A zero exit of the script is not enough: without plakard.so in the folder the layout counts
    // as failed.
    if (std::system(layout.c_str()) != 0 || !fs::exists(folder_ / "plakard.so")) return false;
    std::ofstream(folder_ / "test.env") << "";
    std::ostringstream o;
    // The shipped options come first and the test's lines are added after them. The board window
    // sits 470 below the main window, so y = 0 puts it at 470.
    o << readFile(folder_ / "system" / "options_vurn.gkv") << "mainWindowOX " << x_ << "\nmainWindowOY " << y_
      << "\nmainWindowOW " << kMainWidth << "\nmainWindowOH " << kMainHeight << "\ngkvBoardWindowOX " << x_
      << "\ngkvBoardWindowOY " << y_ + 470 << "\ngkvBoardWindowOW 320\ngkvBoardWindowOH 320\n"
      << "playerName " << name_ << "\n"
      << options;
    std::ofstream(folder_ / "user" / "options_vurn.gkv") << o.str();
    return true;
}

bool Program::start(const std::vector<std::string>& env) {
    return program_.start({VURN_PROGRAM}, folder_.string(), env, (folder_ / "output.txt").string());
}

std::string Program::window(const std::string& title, double seconds) const {
    std::string id;
    waitUntil(
        [&] {
            const std::string found =
                testing_support::commandOutput("xdotool search --all --pid " + std::to_string(program_.pid()) +
                                               " --name '" + title + "$' 2>/dev/null");
            // Only the first window id of the list is kept; empty while none matches.
            id = found.substr(0, found.find('\n'));
            return !id.empty();
        },
        seconds);
    return id;
}

int Program::waitForEnd(double seconds) {
    // -2 while the program still runs; otherwise the status from stopping it.
    if (!waitUntil([&] { return !program_.running(); }, seconds)) return -2;
    return program_.stop();
}

std::string Program::report() const { return testing_support::faultReport(output()); }

void click(const std::string& window, int x, int y) {
    const std::string cmd = "xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
                            " sleep 0.1 mousedown 1 sleep 0.05 mouseup 1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

namespace {
void windowSize(const std::string& window, int* w, int* h) {
    const std::string geometry = testing_support::commandOutput("xdotool getwindowgeometry " + window);
    const std::size_t at = geometry.find("Geometry: ");
    *w = *h = 0;
    // The size follows the 10 characters of "Geometry: ". For "Geometry: 600x330", w is 600 and h
    // is 330; anything unread stays 0.
    if (at != std::string::npos) std::sscanf(geometry.c_str() + at + 10, "%dx%d", w, h);
}
}  // namespace

int windowWidth(const std::string& window) {
    int w, h;
    windowSize(window, &w, &h);
    return w;
}

int windowHeight(const std::string& window) {
    int w, h;
    windowSize(window, &w, &h);
    return h;
}

void exitByMenu(const Program& p) {
    // File, then its last item, Exit, 120 below the window's top.
    const std::string main = p.mainWindow();
    ASSERT_FALSE(main.empty()) << p.name() << ": no main window";
    click(main, 20, kMenuBar / 2);
    click(main, 25, 120);
}

std::vector<std::string> gameEnv(const standin::GameServer& server) {
    std::vector<std::string> env = {"VURNORVEXI_GAME_HOST=127.0.0.1"};
    const char* keys[] = {"KV", "GKV", "OTH", "CHK"};
    // Ports 0 to 3 of the server pair in order with KV, GKV, OTH and CHK.
    for (int i = 0; i < 4; ++i)
        env.push_back(std::string("VURNORVEXI_GAME_PORT_") + keys[i] + "=" + std::to_string(server.port(i)));
    return env;
}

void enterLobby(Program& p) {
    const std::string select = p.window("Select Game and Player");
    ASSERT_FALSE(select.empty()) << p.name() << ": no selection window";
    // The second row of the list: 40 + 22 * 1 + 10 = 72.
    click(select, 126, 40 + 22 * 1 + 10);
    click(select, windowWidth(select) / 2, 136 + 10);  // four styles in test mode: "Start!" at 136
    ASSERT_TRUE(waitUntil([&] { return p.logged("incmd:LA " + p.name() + "\n"); })) << p.name() << " not in the lobby";
}

bool expectCleanEnd(Program& p, int status, const std::string& how) {
    EXPECT_EQ(status, 0) << p.name() << " closed by " << how << "; its output:\n" << p.output();
    const std::string report = p.report();
    EXPECT_TRUE(report.empty()) << p.name() << " closed by " << how << " reported:\n" << report;
    // Any failure keeps the folder for a look.
    if (status == 0 && report.empty()) return true;
    p.keepFolder();
    return false;
}

}  // namespace program_testing
