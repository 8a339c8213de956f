#include "framework/draw/font.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/datafiles.h"
#include "framework/app/debuglog.h"
#include "framework/image/image.h"

namespace {

FontTables tables;
std::unique_ptr<Image> loadedSheet;
bool loaded = false;

const char* const kFontFolder = "system/fonts/";

[[noreturn]] void fontFatal(const char* line) {
    debugLog(line);
    std::fputs(line, stderr);  // the player sees why the program did not start
    std::exit(1);
}

// The copies of a font file that may be read, the player's first: the
// player's copy when it is a file that opens, then the shipped one.
std::vector<std::string> copiesOf(const char* path) {
    std::vector<std::string> copies;
    const std::string user = userPathFor(path);
    if (FILE* f = openReadFile(user.c_str(), 0)) {
        std::fclose(f);
        copies.push_back(user);
    }
    copies.push_back(path);
    return copies;
}

// The sheet of one copy, with 24-bit pixels; null when it does not load
// (a sheet 256 wide is the loader's placeholder: nothing was read).
std::unique_ptr<Image> loadSheet(const std::string& path) {
    auto image = std::make_unique<Image>();
    const int ok = image->loadFile(path.c_str());
    if (!ok || image->iWidth == 256) {
        debugPrintfS("ERROR: font sheet %s missing or read error\n", path.c_str());
        return nullptr;
    }
    debugPrintfII("font %d,%d", image->iWidth, image->iHeight);
    image->toRGB24();
    return image;
}

// The glyph order of one copy; empty when the file is missing or gives no
// order (*found tells whether it opened).
std::string loadOrder(const std::string& path, bool* found) {
    char text[512];
    FILE* f = openReadFile(path.c_str(), sizeof text);
    if (!f) return {};
    *found = true;
    const std::size_t got = std::fread(text, 1, sizeof text, f);
    std::fclose(f);
    std::string order = glyphOrderFrom(std::string(text, got));
    if (order.empty()) debugPrintfS("ERROR: font order %s is empty\n", path.c_str());
    return order;
}

bool isInk(const Image& s, int x, int y) {
    return s.iPixels24[(static_cast<std::size_t>(y) * s.iWidth + x) * 3] != 255;
}

}  // namespace

const FontTables& fontTables() { return tables; }
const Image* fontSheet() { return loadedSheet.get(); }

std::string glyphOrderFrom(const std::string& text) {
    std::string order = text.substr(0, 512);
    order = order.substr(0, order.find('\0'));  // the order is a text: a zero byte ends it
    order = order.substr(0, order.find('\n'));
    order = order.substr(0, order.find('\r'));
    return order;
}

std::string scanFontSheet(const Image& s, const std::string& order, FontTables* out) {
    *out = FontTables();
    const int w = s.iWidth, h = s.iHeight;
    if (w <= 0 || h <= 0 || s.iPixels24.size() < static_cast<std::size_t>(w) * h * 3)
        return "the sheet has no 24-bit pixels";
    auto rowInked = [&](int y) {
        for (int x = 0; x < w; ++x)
            if (isInk(s, x, y)) return true;
        return false;
    };
    std::vector<char> columnInked(static_cast<std::size_t>(w));
    int y = 0;
    for (int f = 0; f < kFontCount; ++f) {
        while (y < h && !rowInked(y)) ++y;
        if (y >= h) return "fewer than eight bands";
        const int top = y;
        debugPrintfI("font tl=%d", top);
        while (y < h && rowInked(y)) ++y;
        const int bottom = y;  // the first blank row (or the sheet's end)
        debugPrintfI("font bl=%d", bottom);

        for (int x = 0; x < w; ++x) {
            columnInked[x] = 0;
            for (int r = top; r < bottom && !columnInked[x]; ++r) columnInked[x] = isInk(s, x, r);
        }
        int x = 0;
        for (unsigned char c : order) {
            while (x < w && !columnInked[x]) ++x;
            if (x >= w) return "a band holds fewer glyphs than the order";
            GlyphBox& box = out->glyph[f][c];  // a repeated character keeps its last glyph
            box.left = x;
            box.top = top;
            while (x < w && columnInked[x]) ++x;
            box.width = x - box.left + 1;
            box.height = bottom - top + 1;
        }
    }
    return {};
}

