#pragma once
// Shared by the window tests of the whole program: one run of the program
// in a program folder of its own, laid out as the run command lays it out
// (with the advertising module of this build and the test marker), found
// on the display by its windows' titles and driven with xdotool.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/process.h"

namespace standin {
class GameServer;
}

namespace program_testing {

// The main window's outer size; its canvas lies under a 25-pixel menu bar.
constexpr int kMainWidth = 600, kMainHeight = 330, kMenuBar = 25;

// A file's bytes; empty when it is missing.
std::string readFile(const std::filesystem::path& path);

// Waits until the condition holds; false after `seconds` (a generous
// deadline for a loaded machine).
bool waitUntil(const std::function<bool()>& done, double seconds = 30);

class Program {
public:
    // A program of the player `name` whose windows stand at (x, y).
    Program(const std::string& name, int x, int y);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Lays out the folder, with the test marker, the window places and
    // `options`; false when it could not.
    bool layOut(const std::string& options);
    // Starts the program in its folder with `env`.
    bool start(const std::vector<std::string>& env);
    bool launch(const std::vector<std::string>& env, const std::string& options) {
        return layOut(options) && start(env);
    }

    // The X window of this program with that title, waited for; empty when
    // none showed.
    std::string window(const std::string& title, double seconds = 30) const;
    std::string mainWindow() const { return window("version 1.01"); }

    std::string log() const { return readFile(folder_ / "note.txt"); }
    bool logged(const std::string& text) const { return log().find(text) != std::string::npos; }
    std::string output() const { return readFile(folder_ / "output.txt"); }
    const std::filesystem::path& folder() const { return folder_; }
    const std::string& name() const { return name_; }
    bool running() { return program_.running(); }
    void keepFolder() { kept_ = true; }

    // Waits up to `seconds` for the end of the program; its exit status
    // (-1 after a signal), or -2 when it still runs.
    int waitForEnd(double seconds);

    // The sanitizer or heap report the program printed, or empty.
    std::string report() const;

private:
    std::string name_;
    int x_, y_;
    std::filesystem::path folder_;
    platform::ChildProcess program_;
    bool kept_ = false;
};

// A click of the left button at (x, y) of a window, the pointer come to
// rest first.
void click(const std::string& window, int x, int y);

// The size of a window; 0 by 0 when it cannot be read.
int windowWidth(const std::string& window);
int windowHeight(const std::string& window);

// File > Exit in the program's main window.
void exitByMenu(const Program& p);

// The environment that points the program at the stand-in game server.
std::vector<std::string> gameEnv(const standin::GameServer& server);

// Takes the program into the style's lobby: the second style picked in the
// selection window and "Start!" pressed.
void enterLobby(Program& p);

// The program has ended cleanly: status 0, no report. False (and the
// folder kept for a look) when it has not.
bool expectCleanEnd(Program& p, int status, const std::string& how);

}  // namespace program_testing
