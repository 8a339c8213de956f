/*
 * Keeps a scrollable list of rows with up to kMaxColumns text cells each, paints it into a pixel
 * buffer and turns left-button clicks into selection, sorting and owner events. Rows live in iRows
 * as separately allocated RowItems whose capacity only grows in steps; iNumRows says how many are
 * in use, and iNumItems and iNumSelected are kept in step by every method that adds, removes or
 * changes a row. When a key column is set, iKeySlots maps each key to a slot in iSlots, which
 * follows rows as they move, so findKeyRow can find a row without a scan. Painting runs paint,
 * then renderPixels and its passes, then renderToDC, then drawTexts over the copied pixels.
 * getDragFile walks the selected rows one call at a time for a drag.
 */
#include "game/match/advancedlistcore.h"

#include <algorithm>
#include <cstring>

#include "framework/app/datafiles.h"
#include "framework/app/debuglog.h"
#include "framework/canvas/dragdrop.h"
#include "framework/canvas/supercanvas.h"
#include "framework/draw/render.h"
#include "framework/util/bounded.h"
#include "framework/window/superwindow.h"
#include "platform/os/contract.h"
#include "platform/ui/pixels.h"
#include "platform/ui/text.h"

namespace {

// rowAtY and every paint pass place the first visible row this many pixels below the top.
constexpr int kHeader = AdvancedListCore::kRowHeight;  // pixel rows of the header
// updateScrollBar halves the range by doubling iScrollScale until it is no larger than this.
constexpr int kScrollRangeLimit = 32767;
constexpr int kIconSize = 11;

// Grey levels and colours, as the bytes written (first byte blue).
constexpr uint8_t kGridGrey = 200;
constexpr uint8_t kLight = 250;
constexpr uint8_t kDark = 150;
constexpr uint8_t kDimGrey = 195;
constexpr uint8_t kBorder[3] = {0xFF, 0, 0};
constexpr uint8_t kMark[3] = {0, 25, 0};
constexpr uint8_t kFolderInk[3] = {0, 0, 0};
constexpr uint8_t kFolderFill[3] = {0x74, 0xFF, 0xFF};

// The folder icons: 'b' ink, 'y' fill, '.' background.
using IconRows = std::array<const char*, kIconSize>;
constexpr IconRows kFolderPlain = {"..bb.......", ".byyb......", "byyyybbbbbb", "byyyyyyyyyb",
                                   "byyyyyyyyyb", "byyyyyyyyyb", "byyyyyyyyyb", "byyyyyyyyyb",
                                   "byyyyyyyyyb", "byyyyyyyyyb", "bbbbbbbbbbb"};
constexpr IconRows kFolderSlashed = {"..bb.......", ".byyb......", "byyyybbbbbb", "byyyyyyyyyb",
                                     "byyyyyybyyb", "byyyyybyyyb", "byyyybyyyyb", "byyybyyyyyb",
                                     "byybyyybyyb", "byyyyyyyyyb", "bbbbbbbbbbb"};
constexpr IconRows kFolderPlus = {"..bb.......", ".byyb......", "byyyybbbbbb", "byyyyyyyyyb",
                                  "byyyybyyyyb", "byyyybyyyyb", "byybbbbbyyb", "byyyybyyyyb",
                                  "byyyybyyyyb", "byyyyyyyyyb", "bbbbbbbbbbb"};
constexpr IconRows kFolderMinus = {"..bb.......", ".byyb......", "byyyybbbbbb", "byyyyyyyyyb",
                                   "byyyyyyyyyb", "byyyyyyyyyb", "byybbbbbyyb", "byyyyyyyyyb",
                                   "byyyyyyyyyb", "byyyyyyyyyb", "bbbbbbbbbbb"};

// The bits of a row's flags byte. Either mark bit draws the X mark. Any
// folder bit draws a folder: with a minus when kFolderMinusBit is set, else
// with a plus for kFolderPlusBit, else slashed for kFolderSlashedBit, else
// plain.
constexpr uint8_t kMarkBit1 = 1;
constexpr uint8_t kMarkBit2 = 2;
constexpr uint8_t kFolderBit = 4;
constexpr uint8_t kFolderSlashedBit = 8;
constexpr uint8_t kFolderPlusBit = 16;
constexpr uint8_t kFolderBit2 = 32;
constexpr uint8_t kFolderMinusBit = 64;
// kFolderBit and kFolderBit2 only select a folder; with neither of the other three bits set they
// draw the plain icon.
constexpr uint8_t kFolderFlags = kFolderBit | kFolderSlashedBit | kFolderPlusBit | kFolderBit2 | kFolderMinusBit;
constexpr uint8_t kMarkFlags = kMarkBit1 | kMarkBit2;

// The folder icon of a row's flags (some bit of kFolderFlags set).
const IconRows& folderIcon(uint8_t flags) {
    // The tests run in this order, so minus wins over plus and plus over slashed: flags 4|16|64
    // draw the minus icon.
    if (flags & kFolderMinusBit) return kFolderMinus;
    if (flags & kFolderPlusBit) return kFolderPlus;
    if (flags & kFolderSlashedBit) return kFolderSlashed;
    return kFolderPlain;
}

// A null cell sorts before a text; two nulls are equal.
int compareNulls(const char* a, const char* b) {
    // With a null and b "x" the result is 0 - 1 = -1, so the null row goes first; with both null
    // it is 0 - 0.
    if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
    return 0;
}

// Nulls are settled first, so compareNoCase only ever sees two real strings.
int compareCells(const char* a, const char* b) {
    if (!a || !b) return compareNulls(a, b);
    return compareNoCase(a, b);
}

// The function-local static builds the font once, on first use, and every text draw then shares
// it.
const platform::ui::Font& listFont() {
    // Helvetica at 9 points: about 12 pixels.
    static const platform::ui::Font font{"Helvetica", 9};
    return font;
}

}  // namespace

