// The whole program with a damaged font file in its program folder. Where
// a copy of the font can be used (the player's copy damaged and the
// shipped one whole, or the other way round), two players meet in a game
// and open the page viewer there, one through Help > About and one through
// the logo button: both play on, and both close with status 0. Where no
// copy can be used, the program ends at its start with its message, before
// it ever connects to the game server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/thread.h"
#include "program/tests/program_support.h"
#include "standin/game-server/game_server.h"
#include "testing/window_support.h"

namespace fs = std::filesystem;
using namespace program_testing;

namespace {

const char* const kSheet = "fonts/text1i.dat";
const char* const kOrder = "fonts/text1d.dat";
const char* const kSheetError = "ERROR: font i file missing or read error";

void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The shipped copy of a font file, as the layout put it there.
std::string shipped(const fs::path& folder, const char* file) { return readFile(folder / "system" / file); }

// The damage done to a laid-out program folder.
struct Damage {
    const char* what;
    std::function<void(const fs::path& folder)> apply;
    bool usable;  // a copy of the font can still be used
};

const Damage kDamages[] = {
    {"the player's sheet cut short",
     [](const fs::path& f) {
         const std::string sheet = shipped(f, kSheet);
         writeFile(f / "user" / kSheet, sheet.substr(0, sheet.size() / 2));
     },
     true},
    {"the player's sheet empty", [](const fs::path& f) { writeFile(f / "user" / kSheet, ""); }, true},
    {"the player's glyph order empty", [](const fs::path& f) { writeFile(f / "user" / kOrder, ""); }, true},
    {"the shipped sheet cut short under a whole copy of the player's",
     [](const fs::path& f) {
         const std::string sheet = shipped(f, kSheet);
         writeFile(f / "user" / kSheet, sheet);
         writeFile(f / "system" / kSheet, sheet.substr(0, sheet.size() / 2));
     },
     true},
    {"the shipped sheet cut short, no copy of the player's",
     [](const fs::path& f) {
         const std::string sheet = shipped(f, kSheet);
         writeFile(f / "system" / kSheet, sheet.substr(0, sheet.size() / 2));
     },
     false},
    {"both sheets damaged",
     [](const fs::path& f) {
         writeFile(f / "user" / kSheet, "");
         writeFile(f / "system" / kSheet, shipped(f, kSheet).substr(0, 100));
     },
     false},
};

// Help > About: the Help menu's last item, as far down as File's Exit.
void openAbout(const Program& p) {
    const std::string main = p.mainWindow();
    ASSERT_FALSE(main.empty()) << p.name() << ": no main window";
    click(main, 120, kMenuBar / 2);
    click(main, 130, 120);
}

// The logo button: 38 pixels square at 10, H - 70 of the main canvas.
void clickLogo(const Program& p) {
    const std::string main = p.mainWindow();
    ASSERT_FALSE(main.empty()) << p.name() << ": no main window";
    click(main, 10 + 19, windowHeight(main) - 70 + 19);
}

class DamagedFont : public ::testing::Test {
protected:
    void SetUp() override {
        standin::GameServerOptions o;
        o.ports = {0, 0, 0, 0};
        o.autoStartPlayers = 2;
        server = std::make_unique<standin::GameServer>(o);
        ASSERT_TRUE(server->start());
    }

    // Lays out the player's folder, damages it and starts the program,
    // its selection window over its main window and its page viewers
    // beside its board window, clear of the other player's windows.
    void launch(Program& p, int x, const Damage& damage) {
        const std::string beside = std::to_string(x + 330);
        ASSERT_TRUE(p.layOut(
            "dontCheckUpgrade 1\nblankWindowOX " + std::to_string(x + 200) + "\nvurnorvexAboutWindowOX " + beside +
            "\nvurnorvexAboutWindowOY 400\nwebBrowserWindowOX " + beside + "\nwebBrowserWindowOY 400\n"))
            << p.name();
        damage.apply(p.folder());
        ASSERT_TRUE(p.start(gameEnv(*server))) << p.name() << ": not started";
    }

    // Two players meet in a game, open the page viewer there and close
    // their programs.
    void playWith(const Damage& damage) {
        Program alice("Alice", 0, 0), bob("Bob", 640, 0);
        launch(alice, 0, damage);
        launch(bob, 640, damage);
        ASSERT_FALSE(HasFatalFailure());
        for (Program* p : {&alice, &bob}) {
            enterLobby(*p);
            ASSERT_FALSE(HasFatalFailure());
        }
        for (Program* p : {&alice, &bob}) ASSERT_TRUE(waitUntil([&] { return p->logged("rand "); })) << p->name();

        openAbout(alice);
        clickLogo(bob);
        EXPECT_FALSE(alice.window("About").empty()) << "no about window; Alice's output:\n" << alice.output();
        EXPECT_FALSE(bob.window("Browser - Help").empty()) << "no help page; Bob's output:\n" << bob.output();
        EXPECT_TRUE(testing_support::screenshot("damaged_font_viewers"));
        platform::sleepMs(500);  // the pages drawn
        for (Program* p : {&alice, &bob}) {
            EXPECT_TRUE(p->running()) << p->name() << " ended; its output:\n" << p->output();
            EXPECT_TRUE(p->logged("font ")) << p->name() << ": no font loaded";
            if (p->running()) exitByMenu(*p);
        }
        for (Program* p : {&alice, &bob}) expectCleanEnd(*p, p->waitForEnd(30), "File > Exit");
    }

    // The program ends at its start with its message, and never connects.
    void endsAtStartWith(const Damage& damage) {
        Program carol("Carol", 0, 0);
        const int connected = server->connectionsAccepted();
        launch(carol, 0, damage);
        ASSERT_FALSE(HasFatalFailure());
        const int status = carol.waitForEnd(20);
        EXPECT_EQ(status, 1) << "Carol's output:\n" << carol.output();
        EXPECT_NE(carol.output().find(kSheetError), std::string::npos) << carol.output();
        EXPECT_NE(readFile(carol.folder() / "error.txt").find(kSheetError), std::string::npos);
        EXPECT_EQ(server->connectionsAccepted(), connected);
        EXPECT_FALSE(carol.logged("incmd:"));
        if (HasFailure()) carol.keepFolder();
    }

    std::unique_ptr<standin::GameServer> server;
};

TEST_F(DamagedFont, AUsableCopyServesTheGameAndNoCopyEndsTheStart) {
    for (const Damage& damage : kDamages) {
        SCOPED_TRACE(damage.what);
        if (damage.usable)
            playWith(damage);
        else
            endsAtStartWith(damage);
    }
}

}  // namespace
