// The boards a player saves with "save NAME" in the main window's Say field
// survive the next start of the run command (the applier of upgrades, then
// the layout of the program folder): a default board's name, which the
// layout refreshes at every start, is refused on the status line in any
// case (any other spelling of its path is no board name at all); a board
// named like a temporary file of the applier is kept as saved, and so is
// one saved over a link to a default board (the save replaced the link).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/canvas/supercanvas.h"
#include "game/match/orvexmaincore.h"
#include "game/match/tests/maincore_support.h"
#include "standin/upgrade-server/upgrade_server.h"
#include "testing/start_step.h"
#include "testing/window_support.h"

namespace {

using SavedBoards = match_testing::MainWindowFixture;

TEST_F(SavedBoards, APlayersBoardsSurviveTheNextStart) {
    const std::string ended = std::to_string(testing_support::endedProcess());
    const std::string kept = ": that default board is never overwritten";
    const std::string notAName = ": a board name is one file name in boards/, without / or \\";
    struct Case {
        std::string name;
        std::string refusal;    // after the name on the status line; empty when saved
        std::string link = {};  // what boards/<name> names before the save, when a link
    };
    const Case cases[] = {
        {"default.kv", kept},
        {"default.gkv", kept},
        {"default.oth", kept},
        {"default.chk", kept},
        {"default.d2d", kept},
        {"DEFAULT.CHK", kept},  // the same file where the folder ignores case
        {"./default.d2d", notAName},
        {"castle.tmp-" + ended + "-1", ""},
        {"default.chk.tmp-" + ended + "-1", ""},
        {"mine.d2d", ""},
        {"mylink.gkv", "", "default.kv"},
    };
    for (const Case& c : cases)
        if (!c.link.empty()) std::filesystem::create_symlink(c.link, folder.path() + "/boards/" + c.name);
    std::vector<std::string> shipped;
    for (const Case& c : cases) shipped.push_back(folder.read("boards/" + c.name));
    std::vector<std::string> saved;

    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core->canvas()->setValue("talkText", ("save " + c.name).c_str());
        core->setValue("talk", nullptr);
        std::string told = !c.refusal.empty() ? " Cannot save the board as " + c.name + c.refusal
                                              : " Saved the board as boards/" + c.name;
        if (!c.link.empty()) told += ", a file of its own in place of the link";
        EXPECT_TRUE(testing_support::waitFor([&] { return text("info") == told; }, 10)) << text("info");
        saved.push_back(folder.read("boards/" + c.name));
        if (c.refusal.empty()) {
            EXPECT_FALSE(saved.back().empty());
        }
    }
    close();

    // An upgrade waits, so the applier works through its list as well.
    const std::string page = "system/docs/vurnorvex/start.html";
    folder.write(page + ".gz", standin::gzipBytes("<html><body>upgraded</body></html>\n"));
    folder.write("system/gzlist", page + ".gz\n");
    std::string output;
    ASSERT_EQ(testing_support::runStartStep(
                  folder.path(), {"VURNORVEXI_GAME_HOST=game.invalid", "VURNORVEXI_WEB_HOST=web.invalid"}, "", &output),
              0)
        << output;
    EXPECT_NE(output.find("upgrade applied: " + page + "\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("removed"), std::string::npos) << output;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string now = folder.read("boards/" + cases[i].name);
        EXPECT_EQ(now, saved[i]);
        if (!cases[i].refusal.empty()) {
            EXPECT_EQ(now, shipped[i]);
        }
    }
    EXPECT_EQ(folder.read("boards/default.kv"), shipped[0]);
}

}  // namespace