// A view of the list's pixels: a bottom-up 24-bit buffer of `stride`
// pixels a row in which every write is kept inside the drawn area. The
// passes take it by value: a copy of their own, which the byte stores
// cannot change, keeps its fields in registers.
class AdvancedListCore::ListPixels {
public:
    // width and height bound every write; stride is the pixel length of one row in memory and can
    // differ from width.
    ListPixels(uint8_t* bytes, int width, int height, int stride)
        : iWidth(width), iHeight(height), iStride(stride), iBytes(bytes) {}

    void set(int x, int y, const uint8_t* c) {
        // Writes outside the area are dropped without a sign, so the passes can draw icons and
        // marks partly off the edges.
        if (x < 0 || y < 0 || x >= iWidth || y >= iHeight) return;
        uint8_t* p = at(x, y);
        p[0] = c[0], p[1] = c[1], p[2] = c[2];
    }
    void grey(int x, int y, uint8_t level) {
        const uint8_t c[3] = {level, level, level};
        set(x, y, c);
    }
    // A run of pixels of one colour on row y, from x0 to x1 inclusive.
    void span(int x0, int x1, int y, const uint8_t* c) {
        if (y < 0 || y >= iHeight) return;
        // The run is clamped to the row, and when x0 ends past x1 the loop body never runs and no
        // pointer is taken.
        x0 = std::max(x0, 0);
        x1 = std::min(x1, iWidth - 1);
        for (uint8_t* p = x0 <= x1 ? at(x0, y) : nullptr; x0 <= x1; ++x0, p += 3) p[0] = c[0], p[1] = c[1], p[2] = c[2];
    }
    int width() const { return iWidth; }
    int height() const { return iHeight; }

private:
    // The buffer is bottom-up, so y is flipped: with height 100, y = 0 is memory row 99 and y = 99
    // is memory row 0.
    uint8_t* at(int x, int y) {
        return iBytes + (static_cast<std::size_t>(iHeight - 1 - y) * static_cast<std::size_t>(iStride) +
                         static_cast<std::size_t>(x)) *
                            3;
    }

    int iWidth, iHeight, iStride;
    uint8_t* iBytes;
};

// A column outside the cells or a cell with no text both give null, which compareCells then sorts
// before any text.
const char* RowItem::cell(int column) const {
    if (column < 0 || column >= kCells || !cells[static_cast<std::size_t>(column)]) return nullptr;
    return cells[static_cast<std::size_t>(column)]->c_str();
}

// Ties on the chosen column fall back to one other column: column 1 when sorting by 0, and column
// 0 when sorting by 1 or 2.
int compareListRows(const RowItem& a, const RowItem& b, int column) {
    int c = compareCells(a.cell(column), b.cell(column));
    if (c != 0) return c;
    const int other = column == 0 ? 1 : 0;
    return compareCells(a.cell(other), b.cell(other));
}

// Texts in column 2 are ordered by length before content, so "9" comes before "10" and "10" before
// "99". Ties then go to column 1 and last to column 0.
int AdvancedListCore::compareRows(const RowItem& a, const RowItem& b) {
    const char* ta = a.cell(2);
    const char* tb = b.cell(2);
    if (!ta || !tb) {
        if (int c = compareNulls(ta, tb)) return c;
    } else {
        // Only the lengths are compared here: of two texts of different length, the shorter always
        // goes first.
        const std::size_t la = std::strlen(ta), lb = std::strlen(tb);
        if (la != lb) return la < lb ? -1 : 1;
        if (int c = compareNoCase(ta, tb)) return c;
    }
    if (int c = compareCells(a.cell(1), b.cell(1))) return c;
    return compareCells(a.cell(0), b.cell(0));
}

// ---------------------------------------------------------------- life

AdvancedListCore::AdvancedListCore(const char* name, SuperCore* owner, int x, int y, int width, int height)
    : iListName(boundedText(name, kMaxListName)), iOwner(owner), iListWidth(width), iListHeight(height) {
    // The list joins its owner's canvas before it makes its own canvas inside that parent; without
    // an owner both are made with no parent.
    SuperCanvas* parent = owner ? owner->canvas() : nullptr;
    if (parent) parent->addEmbeddedCore(this);
    createCanvas(parent, x, y, width, height);
    createVisual();
    // Drag and drop is registered only when both the registry and the canvas exist, the same test
    // the destructor makes before removing it.
    if (dragDropRegistry && iCanvas) dragDropRegistry->enableDragDrop(this, iCanvas, dragflags::kListCore);
}

AdvancedListCore::~AdvancedListCore() {
    if (dragDropRegistry && iCanvas) dragDropRegistry->removeDragDrop(this, iCanvas);
}

const char* AdvancedListCore::getCoreClassName() { return "AdvancedListCore"; }

// The scroll bar sits on the right edge and is as tall as the list. The first block of empty rows
// is made here, so rows can be read before any cell is set.
void AdvancedListCore::createVisual() {
    if (iCanvas)
        iCanvas->addVerticalScrollBar("scrollBar", iListWidth - kScrollBarWidth, 0, kScrollBarWidth, iListHeight);
    updateScrollBar(1);
    ensureRows(kRowCapacityStep);
    setDefaultColors();
}