void loadFont() {
    if (loaded) return;
    // Each file is taken from the player's copy when that one can be used,
    // else from the shipped one, as every data file is; a damaged copy is
    // passed by with an "ERROR" line. Only when no copy serves does the
    // process end.
    char path[256];
    std::snprintf(path, sizeof path, "%s%s", kFontFolder, "text1i.dat");
    debugPrintfS("rf %s ", path);
    std::vector<std::unique_ptr<Image>> sheets;
    for (const std::string& copy : copiesOf(path))
        if (auto sheet = loadSheet(copy)) sheets.push_back(std::move(sheet));
    if (sheets.empty()) fontFatal("ERROR: font i file missing or read error\n");

    std::snprintf(path, sizeof path, "%s%s", kFontFolder, "text1d.dat");
    std::vector<std::string> orders;
    bool anyOrderFile = false;
    for (const std::string& copy : copiesOf(path)) {
        std::string order = loadOrder(copy, &anyOrderFile);
        if (!order.empty()) orders.push_back(std::move(order));
    }
    if (!anyOrderFile) fontFatal("ERROR: font d file missing\n");
    if (orders.empty()) fontFatal("ERROR: font d read error\n");

    // The first pair whose sheet serves its order, the player's copies first.
    for (std::unique_ptr<Image>& sheet : sheets) {
        for (const std::string& order : orders) {
            FontTables scanned;
            const std::string error = scanFontSheet(*sheet, order, &scanned);
            if (!error.empty()) {
                debugPrintfS("ERROR: font sheet: %s\n", error.c_str());
                continue;
            }
            tables = scanned;
            loadedSheet = std::move(sheet);
            loaded = true;
            return;
        }
    }
    fontFatal("ERROR: font i file missing or read error\n");
}

void fontResetForTests() {
    tables = FontTables();
    loadedSheet.reset();
    loaded = false;
}

void drawGlyph(TextPen* pen, unsigned char character) { drawGlyph(pen, character, tables, loadedSheet.get()); }

void drawGlyph(TextPen* pen, unsigned char c, const FontTables& t, const Image* s) {
    const int font = std::clamp(pen->iFont, 0, kFontCount - 1);
    const GlyphBox& box = t.glyph[font][c];
    const int w = box.width + 1;
    const int h = box.height;
    if (w < 1) return;
    Image* target = pen->iTarget;
    const bool drawable = target && target->iWidth > 0 && target->iHeight > 0 &&
                          target->iPixels24.size() >= static_cast<std::size_t>(target->iWidth) * target->iHeight * 3;
    if (pen->iMeasureOnly || h <= 0 || !drawable) {
        pen->iX += w;
        return;
    }

    int ink[3], paper[3];
    for (int k = 0; k < 3; ++k)
        ink[k] = std::clamp(pen->iInk[k], 0, 255), paper[k] = std::clamp(pen->iPaper[k], 0, 255);
    const bool haveSheet = s && s->iPixels24.size() >= static_cast<std::size_t>(s->iWidth) * s->iHeight * 3;
    const bool underline = pen->iUnderline || pen->iUnderline2;
    const int tw = target->iWidth, th = target->iHeight;

    for (int row = 0; row < h; ++row) {
        const int ty = pen->iY + row;
        if (ty < 0 || ty >= th) continue;
        const int sy = box.top + row;
        uint8_t* out = &target->iPixels24[static_cast<std::size_t>(ty) * tw * 3];
        for (int col = 0; col < w; ++col) {
            const int tx = pen->iX + col;
            if (tx < 0 || tx >= tw) continue;
            uint8_t* p = out + static_cast<std::size_t>(tx) * 3;
            if (underline && row == h - 2) {
                for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(ink[k]);
                continue;
            }
            // Outside the sheet is paper: a box may reach past its last column or row.
            const int sx = box.left + col;
            const uint8_t* sp = nullptr;
            if (haveSheet && sx >= 0 && sx < s->iWidth && sy >= 0 && sy < s->iHeight)
                sp = &s->iPixels24[(static_cast<std::size_t>(sy) * s->iWidth + sx) * 3];
            for (int k = 0; k < 3; ++k) {
                const int a = sp ? sp[k] : 255;  // coverage of paper, 0..255
                const int v = (ink[k] * (255 - a) + paper[k] * a) / 255;
                p[k] = static_cast<uint8_t>(std::clamp(v, 0, 255));
            }
        }
    }
    pen->iX += w;
}
