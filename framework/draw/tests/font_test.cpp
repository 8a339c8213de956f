// The bitmap font: the band and glyph scan over a small sheet built here,
// drawGlyph's box, blend, underline and clipping, and loadFont's files and
// fatal errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "framework/app/debuglog.h"
#include "framework/draw/font.h"
#include "framework/draw/tests/font_support.h"
#include "framework/image/image.h"
#include "framework/image/png.h"
#include "testing/odd_files.h"
#include "testing/program_folder.h"

using LoadFont = draw_testing::FreshFont;

namespace {

// The test sheet: a blank first row and column; eight bands of 3, 2, 3, 2,
// ... rows with one blank row between; in each band five glyphs of 1, 2,
// 3, 1 and 2 columns, two blank columns apart, the last one ending at the
// sheet's right edge and the last band at its bottom edge.
constexpr int kSheetWidth = 18;
// With one blank row above and between the bands, bandTop gives tops of 1, 5, 8, 12, 15, 19, 22
// and 26. The sheet is therefore 26 + 2 = 28 rows high.
const int kBandRows[8] = {3, 2, 3, 2, 3, 2, 3, 2};
// The first columns follow from one blank column plus each glyph's width plus two blank columns:
// 1, 1+1+2 = 4, 4+2+2 = 8, 8+3+2 = 13, 13+1+2 = 16. The last glyph ends at 16 + 2 = 18, the sheet
// width.
const int kGlyphLeft[5] = {1, 4, 8, 13, 16};
const int kGlyphWidth[5] = {1, 2, 3, 1, 2};
// Scanned in order, the first 'a' takes glyph 0 and the second overwrites it with glyph 4, so 'a'
// ends at left 16. The blank takes the three-column glyph at 8.
const char* const kOrder = "ab ca";  // 'a' twice, a blank in the middle

// Gives the first row of face f: 1 for the blank first row, plus each earlier band's rows and the
// blank row after it.
int bandTop(int f) {
    int top = 1;
    for (int i = 0; i < f; ++i) top += kBandRows[i] + 1;
    return top;
}

// Ink is black, except the first pixel of every glyph, which is 128.
Image makeSheet(int bands = 8, int width = kSheetWidth) {
    Image s;
    s.iWidth = width;
    // The height stops at the last band's last row, so that band's bottom is the sheet's end.
    s.iHeight = bandTop(bands - 1) + kBandRows[bands - 1];
    // Filling with 255 makes every pixel paper before the glyphs are painted.
    s.iPixels24.assign(std::size_t(s.iWidth) * s.iHeight * 3, 255);
    for (int f = 0; f < bands; ++f)
        for (int g = 0; g < 5; ++g)
            for (int r = 0; r < kBandRows[f]; ++r)
                for (int c = 0; c < kGlyphWidth[g]; ++c) {
                    // The 128 in each glyph's top-left pixel gives the drawGlyph tests a half
                    // value for checking the ink and paper blend.
                    uint8_t v = (r == 0 && c == 0) ? 128 : 0;
                    uint8_t* p = &s.iPixels24[(std::size_t(bandTop(f) + r) * s.iWidth + kGlyphLeft[g] + c) * 3];
                    p[0] = p[1] = p[2] = v;
                }
    return s;
}

// Scans a fresh sheet against kOrder and fails the test if the scan returns a reason.
struct Loaded {
    Image sheet = makeSheet();
    FontTables tables;
    Loaded() { EXPECT_EQ(scanFontSheet(sheet, kOrder, &tables), ""); }
};

}  // namespace