// ---------------------------------------------------------------- columns

void AdvancedListCore::addColumn(const char* title, int fixedWidth, double share) {
    // Columns past the limit are dropped without a sign. A new column's width stays 0 until
    // computeColumnWidths runs.
    if (iNumColumns >= kMaxColumns) return;  // the row has six cells
    Column& c = iColumns[static_cast<std::size_t>(iNumColumns++)];
    c.title = title ? title : "";
    c.fixedWidth = fixedWidth;
    c.share = share;
    c.width = 0.0;
}

// Only the count is reset; the old entries are overwritten by later addColumn calls.
void AdvancedListCore::clearColumns() { iNumColumns = 0; }

// Fixed widths are taken first and the share columns split what is left beside the scroll bar. For
// example, with 300 pixels free, a column with share 0.5 gets 150. A fixedWidth of 0 means "use
// the share", and free space below zero counts as 0.
void AdvancedListCore::computeColumnWidths() {
    int fixed = 0;
    for (int c = 0; c < iNumColumns; ++c) fixed += column(c).fixedWidth;
    const double freeSpace = std::max(0, iListWidth - kScrollBarWidth - fixed);
    for (int c = 0; c < iNumColumns; ++c) {
        Column& col = iColumns[static_cast<std::size_t>(c)];
        col.width = col.fixedWidth != 0 ? col.fixedWidth : freeSpace * col.share;
    }
}

// There is one more edge than columns: the left edge of each column and then the right end. Each
// edge is truncated to whole pixels as it is added, so fractions do not build up into later edges.
std::vector<int> AdvancedListCore::columnEdges() const {
    std::vector<int> edges{0};
    for (int c = 0; c < iNumColumns; ++c) edges.push_back(static_cast<int>(edges.back() + column(c).width));
    return edges;
}

// This gives the first column whose right edge lies past x, so an x on an edge belongs to the
// column on its right. Past the last edge it gives -1.
int AdvancedListCore::columnAtX(int x) const {
    const std::vector<int> edges = columnEdges();
    for (int c = 0; c < iNumColumns; ++c)
        if (edges[static_cast<std::size_t>(c) + 1] > x) return c;
    return -1;
}

const char* AdvancedListCore::columnTitle(int column) const {
    if (column < 0 || column >= iNumColumns) return nullptr;
    return this->column(column).title.c_str();
}

double AdvancedListCore::columnWidth(int column) const {
    if (column < 0 || column >= iNumColumns) return 0.0;
    return this->column(column).width;
}

const AdvancedListCore::Column& AdvancedListCore::column(int index) const {
    VURN_ASSERT(index >= 0 && index < iNumColumns);
    return iColumns[static_cast<std::size_t>(index)];
}

// ---------------------------------------------------------------- rows

void AdvancedListCore::ensureRows(int count) {
    // Capacity grows in whole steps of kRowCapacityStep and never shrinks. Each row is its own
    // allocation, so existing RowItem addresses stay valid while the vector grows.
    std::size_t capacity = iRows.size();
    while (capacity < static_cast<std::size_t>(count)) capacity += kRowCapacityStep;
    while (iRows.size() < capacity) iRows.push_back(std::make_unique<RowItem>());
}

void AdvancedListCore::setCell(int row, int column, const char* text) {
    // A column past the last added column is still stored, up to kMaxColumns. A row past the
    // capacity grows the list, but iNumRows does not change here.
    if (row < 0 || column < 0 || column >= kMaxColumns) return;
    if (row >= rowCapacity()) {
        ensureRows(row + 1);
        debugPrintfI("size is %d\n", static_cast<int>(iRows.size() * sizeof(RowItem)));
    }
    // Only active rows are in the key index. The old key is removed before the cell changes and
    // the new key added after, so the map never points to a key the row no longer holds.
    const bool keyed = column == iKeyColumn && row < iNumRows;
    if (keyed) unindexKey(row);
    RowItem& r = *iRows[static_cast<std::size_t>(row)];
    if (text)
        r.cells[static_cast<std::size_t>(column)] = text;
    else
        r.cells[static_cast<std::size_t>(column)].reset();
    if (keyed) indexKey(row);
    // The row's selection goes with it; the count follows.
    if (r.selected && row < iNumRows) --iNumSelected;
    // Writing any cell also clears the row's heading, selection, flags and indent, so set those
    // after the cells.
    r.heading = r.selected = r.flags = 0;
    r.indent = 0;
}

void AdvancedListCore::removeRow(int row) {
    // The counts are adjusted before the row is cleared, because they read its heading and
    // selected fields.
    if (!rowExists(row)) return;
    const RowItem& r = *iRows[static_cast<std::size_t>(row)];
    if (!r.heading) --iNumItems;
    if (r.selected) --iNumSelected;
    // The slot must go while the row still stands at its index, since slotAt looks slots up by
    // position.
    dropSlot(row);
    // The later rows move up by one: a pointer each. The row itself is
    // emptied and kept at the end for a later row.
    std::unique_ptr<RowItem> gone = std::move(iRows[static_cast<std::size_t>(row)]);
    iRows.erase(iRows.begin() + row);
    *gone = RowItem{};
    iRows.push_back(std::move(gone));
    --iNumRows;
}

void AdvancedListCore::clearList() {
    // Only active rows are cleared; rows past iNumRows are already empty. The key index is then
    // rebuilt over zero rows.
    for (int r = 0; r < iNumRows; ++r) *iRows[static_cast<std::size_t>(r)] = RowItem{};
    iNumRows = iNumItems = iNumSelected = iFirstVisible = 0;
    iPressRow = -1;
    rebuildKeyIndex();
}

