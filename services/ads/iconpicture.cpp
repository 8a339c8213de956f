/*
 * Reads an image button's art from a picture file into a fixed grid of characters, one grid line
 * of w + 2 cells per picture line. When the art can't be read, it fills the grid with a random
 * '1'/'2' pattern instead. load checks that the art fits, opens the file or its ".all" fallback,
 * then hands the open file to read. fits, read and cell all use rowCells for the same offsets.
 */
#include "services/ads/iconpicture.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "framework/app/datafiles.h"
#include "framework/app/debuglog.h"

namespace {

std::mt19937& patternRandom() {
    // Seeded once from random_device, so the pattern differs between runs; every picture draws
    // from this one generator.
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

}  // namespace

std::string IconPicture::fallbackPath(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.find_last_of('.');
    // A dot before the name's start belongs to a folder: "a/my.d/b" gives "a/my.d/b.all", and
    // "b.asc" gives "b.all".
    const std::size_t cut = (dot == std::string::npos || dot < nameStart) ? path.size() : dot;
    return path.substr(0, cut) + ".all";
}

IconPicture::IconPicture(int w, int h) : iW(std::max(w, 0)), iH(std::max(h, 0)), iGrid(kGridCells, '\0') {
    fillRandom(kRandomCells);
}

bool IconPicture::fits(int states) const {
    // Example: 158 wide, 160 high, one state needs 160 × 160 = 25,600 cells, within 25,606; two
    // states need 51,200 and are refused.
    const std::size_t needed =
        static_cast<std::size_t>(std::max(states, 1)) * static_cast<std::size_t>(iH) * rowCells();
    return needed <= iGrid.size();
}

void IconPicture::fillRandom(std::size_t cells) {
    cells = std::min(cells, iGrid.size());
    std::uniform_int_distribution<int> coin(0, 1);
    for (std::size_t i = 0; i < cells; ++i) iGrid[i] = coin(patternRandom()) ? '2' : '1';
}

bool IconPicture::load(std::string& path, std::size_t maxPath, int states) {
    states = std::max(states, 1);
    // Covers h + 2 grid lines: a 38 by 38 button gets 40 × 40 = 1,600 random cells.
    const std::size_t randomCells = rowCells() * (static_cast<std::size_t>(iH) + 2);
    if (!fits(states)) {
        debugPrintfSIII("ERROR: picture %s of %d by %d pixels in %d states does not fit the button's grid\n",
                        path.c_str(), iW, iH, states);
        fillRandom(randomCells);
        return false;
    }
    std::FILE* f = openDataFile(path.c_str(), "r", kMaxFileBytes);
    if (!f) {
        const std::string fallback = fallbackPath(path);
        // A fallback longer than maxPath leaves path unchanged, and no second file is tried.
        if (fallback.size() <= maxPath) {
            path = fallback;
            f = openDataFile(path.c_str(), "r", kMaxFileBytes);
        }
    }
    if (!f) {
        fillRandom(randomCells);
        return false;
    }
    read(f, states);
    std::fclose(f);
    return true;
}

void IconPicture::read(std::FILE* f, int states) {
    const std::size_t cells = rowCells();
    const std::size_t lines = static_cast<std::size_t>(std::max(states, 1)) * static_cast<std::size_t>(iH) + 2;
    std::string line;
    for (std::size_t i = 0; i < lines && readTextLine(f, line, kMaxLine); ++i) {
        const std::size_t offset = i * cells;
        // A file with more lines than the grid holds is cut.
        if (offset + cells > iGrid.size()) break;
        // Lines longer than the button are cut; the two extra cells hold
        // the line end.
        const std::size_t keep = std::min(line.size(), static_cast<std::size_t>(iW));
        // The whole grid line is cleared first, so a short line leaves no random cells or cells
        // from an earlier read behind it.
        std::fill(iGrid.begin() + static_cast<std::ptrdiff_t>(offset),
                  iGrid.begin() + static_cast<std::ptrdiff_t>(offset + cells), '\0');
        std::memcpy(iGrid.data() + offset, line.data(), keep);
        // The marker sits in column w at the latest, one of the two extra cells.
        if (keep < cells) iGrid[offset + keep] = '\n';
    }
}

char IconPicture::cell(int line, int column) const {
    // Columns w and w + 1 are the line-end cells; line is bounded only by the grid size.
    if (line < 0 || column < 0 || column >= iW + 2) return '\0';
    const std::size_t i = static_cast<std::size_t>(line) * rowCells() + static_cast<std::size_t>(column);
    return i < iGrid.size() ? iGrid[i] : '\0';
}