TEST(FontScan, GlyphBoxes) {
    Loaded font;
    // A box is its inked columns plus one by its band rows plus one. Face 0 'b' (two columns, rows
    // 1 to 3) gives {4, 1, 3, 4}. In face 7 the band's bottom is the sheet's end, row 28, so its
    // height is 28 - 26 + 1 = 3.
    struct Case {
        int face;
        unsigned char c;
        GlyphBox box;
    } cases[] = {
        {0, 'b', {4, 1, 3, 4}},   {0, ' ', {8, 1, 4, 4}},  {0, 'c', {13, 1, 2, 4}},
        {0, 'a', {16, 1, 3, 4}},  // the last of the two 'a' glyphs
        {1, 'b', {4, 5, 3, 3}},   {2, 'c', {13, 8, 2, 4}}, {5, ' ', {8, 19, 4, 3}},
        {7, 'a', {16, 26, 3, 3}}, {7, 'z', {0, 0, 0, 0}},  {3, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "face " << c.face << " char '" << c.c << "'");
        const GlyphBox& b = font.tables.glyph[c.face][c.c];
        EXPECT_EQ(b.left, c.box.left);
        EXPECT_EQ(b.top, c.box.top);
        EXPECT_EQ(b.width, c.box.width);
        EXPECT_EQ(b.height, c.box.height);
    }
}

TEST(FontScan, SheetsThatCannotServe) {
    FontTables t;
    // With seven bands, the search for the eighth runs out of rows.
    EXPECT_EQ(scanFontSheet(makeSheet(7), kOrder, &t), "fewer than eight bands");
    // Seven characters against five glyphs per band fail on the sixth.
    EXPECT_EQ(scanFontSheet(makeSheet(), "ab caXY", &t), "a band holds fewer glyphs than the order");
    Image empty;
    // An image with no size or pixels fails the first check; only a non-empty reason is required
    // here.
    EXPECT_NE(scanFontSheet(empty, kOrder, &t), "");
    // Fewer characters than glyphs is fine: the rest are not used.
    EXPECT_EQ(scanFontSheet(makeSheet(), "ab", &t), "");
    // A two-character order uses only the first two glyphs of each band, so 'b' still lands at
    // left 4.
    EXPECT_EQ(t.glyph[0]['b'].left, 4);
}

TEST(FontScan, GlyphOrderLine) {
    struct Case {
        std::string text, order;
    } cases[] = {{"abc\ndef", "abc"},
                 {"abc\r\ndef", "abc"},
                 {"ab\rc\nd", "ab"},
                 {std::string(600, 'x'), std::string(512, 'x')},
                 {"", ""},
                 {std::string("a\0b", 3), "a"}};
    // "ab\rc\nd" is cut at the LF to "ab\rc", then at the CR to "ab". The 600-byte text keeps 512
    // bytes, and the zero byte ends the order after 'a'.
    for (const Case& c : cases) EXPECT_EQ(glyphOrderFrom(c.text), c.order);
}