void AdvancedListCore::setRowCount(int count) {
    count = std::max(0, count);
    ensureRows(count);
    // Rows past the new count lose their slots from the top down, before iNumRows shrinks. Rows
    // that are kept or added still keep whatever cells they had.
    for (int r = iNumRows - 1; r >= count; --r) dropSlot(r);
    const int before = iNumRows;
    iNumRows = count;
    if (iKeyColumn < 0) return;
    for (int r = before; r < count; ++r) {
        // Once the slots run out, every row takes its slot anew: at most
        // once in as many new rows as the list holds.
        if (iSlots.append() < 0) {
            rebuildKeyIndex();
            return;
        }
        indexKey(r);
    }
}

// ---------------------------------------------------------------- rows by key

const std::string& AdvancedListCore::keyOf(int row) const {
    // An unset key column, a row out of range and an empty cell all give the same empty string,
    // which indexKey and unindexKey take as "no key".
    static const std::string none;
    if (iKeyColumn < 0 || row < 0 || row >= rowCapacity()) return none;
    const std::optional<std::string>& cell =
        iRows[static_cast<std::size_t>(row)]->cells[static_cast<std::size_t>(iKeyColumn)];
    return cell ? *cell : none;
}

int AdvancedListCore::rowOfSlot(int slot) const {
    // A slot whose position lies past the active rows counts as gone.
    const int row = iSlots.positionOf(slot);
    return row < iNumRows ? row : -1;
}

void AdvancedListCore::indexKey(int row) {
    const std::string& key = keyOf(row);
    if (key.empty()) return;
    // When the key is new, its entry is added pointing at this row's slot.
    const int slot = iSlots.slotAt(row);
    auto [it, added] = iKeySlots.try_emplace(key, slot);
    // A row that holds the key keeps it (keys are unique by the owner's
    // care); an entry that no longer leads to the key gives way.
    if (!added && it->second != slot) {
        const int held = rowOfSlot(it->second);
        if (held < 0 || keyOf(held) != key) it->second = slot;
    }
}

void AdvancedListCore::unindexKey(int row) {
    const std::string& key = keyOf(row);
    if (key.empty()) return;
    auto it = iKeySlots.find(key);
    // The entry is erased only when it points at this row. If two rows share a key, removing the
    // one not in the map leaves the other's entry in place.
    if (it != iKeySlots.end() && it->second == iSlots.slotAt(row)) iKeySlots.erase(it);
}

void AdvancedListCore::dropSlot(int row) {
    if (iKeyColumn < 0) return;
    unindexKey(row);
    iSlots.remove(iSlots.slotAt(row));
}

// The slots are renumbered for the active rows and each key maps to the first row that holds it,
// since try_emplace keeps an existing entry. iKeyRowsRead counts rows read, both here and once per
// lookup in findKeyRow.
void AdvancedListCore::rebuildKeyIndex() {
    iKeySlots.clear();
    iSlots.reset(iKeyColumn < 0 ? 0 : iNumRows);
    if (iKeyColumn < 0) return;
    for (int r = 0; r < iNumRows; ++r) {
        const std::string& key = keyOf(r);
        if (!key.empty()) iKeySlots.try_emplace(key, r);
    }
    iKeyRowsRead += iNumRows;
}

void AdvancedListCore::setKeyColumn(int column) {
    // Any column outside 0 to kMaxColumns-1 turns key lookup off, and the index is then empty.
    iKeyColumn = column >= 0 && column < kMaxColumns ? column : -1;
    rebuildKeyIndex();
}

// This is not const: a lookup adds to iKeyRowsRead and may rebuild the index. An empty key is
// never found, because empty cells are never indexed.
int AdvancedListCore::findKeyRow(const std::string& key) {
    if (iKeyColumn < 0 || key.empty()) return -1;
    auto it = iKeySlots.find(key);
    // The rows hold the same keys as the map: a key not in the map is in
    // no row.
    if (it == iKeySlots.end()) return -1;
    ++iKeyRowsRead;
    const int row = rowOfSlot(it->second);
    // The row's key is checked against the one asked for, so an out-of-date map entry is never
    // returned.
    if (row >= 0 && keyOf(row) == key) return row;
    // Not reached while the index keeps step with the rows; should it ever
    // not, the truth is in the rows.
    rebuildKeyIndex();
    it = iKeySlots.find(key);
    return it == iKeySlots.end() ? -1 : rowOfSlot(it->second);
}

RowItem* AdvancedListCore::row(int index) {
    // Any row within capacity is returned, including empty rows past iNumRows. Use rowExists to
    // limit to active rows.
    if (index < 0 || index >= static_cast<int>(iRows.size())) return nullptr;
    return iRows[static_cast<std::size_t>(index)].get();
}

const RowItem* AdvancedListCore::row(int index) const {
    if (index < 0 || index >= static_cast<int>(iRows.size())) return nullptr;
    return iRows[static_cast<std::size_t>(index)].get();
}

const RowItem& AdvancedListCore::existingRow(int index) const {
    VURN_ASSERT(rowExists(index));
    VURN_ASSERT(iNumRows <= rowCapacity());
    return *iRows[static_cast<std::size_t>(index)];
}

RowItem& AdvancedListCore::existingRow(int index) {
    // The non-const form calls the const one, so both check the same asserts.
    return const_cast<RowItem&>(static_cast<const AdvancedListCore*>(this)->existingRow(index));
}

const char* AdvancedListCore::cellText(int row, int column) const {
    const RowItem* r = this->row(row);
    return r ? r->cell(column) : nullptr;
}

