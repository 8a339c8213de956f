// Window metrics of a core, on frames that are never shown.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "framework/app/messagebox.h"
#include "framework/app/options.h"
#include "framework/canvas/supercanvas.h"
#include "framework/window/superwindow.h"
#include "testing/options_store.h"
#include "testing/program_folder.h"
#include "testing/test_cores.h"

using testing_support::FakeCore;
using testing_support::ProgramFolder;

namespace {

// Each test runs with an empty message-box handler and an OptionsStore built with the name
// options_vurn.gkv, the same file the cases reload; the destructor undoes both in reverse order.
struct MetricsFixture : ::testing::Test {
    MetricsFixture() {
        // The handler's body is empty, so every message raised during a test is dropped.
        setMessageBoxHandler([](const char*, const char*, MessageBoxKind) {});
        store.emplace("options_vurn.gkv");
    }
    ~MetricsFixture() override {
        // The store goes first, while the empty handler is still installed; the handler goes back
        // to null only afterwards.
        store.reset();
        setMessageBoxHandler(nullptr);
    }
    // Declared before store, so the folder already exists when the store is emplaced in the
    // constructor body.
    ProgramFolder folder;
    std::optional<testing_support::OptionsStore> store;
};

// A frame at `r` with its client canvas, and a core that uses both.
struct Framed {
    // Builds the frame, sets a new canvas as its client, adds a menu only when asked, then hands
    // both to the core. The canvas is held by raw pointer and is not deleted here.
    Framed(const platform::ui::Rect& r, bool menu) {
        frame = std::make_unique<SuperWindow>(SuperWindow::defaultId, r, SuperWindow::defaultStyle(), "");
        canvas = new SuperCanvas(SuperCanvas::defaultId, frame.get(), SuperCanvas::defaultFramingSpec(),
                                 SuperCanvas::defaultStyle());
        frame->setClient(canvas);
        if (menu) frame->initMenu();
        core.setFrameForTests(frame.get());
        core.setCanvasForTests(canvas);
    }
    // The pointers are cleared in the body, which runs before any member is destroyed; core,
    // declared last, is the first member to go.
    ~Framed() {
        core.setFrameForTests(nullptr);
        core.setCanvasForTests(nullptr);
    }
    std::unique_ptr<SuperWindow> frame;
    SuperCanvas* canvas;  // the frame's
    FakeCore core;        // named "unnamed"
};

TEST_F(MetricsFixture, StoresTheClientAndFrameSets) {
    struct Case {
        const char* what;
        platform::ui::Rect frame;
        bool menu;
        bool stored;
        int X, Y, W, H, OX, OY, OW, OH;
    };
    const Case cases[] = {
        {"near the corner: raised to 10, 15", {3, 5, 512, 384}, false, true, 10, 15, 512, 384, 10, 15, 512, 384},
        {"below a menu bar", {100, 200, 600, 400}, true, true, 100, 209, 600, 375, 100, 200, 600, 400},
        {"frame x of 6000", {6000, 50, 512, 384}, false, false, 0, 0, 0, 0, 0, 0, 0, 0},
        {"frame y of 6000", {50, 6000, 512, 384}, false, false, 0, 0, 0, 0, 0, 0, 0, 0},
        {"canvas 6000 wide", {50, 50, 6000, 384}, false, false, 0, 0, 0, 0, 0, 0, 0, 0},
        {"canvas 30 high: not even the frame set", {50, 50, 512, 55}, true, false, 0, 0, 0, 0, 0, 0, 0, 0},
        {"frame 39 wide", {50, 50, 39, 384}, false, false, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    const char* suffixes[] = {"X", "Y", "W", "H", "OX", "OY", "OW", "OH"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptying the file and reloading it gives each case a store with no keys. Without this, a
        // stored case would leave values behind for a later case that expects none.
        folder.write("user/options_vurn.gkv", "");
        options->load("options_vurn.gkv");  // a fresh start-up's store
        Framed f(c.frame, c.menu);
        f.core.saveWindowMetrics();
        // Same order as suffixes, so expected[i] belongs to the key "unnamed" + suffixes[i]; for
        // example, index 4 checks "unnamedOX".
        const int expected[] = {c.X, c.Y, c.W, c.H, c.OX, c.OY, c.OW, c.OH};
        for (int i = 0; i < 8; ++i) {
            std::string key = std::string("unnamed") + suffixes[i];
            // A case that stores nothing requires that none of the eight keys has a string value
            // at all, not merely a zero.
            if (!c.stored) {
                EXPECT_EQ(getStringOption(key.c_str()), nullptr) << key;
                continue;
            }
            EXPECT_EQ(getIntOption(key.c_str()), expected[i]) << key;
        }
        // Stored values reach the options file at once.
        EXPECT_EQ(folder.read("user/options_vurn.gkv").find("unnamedOX") != std::string::npos, c.stored);
    }
}

// With no frame or canvas set, saveWindowMetrics must leave the store empty.
TEST_F(MetricsFixture, ACoreWithoutFrameStoresNothing) {
    FakeCore core;
    core.saveWindowMetrics();
    EXPECT_EQ(options->size(), 0u);
}

}  // namespace

namespace {

// A canvas that records the values set on it.
class RecordingCanvas : public SuperCanvas {
public:
    RecordingCanvas()
        : SuperCanvas(SuperCanvas::defaultId, static_cast<SuperWindow*>(nullptr), SuperCanvas::defaultFramingSpec(),
                      SuperCanvas::defaultStyle()) {}
    // Calls are appended in order, so a test can check how many values were set as well as which.
    void setValue(const char* name, const char* text) override { set.emplace_back(name, text); }
    std::vector<std::pair<std::string, std::string>> set;
};

class PaintCore : public FakeCore {
public:
    int paint(int x0, int y0, int x1, int y1) override {
        area = {x0, y0, x1, y1};
        return 1;
    }
    std::vector<int> area;
};

// The shown text is a blank followed by the text. One text is cut at 510 bytes. Two texts are cut
// at 255 together: 200 bytes of 'b' plus the first 55 of the 200 'c' bytes.
TEST(CoreInfo, ShowsABlankAndTheTextWithinItsLimits) {
    RecordingCanvas canvas;
    FakeCore core;
    core.setCanvasForTests(&canvas);
    struct Case {
        const char* what;
        std::string text1, text2;
        bool two;
        std::string shown;
    };
    const Case cases[] = {
        {"one text", "Connected", "", false, " Connected"},
        {"two texts", "Player ", "Vantrel", true, " Player Vantrel"},
        {"a text past 510", std::string(600, 'a'), "", false, " " + std::string(510, 'a')},
        {"two texts past 255", std::string(200, 'b'), std::string(200, 'c'), true,
         " " + std::string(200, 'b') + std::string(55, 'c')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        canvas.set.clear();
        if (c.two)
            core.showInfo2(c.text1.c_str(), c.text2.c_str());
        else
            core.showInfo(c.text1.c_str());
        ASSERT_EQ(canvas.set.size(), 1u);
        EXPECT_EQ(canvas.set[0].first, "info");
        EXPECT_EQ(canvas.set[0].second, c.shown);
    }
    // Detaches the stack canvas before the locals go out of scope.
    core.setCanvasForTests(nullptr);
}

TEST(CoreInfo, RedrawPaintsTheWholeArea) {
    PaintCore core;
    // redraw hands back the core itself, and through paint it asks for the whole area from 0,0 to
    // 9999,9999.
    EXPECT_EQ(core.redraw(), &core);
    EXPECT_EQ(core.area, (std::vector<int>{0, 0, 9999, 9999}));
}

}  // namespace