namespace {

// Target pixels start at 50, which picture prints as '.', so any pixel drawGlyph leaves alone
// stands out.
Image target(int w, int h, uint8_t fill = 50) {
    Image t;
    t.iWidth = w, t.iHeight = h;
    t.iPixels24.assign(std::size_t(w) * h * 3, fill);
    return t;
}

const uint8_t* pixel(const Image& t, int x, int y) { return &t.iPixels24[(std::size_t(y) * t.iWidth + x) * 3]; }

// Ink red 10 and paper red 200 are the values picture maps to 'i' and 'p'.
TextPen pen(Image* t, int x, int y, int font = 0) {
    TextPen p;
    p.iTarget = t, p.iX = x, p.iY = y, p.iFont = font;
    p.iInk[0] = 10, p.iInk[1] = 20, p.iInk[2] = 30;
    p.iPaper[0] = 200, p.iPaper[1] = 210, p.iPaper[2] = 220;
    return p;
}

// 'i' ink, 'p' paper, '.' untouched, 'h' the half-covered first pixel.
std::vector<std::string> picture(const Image& t) {
    std::vector<std::string> rows;
    for (int y = 0; y < t.iHeight; ++y) {
        std::string row;
        for (int x = 0; x < t.iWidth; ++x) {
            const uint8_t* p = pixel(t, x, y);
            // Sheet value 128 blends to red (10 * 127 + 200 * 128) / 255 = 105. That is none of
            // 10, 200 or 50, so it prints 'h'.
            row += p[0] == 10 ? 'i' : p[0] == 200 ? 'p' : p[0] == 50 ? '.' : 'h';
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

// drawGlyph paints width + 1 columns and height rows and advances by width + 1. Face 0 'b' has
// width 3, so from x = 1 it copies sheet columns 4 to 7: two of ink, then two of paper.
TEST(DrawGlyph, BoxesClippingAndUnderline) {
    Loaded font;
    struct Case {
        const char* name;
        int font, x, y;
        unsigned char c;
        bool measure, underline, underline2;
        int advance;
        std::vector<std::string> rows;
        // clang-format off
    } cases[] = {
        {"two columns, box of four", 0, 1, 0, 'b', false, false, false, 4,
         {".hipp.", ".iipp.", ".iipp.", ".pppp.", "......"}},
        {"blank glyph paints its cell", 1, 0, 1, ' ', false, false, false, 5,
         {"......", "hiipp.", "iiipp.", "ppppp.", "......"}},
        {"underline on row h-2", 0, 0, 0, 'c', false, true, false, 3,
         {"hpp...", "ipp...", "iii...", "ppp...", "......"}},
        {"either underline flag", 1, 0, 0, 'c', false, false, true, 3,
         {"hpp...", "iii...", "ppp...", "......", "......"}},
        {"clipped at the right edge", 0, 4, 0, 'b', false, false, false, 4,
         {"....hi", "....ii", "....ii", "....pp", "......"}},
        {"clipped at the left edge", 0, -2, 0, 'b', false, false, false, 4,
         {"pp....", "pp....", "pp....", "pp....", "......"}},
        {"clipped at top and bottom", 0, 0, 3, 'b', false, false, false, 4,
         {"......", "......", "......", "hipp..", "iipp.."}},
        {"glyph at the sheet's corner reads paper beyond it", 7, 0, 0, 'a', false, false, false, 4,
         {"hipp..", "iipp..", "pppp..", "......", "......"}},
        {"measure only", 0, 0, 0, 'b', true, false, false, 4, {"......", "......", "......", "......", "......"}},
        {"character without a glyph", 0, 0, 0, 'q', false, true, false, 1,
         {"......", "......", "......", "......", "......"}},
        {"font number clamped", 99, 0, 0, 'c', false, false, false, 3,
         {"hpp...", "ipp...", "ppp...", "......", "......"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh 6 by 5 target per case, so each picture holds only this case's glyph.
        Image t = target(6, 5);
        TextPen p = pen(&t, c.x, c.y, c.font);
        p.iMeasureOnly = c.measure, p.iUnderline = c.underline, p.iUnderline2 = c.underline2;
        // In the corner case, face 7 'a' reads sheet columns 16 to 19 and rows 26 to 28. Column 18
        // onward and row 28 lie outside the 18 by 28 sheet, so they come out as paper. Face 99 is
        // clamped to 7.
        drawGlyph(&p, c.c, font.tables, &font.sheet);
        // 'q' has a zero box, so it advances by 0 + 1 and draws nothing, even with underline on.
        EXPECT_EQ(p.iX, c.x + c.advance);
        EXPECT_EQ(p.iY, c.y);
        EXPECT_EQ(picture(t), c.rows);
    }
}

// For sheet value 128 the integer blend is (ink * 127 + paper * 128) / 255. So 255 on 0 gives 127,
// and 0 on 255 gives 128. 300 on -5 is first clamped to 255 on 0.
TEST(DrawGlyph, IntegerBlend) {
    Loaded font;
    struct Case {
        int ink, paper, expected;  // for the sheet value 128
    } cases[] = {{255, 0, 127}, {0, 255, 128}, {100, 100, 100}, {300, -5, 127}, {0, 0, 0}, {255, 255, 255}};
    for (const Case& c : cases) {
        Image t = target(4, 4);
        TextPen p = pen(&t, 0, 0);
        for (int k = 0; k < 3; ++k) p.iInk[k] = c.ink, p.iPaper[k] = c.paper;
        drawGlyph(&p, 'b', font.tables, &font.sheet);
        EXPECT_EQ(pixel(t, 0, 0)[0], c.expected) << c.ink << " on " << c.paper;
        // Pixel 1,0 reads sheet value 0 and pixel 3,0 reads 255, so they take the clamped ink and
        // paper exactly.
        EXPECT_EQ(pixel(t, 1, 0)[1], std::clamp(c.ink, 0, 255));    // full ink
        EXPECT_EQ(pixel(t, 3, 0)[2], std::clamp(c.paper, 0, 255));  // full paper
    }
}

// Without target pixels the pen still advances: 'b' by 4 from 0, and the blank (width 4) by 5,
// from 3 to 8.
TEST(DrawGlyph, NoTargetPixelsOnlyAdvances) {
    Loaded font;
    Image empty;
    TextPen p = pen(&empty, 0, 0);
    drawGlyph(&p, 'b', font.tables, &font.sheet);
    EXPECT_EQ(p.iX, 4);
    TextPen none = pen(nullptr, 3, 0);
    drawGlyph(&none, ' ', font.tables, &font.sheet);
    EXPECT_EQ(none.iX, 8);
}

// --- loading the font files ---------------------------------------------------

namespace {

void writeSheet(const testing_support::ProgramFolder& folder, const std::string& rel, const Image& sheet) {
    folder.write(rel, "");  // makes the folder
    // The sheet is saved as PNG bytes under the .dat name.
    ASSERT_EQ(savePNG((folder.path() + "/" + rel).c_str(), sheet.saveRecord(), 0), "");
}

void installFont(const testing_support::ProgramFolder& folder) {
    folder.copyFromSource("data/system/mformats", "system/mformats");
    writeSheet(folder, "system/fonts/text1i.dat", makeSheet());
    // The order line is followed by a CR LF and a second line, and glyphOrderFrom keeps only "ab
    // ca".
    folder.write("system/fonts/text1d.dat", std::string(kOrder) + "\r\nsecond line\n");
}

}  // namespace

TEST_F(LoadFont, ReadsBothFilesOnce) {
    testing_support::ProgramFolder folder;
    installFont(folder);
    loadFont();
    ASSERT_NE(fontSheet(), nullptr);
    EXPECT_EQ(fontSheet()->iWidth, kSheetWidth);
    EXPECT_EQ(fontSheet()->iPixels24.size(), std::size_t(kSheetWidth) * fontSheet()->iHeight * 3);
    // Face 2 'c' lands at left 13 and top bandTop(2) = 8.
    EXPECT_EQ(fontTables().glyph[2]['c'].left, 13);
    EXPECT_EQ(fontTables().glyph[2]['c'].top, bandTop(2));
    folder.write("system/fonts/text1d.dat", "b");  // not read again
    // The second call returns at once. The order "b" just written is never read, so 'a' stays at
    // left 16.
    loadFont();
    EXPECT_EQ(fontTables().glyph[0]['a'].left, 16);

    Image t = target(6, 5);
    TextPen p = pen(&t, 0, 0);
    // The two-argument drawGlyph uses the loaded tables and sheet, giving face 0 'c' an advance of
    // 2 + 1.
    drawGlyph(&p, 'c');
    EXPECT_EQ(p.iX, 3);
    EXPECT_EQ(picture(t)[0], "hpp...");
}

TEST_F(LoadFont, UserCopiesWin) {
    testing_support::ProgramFolder folder;
    installFont(folder);
    Image wide = makeSheet(8, 30);  // same glyphs, wider sheet
    writeSheet(folder, "user/fonts/text1i.dat", wide);
    // Under "cba", 'c' takes glyph 0 at left 1 and 'a' takes glyph 2 at left 8. The player's sheet
    // is paired first with the player's order.
    folder.write("user/fonts/text1d.dat", "cba");
    loadFont();
    EXPECT_EQ(fontSheet()->iWidth, 30);
    EXPECT_EQ(fontTables().glyph[0]['a'].left, 8);
    EXPECT_EQ(fontTables().glyph[0]['c'].left, 1);
}

// A copy that cannot serve is passed by, with an "ERROR" line naming why:
// the player's damaged copy falls back to the shipped one, and a whole
// copy of the player's serves over a damaged shipped one. The player's
// sheet is wider than the shipped one, and his order "cba" puts 'a' on the
// third glyph, so the tables tell which copies were taken.
TEST_F(LoadFont, ACopyThatCannotServeIsPassedBy) {
    using Folder = testing_support::ProgramFolder;
    // Keeps the first half of a file's bytes.
    auto cutShort = [](const Folder& f, const std::string& rel) {
        const std::string bytes = f.read(rel);
        f.write(rel, bytes.substr(0, bytes.size() / 2));
    };
    // For "\r\ncba", the cut at the LF leaves "\r" and the cut at the CR leaves nothing, so that
    // copy opens but yields an empty order.
    const struct Case {
        const char* what;
        std::function<void(const Folder&)> damage;
        int sheetWidth;   // of the sheet taken
        int leftOfA;      // of 'a' in the first face: 16 in the shipped order, 8 in the player's
        const char* why;  // the "ERROR" line of the copy passed by
    } cases[] = {
        {"the player's sheet cut short",
         [&](const Folder& f) {
             writeSheet(f, "user/fonts/text1i.dat", makeSheet(8, 30));
             cutShort(f, "user/fonts/text1i.dat");
         },
         kSheetWidth, 16, "ERROR: font sheet user/fonts/text1i.dat missing or read error"},
        {"the player's sheet empty", [](const Folder& f) { f.write("user/fonts/text1i.dat", ""); }, kSheetWidth, 16,
         "ERROR: font sheet user/fonts/text1i.dat missing or read error"},
        {"the player's sheet of six bands",
         [](const Folder& f) { writeSheet(f, "user/fonts/text1i.dat", makeSheet(6, 30)); }, kSheetWidth, 16,
         "ERROR: font sheet: fewer than eight bands"},
        {"the player's order empty", [](const Folder& f) { f.write("user/fonts/text1d.dat", ""); }, kSheetWidth, 16,
         "ERROR: font order user/fonts/text1d.dat is empty"},
        {"the player's order only a line end", [](const Folder& f) { f.write("user/fonts/text1d.dat", "\r\ncba"); },
         kSheetWidth, 16, "ERROR: font order user/fonts/text1d.dat is empty"},
        {"the player's order longer than his sheet serves",
         [](const Folder& f) {
             writeSheet(f, "user/fonts/text1i.dat", makeSheet(8, 30));
             // Six characters fail on the player's sheet, so loadFont tries the next order with
             // the same sheet. The shipped "ab ca" serves, giving width 30 and 'a' at left 16.
             f.write("user/fonts/text1d.dat", "cbacba");
         },
         30, 16, "ERROR: font sheet: a band holds fewer glyphs than the order"},
        {"the shipped sheet cut short under a whole copy of the player's",
         [&](const Folder& f) {
             writeSheet(f, "user/fonts/text1i.dat", makeSheet(8, 30));
             f.write("user/fonts/text1d.dat", "cba");
             // With the shipped sheet cut short, the player's sheet is the only one left to pair.
             cutShort(f, "system/fonts/text1i.dat");
         },
         30, 8, "ERROR: font sheet system/fonts/text1i.dat missing or read error"},
    };
    // Each case starts from an unloaded font, a new folder and a reset log, so error.txt holds
    // only this case's lines.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fontResetForTests();
        Folder folder;
        folder.write("test.env", "");
        debugLogResetForTests();
        installFont(folder);
        c.damage(folder);
        loadFont();
        ASSERT_NE(fontSheet(), nullptr);
        EXPECT_EQ(fontSheet()->iWidth, c.sheetWidth);
        EXPECT_EQ(fontTables().glyph[0]['a'].left, c.leftOfA);
        EXPECT_NE(folder.read("error.txt").find(c.why), std::string::npos) << folder.read("error.txt");
        debugLogResetForTests();
    }
}

// The user's copies as a pipe or a link to a device count as missing: the
// shipped font loads, at once.
TEST_F(LoadFont, UserCopiesThatAreNoRegularFilesArePassedBy) {
    for (testing_support::OddFile kind : testing_support::kOddFiles) {
        SCOPED_TRACE(testing_support::oddFileName(kind));
        fontResetForTests();
        testing_support::ProgramFolder folder;
        installFont(folder);
        for (const char* odd : {"user/fonts/text1i.dat", "user/fonts/text1d.dat"})
            testing_support::placeOddFile(folder.path() + "/" + odd, kind);
        testing_support::RunawayGuard guard("loading the font");
        loadFont();
        ASSERT_NE(fontSheet(), nullptr);
        EXPECT_EQ(fontSheet()->iWidth, kSheetWidth);
        EXPECT_EQ(fontTables().glyph[2]['c'].left, 13);
        // The bytes read must stay under 1u << 20, that is 1,048,576.
        EXPECT_LT(guard.bytesRead(), 1u << 20);
    }
}

namespace {

// Runs loadFont in a child process that must end with exit code 1 and leave
// `line` in the error log.
void expectFatal(const testing_support::ProgramFolder& folder, const std::string& line) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child shares this folder
    folder.write("test.env", "");
    debugLogResetForTests();  // the child decides on the log afresh
    // The empty pattern accepts any standard-error output; the line itself is checked in error.txt
    // after the child has ended.
    EXPECT_EXIT(loadFont(), testing::ExitedWithCode(1), "");
    EXPECT_NE(folder.read("error.txt").find(line), std::string::npos) << folder.read("error.txt");
}

}  // namespace

TEST_F(LoadFont, MissingSheetIsFatal) {
    testing_support::ProgramFolder folder;
    installFont(folder);
    std::remove("system/fonts/text1i.dat");
    expectFatal(folder, "ERROR: font i file missing or read error");
}

TEST_F(LoadFont, SheetOf256ColumnsIsFatal) {
    testing_support::ProgramFolder folder;
    installFont(folder);
    // A sheet 256 wide counts as the loader's placeholder and is dropped, so no sheet is left.
    writeSheet(folder, "system/fonts/text1i.dat", makeSheet(8, 256));
    expectFatal(folder, "ERROR: font i file missing or read error");
}

TEST_F(LoadFont, DamagedSheetIsFatal) {
    testing_support::ProgramFolder folder;
    installFont(folder);
    std::string png = folder.read("system/fonts/text1i.dat");
    folder.write("system/fonts/text1i.dat", png.substr(0, png.size() - 30));
    expectFatal(folder, "ERROR: font i file missing or read error");
}

TEST_F(LoadFont, SheetWithTooFewBandsIsFatal) {
    testing_support::ProgramFolder folder;
    installFont(folder);
    // This sheet loads but fails the scan against every order. loadFont's last line then ends the
    // process with the same text as a missing sheet.
    writeSheet(folder, "system/fonts/text1i.dat", makeSheet(6));
    expectFatal(folder, "ERROR: font i file missing or read error");
}

TEST_F(LoadFont, MissingOrderFileIsFatal) {
    testing_support::ProgramFolder folder;
    installFont(folder);
    // No copy of the order file opens, so anyOrderFile stays false and the "missing" line is the
    // one chosen.
    std::remove("system/fonts/text1d.dat");
    expectFatal(folder, "ERROR: font d file missing");
}

TEST_F(LoadFont, EmptyOrderFileIsFatal) {
    testing_support::ProgramFolder folder;
    installFont(folder);
    // The file opens but gives an empty order, which leads to "read error" rather than "missing".
    folder.write("system/fonts/text1d.dat", "");
    expectFatal(folder, "ERROR: font d read error");
}

TEST_F(LoadFont, NoCopyThatServesIsFatal) {
    testing_support::ProgramFolder folder;
    installFont(folder);
    // The player's empty sheet fails to load and the shipped six-band sheet fails the scan, so the
    // pairing loop finds no pair.
    folder.write("user/fonts/text1i.dat", "");
    writeSheet(folder, "system/fonts/text1i.dat", makeSheet(6));
    expectFatal(folder, "ERROR: font i file missing or read error");
}

TEST_F(LoadFont, NoOrderThatServesIsFatal) {
    testing_support::ProgramFolder folder;
    installFont(folder);
    // A lone LF cuts to an empty order and the shipped file is empty, so both copies open yet no
    // order remains.
    folder.write("user/fonts/text1d.dat", "\n");
    folder.write("system/fonts/text1d.dat", "");
    expectFatal(folder, "ERROR: font d read error");
}