void AdvancedListCore::selectRow(int row) {
    // Selecting an already-selected row changes nothing, so iNumSelected counts each row once.
    RowItem* r = rowExists(row) ? this->row(row) : nullptr;
    if (!r || r->selected) return;
    r->selected = 'Y';
    ++iNumSelected;
}

void AdvancedListCore::deselectRow(int row) {
    RowItem* r = rowExists(row) ? this->row(row) : nullptr;
    if (!r || !r->selected) return;
    r->selected = 0;
    --iNumSelected;
}

void AdvancedListCore::deselectAll() {
    // Every row within capacity is cleared, not just the active ones. The shift-click anchor is
    // dropped as well.
    for (const std::unique_ptr<RowItem>& r : iRows) r->selected = 0;
    iNumSelected = 0;
    iAnchor = -1;
}

int AdvancedListCore::isRowSelected(int row) const {
    const RowItem* r = this->row(row);
    return r && r->selected ? 1 : 0;
}

int AdvancedListCore::isRowMarked(int row) const {
    const RowItem* r = this->row(row);
    // This returns the heading field, not a selection or mark flag.
    return r ? r->heading : 0;
}

int AdvancedListCore::getRowFlags(int row) const {
    const RowItem* r = this->row(row);
    return r ? r->flags : 0;
}

// This is the number of rows in use, not the capacity.
int AdvancedListCore::getActiveList() const { return iNumRows; }

// ---------------------------------------------------------------- colours

void AdvancedListCore::setDefaultColors() {
    // Slots 0 and 1 are the alternating row stripes, slot 2 is for headings and slot 3 for
    // selected rows, as paintRowBackgrounds uses them.
    iColours[0] = {235, 255, 255};
    iColours[1] = {220, 245, 245};
    iColours[2] = {180, 215, 215};
    iColours[3] = {215, 215, 180};
}

void AdvancedListCore::setColor(int r, int g, int b) {
    // Both stripes get the one colour and selected rows get 80% of it, truncated: (200, 100, 50)
    // gives (160, 80, 40). The heading colour is left alone.
    iColours[0] = iColours[1] = {r, g, b};
    iColours[3] = {static_cast<int>(r * 0.8), static_cast<int>(g * 0.8), static_cast<int>(b * 0.8)};
}

void AdvancedListCore::setColorTriple(int r, int g, int b) { iColours[1] = {r, g, b}; }
void AdvancedListCore::setHeadingColor(int r, int g, int b) { iColours[2] = {r, g, b}; }
void AdvancedListCore::setSelectedColor(int r, int g, int b) { iColours[3] = {r, g, b}; }

std::array<int, 3> AdvancedListCore::colour(int slot) const {
    if (slot < 0 || slot >= kColourSlots) return {0, 0, 0};
    return iColours[static_cast<std::size_t>(slot)];
}

// ---------------------------------------------------------------- sorting

void AdvancedListCore::sortByColumn(int column) {
    // Only the first three columns can be sorted. Clicking a header of a later column, or of any
    // column when iSortable is off, does nothing.
    if (column < 0 || column > 2 || !iSortable) return;
    showWaitPointer(iOwner);
    VURN_ASSERT(iNumRows <= rowCapacity());
    auto first = iRows.begin();
    auto last = iRows.begin() + iNumRows;
    // The headings that head the list keep their place above the rows.
    while (first != last && (*first)->heading) ++first;
    // Unstable, as the C library's qsort: rows that compare equal may
    // change places.
    using Row = std::unique_ptr<RowItem>;
    if (column == 2)
        std::sort(first, last, [](const Row& a, const Row& b) { return compareRows(*a, *b) < 0; });
    else
        std::sort(first, last, [column](const Row& a, const Row& b) { return compareListRows(*a, *b, column) < 0; });
    // The rows stand elsewhere now: each takes its slot anew.
    if (iKeyColumn >= 0) rebuildKeyIndex();
    showDefaultPointer(iOwner);
    redraw();
}

// ---------------------------------------------------------------- scrolling

void AdvancedListCore::updateScrollBar(int reset) {
    // For example, 100000 rows give last 99999: a scale of 2 leaves 49999, still over the limit,
    // and a scale of 4 leaves 24999. The bar then counts in steps of four rows.
    const int last = std::max(0, iNumRows - 1);
    int range = last;
    iScrollScale = 1;
    while (range > kScrollRangeLimit) {
        iScrollScale *= 2;
        range = last / iScrollScale;
    }
    // The page is the whole rows under the header, in scroll steps; when the scale is above 1,
    // rounding down is not allowed to give 0.
    int page = (iListHeight / kRowHeight - 1) / iScrollScale;
    if (iScrollScale > 1) page = std::max(page, 1);
    if (iCanvas) {
        iCanvas->setScrollBarRange("scrollBar", 0, range, page);
        if (reset) iCanvas->setIntValue("scrollBar", 0);
    }
    if (reset) iFirstVisible = 0;
}

void AdvancedListCore::scrollToLastRow() {
    updateScrollBar(0);
    // For example, with 100 rows and 20 in view, first is 80. At a scale of 4 and first 81, step
    // is (81 + 3) / 4 = 21 and iFirstVisible is 84, so rounding up still keeps the last row in
    // view.
    const int inView = std::max(1, iListHeight / kRowHeight - 1);  // whole rows under the header
    const int first = std::max(0, iNumRows - inView);
    // The scroll bar moves by steps of the scale: the first step that
    // shows the last row.
    const int step = (first + iScrollScale - 1) / iScrollScale;
    iFirstVisible = std::min(step * iScrollScale, std::max(0, iNumRows - 1));
    if (iCanvas) iCanvas->setIntValue("scrollBar", step);
}

void AdvancedListCore::setIntValue(const char* name, int value) {
    if (!name || std::strcmp(name, "scrollBar") != 0) return;
    // A value equal to the current position (in scale steps) is ignored, so echoes from the bar do
    // not cause a redraw.
    if (value == iFirstVisible / iScrollScale) return;
    debugPrintfSII("siv %s %d %d", name, value, iFirstVisible);
    // At a scale above 1 the first visible row is always a multiple of the scale.
    iFirstVisible = value * iScrollScale;
    redraw();
}

void AdvancedListCore::setValue(const char*, const char*) {}

// Widths and the scroll range depend on the size, so both are recomputed. The scroll position is
// kept.
int AdvancedListCore::onResize(int w, int h) {
    iListWidth = w;
    iListHeight = h;
    if (iCanvas)
        if (platform::ui::Control* bar = iCanvas->getControl("scrollBar"))
            bar->place(w - kScrollBarWidth, 0, kScrollBarWidth, h);
    computeColumnWidths();
    updateScrollBar(0);
    return 0;
}

// ---------------------------------------------------------------- showing

void AdvancedListCore::hide() {
    if (iHidden) return;
    if (iCanvas) {
        platform::ui::Canvas* c = iCanvas->platformCanvas();
        // The canvas is moved 5000 pixels to the left instead of being destroyed. iHidden also
        // makes renderPixels return nothing, and because of the check above a second call does not
        // move it again.
        c->place(c->x() - 5000, c->y(), c->width(), c->height());
    }
    iHidden = 1;
}

void AdvancedListCore::disable() {
    // A disabled list still takes clicks here; iEnabled only adds the dimmed overlay when
    // painting.
    iEnabled = 0;
    if (!iCanvas) return;
    iCanvas->disableWidget("scrollBar");
    iCanvas->platformCanvas()->repaint();
}

// ---------------------------------------------------------------- clicks

int AdvancedListCore::rowAtY(int y) const { return (y - kHeader) / kRowHeight + iFirstVisible; }

void AdvancedListCore::notifyOwner(const char* event, int row) {
    if (iOwner) iOwner->onListSelect(event, this, row);
}

int AdvancedListCore::onMouseMove(int, int) { return 0; }

int AdvancedListCore::onMouse(int x, int y, int button, int action) { return onRowClick(x, y, button, action, 0); }

int AdvancedListCore::onRowClick(int x, int y, int button, int action, int extra) {
    // Clicks on the scroll bar and any button other than the left one are passed on, since they
    // return 0.
    if (x >= iListWidth - kScrollBarWidth || button != platform::ui::kLeftButton) return 0;
    switch (action) {
    case 1:  // press
        // A press on the header sorts at once; no release is waited for.
        if (y <= kHeader) {
            const int column = columnAtX(x);
            if (column >= 0) sortByColumn(column);
            return 1;
        }
        if (!rowExists(rowAtY(y))) return 0;
        iPressRow = rowAtY(y);
        iPressX = x;
        iPressY = y;
        return 1;
    case -1: {  // release
        const int pressed = iPressRow;
        iPressRow = -1;
        // A release counts only when it lands on the same row as the press, so dragging off a row
        // cancels the click.
        if (pressed < 0 || y <= kHeader || rowAtY(y) != pressed) return 0;
        // Rows may have gone since the press.
        if (!rowExists(pressed) || existingRow(pressed).heading) return 0;
        releaseOnRow(pressed, x, extra);
        return 1;
    }
    case 2: {  // double-click
        const int row = y > kHeader ? rowAtY(y) : -1;
        if (!rowExists(row)) return 0;
        // The double-click takes the place of the second press: its release
        // completes nothing.
        iPressRow = -1;
        if (existingRow(row).selected) {
            deselectRow(row);
            notifyOwner(kDeselectEvent, row);
        }
        // The row is checked again because the deselect event may let the owner remove rows. A
        // double-click on the icon area left of indent + 4 raises no double-click event.
        if (rowExists(row) && x >= existingRow(row).indent + 4) notifyOwner(kDoubleClickEvent, row);
        redraw();
        return 1;
    }
    default: return 0;
    }
}

void AdvancedListCore::releaseOnRow(int row, int x, int extra) {
    // When there is no canvas, every release is treated as a plain click.
    const bool shift = iCanvas && iCanvas->lastShift();
    RowItem& r = existingRow(row);
    if (!shift) {
        if (x < r.indent + 4) {
            notifyOwner(kIconClickEvent, row);
        } else if (!r.selected) {
            selectRow(row);
            notifyOwner(kSelectEvent, row);
        } else if (extra == 0) {
            deselectRow(row);
            notifyOwner(kDeselectEvent, row);
        }
    } else if (iNumSelected > 0 && rowExists(iAnchor)) {
        // Every row from the anchor to the clicked one; each event names the
        // clicked row. The owner may change the rows meanwhile.
        const int step = iAnchor <= row ? 1 : -1;
        // For example, anchor 3 and a click on row 6 walks rows 3, 4, 5 and 6. Rows that are
        // already selected and heading rows are skipped.
        for (int i = iAnchor; rowExists(i) && rowExists(row); i += step) {
            RowItem& ri = existingRow(i);
            if (!ri.selected && !ri.heading) {
                selectRow(i);
                notifyOwner(kSelectEvent, row);
            }
            if (i == row) break;
        }
    }
    redraw();
    // The clicked row becomes the anchor for the next shift-click, even after an icon click or a
    // deselect.
    iAnchor = row;
}

// ---------------------------------------------------------------- drag and drop

int AdvancedListCore::getDragFile(int* cursor, std::string* directory, std::string* fileName) {
    if (!cursor) return 0;
    // A press that has no release yet is finished as a release with extra 1, so the pressed row is
    // selected before the walk starts.
    if (iPressRow >= 0) onRowClick(iPressX, iPressY, platform::ui::kLeftButton, -1, 1);
    // Call with *cursor at 0 to start. Each call that returns 1 gives one selected row and moves
    // *cursor just past it, and 0 means no more.
    if (*cursor <= 0) {
        *cursor = 0;
        iDragHeading.reset();
    }
    for (int i = *cursor; i < iNumRows; ++i) {
        const RowItem& r = existingRow(i);
        if (!r.selected) {
            // A heading row met on the way becomes the directory for every selected row after it,
            // until the next heading.
            if (r.heading) iDragHeading = std::string(r.cell(0) ? r.cell(0) : "");
            continue;
        }
        // Before any heading has been met, the row's own column 1 is the directory. Column 0 is
        // always the file name.
        const std::string path = iDragHeading ? *iDragHeading : std::string(r.cell(1) ? r.cell(1) : "");
        const std::string name = r.cell(0) ? r.cell(0) : "";
        if (directory) *directory = path;
        if (fileName) *fileName = name;
        *cursor = i + 1;
        debugPrintfSS("DRAG %s %s", path.c_str(), name.c_str());
        return 1;
    }
    *cursor = iNumRows;
    return 0;
}

void AdvancedListCore::dropFiles(char**, int, int) {
    // Dropped files are taken and left alone: the list keeps no paths.
}

// ---------------------------------------------------------------- painting

int AdvancedListCore::paintStride() const { return std::max(0, (iListWidth - 1) / 16 * 16); }

std::vector<uint8_t> AdvancedListCore::renderPixels() {
    if (iFirstVisible < 0) iFirstVisible = 0;
    const int width = drawnWidth();
    const int height = iListHeight;
    // An empty vector means nothing to draw, and paint then stops before copying to the window.
    if (iNumColumns == 0 || iHidden || height <= kHeader || width <= 0 || paintStride() <= 0) return {};
    std::vector<uint8_t> bytes(static_cast<std::size_t>(paintStride()) * static_cast<std::size_t>(height) * 3, 0);
    const ListPixels px(bytes.data(), width, height, paintStride());
    const std::vector<int> edges = columnEdges();
    // Later passes overwrite earlier ones: the header covers any row pixels under it, the border
    // goes on top of that, and the dimmed overlay goes over everything.
    paintRowBackgrounds(px);
    paintRowIcons(px);
    paintColumnSeparators(px, edges);
    paintHeader(px, edges);
    paintBorder(px);
    if (!iEnabled) paintDisabled(px);
    return bytes;
}

// Backgrounds, with a dotted line above each row.
void AdvancedListCore::paintRowBackgrounds(ListPixels px) const {
    const uint8_t grid[3] = {kGridGrey, kGridGrey, kGridGrey};
    for (int y = kHeader; y < px.height(); ++y) {
        const int index = rowAtY(y);
        // The stripe follows the row's absolute index, not its place on screen, so stripes stay
        // with their rows as the list scrolls. A selected heading takes the selected colour.
        int slot = (y / kRowHeight + iFirstVisible) % 2;
        if (rowExists(index)) {
            const RowItem& r = existingRow(index);
            if (r.heading) slot = 2;
            if (r.selected) slot = 3;
        }
        VURN_ASSERT(slot >= 0 && slot < kColourSlots);
        const std::array<int, 3>& colour = iColours[static_cast<std::size_t>(slot)];
        const uint8_t c[3] = {static_cast<uint8_t>(colour[0]), static_cast<uint8_t>(colour[1]),
                              static_cast<uint8_t>(colour[2])};
        px.span(1, iListWidth - 18, y, c);
        // Every pixel row at a multiple of kRowHeight gets a dotted line, one pixel in two, over
        // the background just painted.
        if (y % kRowHeight == 0)
            for (int x = 2; x <= iListWidth - 18; x += 2) px.set(x, y, grid);
    }
}

// Folder icons and X marks in the first column.
void AdvancedListCore::paintRowIcons(ListPixels px) const {
    for (int top = kHeader; top < px.height(); top += kRowHeight) {
        const int index = rowAtY(top);
        // Rows are contiguous, so the first missing row ends the icons.
        if (!rowExists(index)) break;
        const RowItem& r = existingRow(index);
        if (r.flags & kFolderFlags) {
            const IconRows& icon = folderIcon(r.flags);
            for (int iy = 0; iy < kIconSize; ++iy)
                for (int ix = 0; ix < kIconSize; ++ix) {
                    const char k = icon[static_cast<std::size_t>(iy)][ix];
                    // The icon sits 7 pixels left of the row's indent and 3 pixels below its top;
                    // an indent under 7 lets its left part fall off the edge.
                    if (k != '.') px.set(r.indent - 7 + ix, top + 3 + iy, k == 'b' ? kFolderInk : kFolderFill);
                }
        }
        if (r.flags & kMarkFlags) {
            // The X is a 5 by 5 diagonal cross centred 6 pixels left of the first column's right
            // edge, and half a row down.
            const int cx = static_cast<int>(column(0).width - 7) + 1;
            const int cy = top + kRowHeight / 2;
            px.set(cx, cy, kMark);
            for (int d = 1; d <= 2; ++d) {
                px.set(cx - d, cy - d, kMark);
                px.set(cx + d, cy - d, kMark);
                px.set(cx - d, cy + d, kMark);
                px.set(cx + d, cy + d, kMark);
            }
        }
    }
}

// Column separators beside existing, non-heading rows.
void AdvancedListCore::paintColumnSeparators(ListPixels px, const std::vector<int>& edges) const {
    // Edge 0, the list's left side, is skipped. Edges within 3 pixels of the right side are also
    // skipped, so the border stays clear.
    for (int c = 1; c <= iNumColumns; ++c) {
        const int x = edges[static_cast<std::size_t>(c)];
        if (x < 0 || x >= px.width() - 3) continue;
        // Dots go on every second pixel, and only beside active rows that are not headings, so a
        // heading reads as one undivided band.
        for (int y = kHeader + 2; y <= px.height() - 2; y += 2) {
            const int index = rowAtY(y);
            if (rowExists(index) && !existingRow(index).heading) px.grey(x, y, kGridGrey);
        }
    }
}

// The grooved header row.
void AdvancedListCore::paintHeader(ListPixels px, const std::vector<int>& edges) const {
    for (int y = 0; y < kHeader; ++y) {
        // Rows 1 and 2 are light and rows from 14 on are dark, which gives the raised groove.
        const uint8_t level = (y == 1 || y == 2) ? kLight : (y >= 14 ? kDark : kGridGrey);
        const uint8_t c[3] = {level, level, level};
        px.span(0, px.width() - 1, y, c);
    }
    // Each column edge gets two dark pixels then two light ones, which draws a ridge that also
    // marks the left side and the right end.
    for (int edge : edges)
        for (int y = 1; y < kHeader; ++y) {
            px.grey(edge - 1, y, kDark);
            px.grey(edge, y, kDark);
            px.grey(edge + 1, y, kLight);
            px.grey(edge + 2, y, kLight);
        }
}

// The one-pixel border around everything.
void AdvancedListCore::paintBorder(ListPixels px) const {
    const int width = px.width(), height = px.height();
    for (int y = 0; y < height; ++y) {
        px.set(0, y, kBorder);
        px.set(width - 1, y, kBorder);
    }
    px.span(0, width - 1, 0, kBorder);
    px.span(0, width - 1, height - 1, kBorder);
}

// Disabled: a dimmed checkerboard over everything.
void AdvancedListCore::paintDisabled(ListPixels px) const {
    for (int y = 0; y < px.height(); ++y)
        for (int x = (y + 1) % 2; x < px.width(); x += 2) px.grey(x, y, kDimGrey);
}

int AdvancedListCore::paint(int, int, int, int) {
    if (!iCanvas) return 0;
    platform::ui::Canvas* window = iCanvas->platformCanvas();
    // The pixels can reach the window only inside its paint: elsewhere a
    // repaint is asked for, which paints the list.
    if (!platform::ui::paintingNow(window)) {
        window->repaint();
        return 0;
    }
    std::vector<uint8_t> pixels = renderPixels();
    if (pixels.empty()) return 0;
    renderToDC(window, pixels, paintStride(), iLocalX, iLocalY, drawnWidth(), iListHeight, -1, -1, -1, -1);
    // Text is drawn straight onto the window after the pixels have been copied, so it lands on top
    // of them; reversing the two would cover the text.
    drawTexts();
    return 1;
}

void AdvancedListCore::drawTexts() {
    platform::ui::Canvas* window = iCanvas->platformCanvas();
    const int width = drawnWidth();
    const std::vector<int> edges = columnEdges();
    const platform::ui::Rgb ink{0, 0, 0};
    // A cell's box, cut to the drawn area.
    auto draw = [&](const char* text, int left, int right, int top, platform::ui::TextPlacement placement) {
        // Empty and null cells draw nothing. The box is clipped to the drawn width and is 14
        // pixels tall.
        if (!text || !*text) return;
        left = std::max(left, 1);
        right = std::min(right, width - 1);
        platform::ui::drawTextInBox(window, text, {left, top + 1, right - left, 14}, placement, listFont(), ink);
    };

    // The header is the row before the first visible one; a row is drawn
    // only when it fits whole above the bottom edge.
    for (int top = 0, index = iFirstVisible - 1; top + kRowHeight <= iListHeight; top += kRowHeight, ++index) {
        // The pass at top 0 has no row, so column titles are drawn in place of cells. The first
        // missing row ends the drawing.
        const RowItem* r = top == 0 ? nullptr : (rowExists(index) ? &existingRow(index) : nullptr);
        if (top > 0 && !r) break;
        if (r && r->heading) {
            // A heading shows only its first cell, centred across the whole width from its indent.
            draw(r->cell(0), r->indent + 5, width - 6, top, platform::ui::TextPlacement::Centre);
            continue;
        }
        for (int c = 0; c < iNumColumns; ++c) {
            const Column& col = column(c);
            // Columns with nearly no width are skipped, so their text cannot spill into a
            // neighbour.
            if (col.width < 0.001) continue;
            int left = edges[static_cast<std::size_t>(c)] + 5;
            const int right = static_cast<int>(edges[static_cast<std::size_t>(c)] + col.width - 6);
            // Only the first column is shifted by the row's indent, which moves its text past the
            // folder icon.
            if (r && c == 0) left += r->indent;
            draw(r ? r->cell(c) : col.title.c_str(), left, right, top, platform::ui::TextPlacement::Left);
        }
    }
}
