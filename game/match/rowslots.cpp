#include "game/match/rowslots.h"

#include <algorithm>

#include "platform/os/contract.h"

void RowSlots::reset(int rows) {
    rows = std::max(rows, 0);
    const int slots = std::max(2 * rows, 1024);
    iInUse.assign(static_cast<std::size_t>(slots), 0);
    std::fill(iInUse.begin(), iInUse.begin() + rows, 1);
    // Built in one pass: each node passes its count on to its parent.
    iTree.assign(static_cast<std::size_t>(slots) + 1, 0);
    for (int i = 1; i <= slots; ++i) {
        iTree[static_cast<std::size_t>(i)] += iInUse[static_cast<std::size_t>(i - 1)];
        const int parent = i + (i & -i);
        if (parent <= slots) iTree[static_cast<std::size_t>(parent)] += iTree[static_cast<std::size_t>(i)];
    }
    iNext = iRows = rows;
    iTopStep = 1;
    while (iTopStep * 2 <= slots) iTopStep *= 2;
}

void RowSlots::add(int slot, int delta) {
    const int slots = static_cast<int>(iInUse.size());
    for (int i = slot + 1; i <= slots; i += i & -i) iTree[static_cast<std::size_t>(i)] += delta;
}

int RowSlots::append() {
    if (iNext >= static_cast<int>(iInUse.size())) return -1;
    const int slot = iNext++;
    iInUse[static_cast<std::size_t>(slot)] = 1;
    add(slot, 1);
    ++iRows;
    return slot;
}

void RowSlots::remove(int slot) {
    VURN_ASSERT(slot >= 0 && slot < static_cast<int>(iInUse.size()) && iInUse[static_cast<std::size_t>(slot)]);
    iInUse[static_cast<std::size_t>(slot)] = 0;
    add(slot, -1);
    --iRows;
}

int RowSlots::slotAt(int position) const {
    VURN_ASSERT(position >= 0 && position < iRows);
    // The slot with `position` slots in use before it: the tree is walked
    // down from its top, passing every node whose count still fits.
    const int slots = static_cast<int>(iInUse.size());
    int at = 0;
    int before = position;
    for (int step = iTopStep; step > 0; step /= 2) {
        const int next = at + step;
        if (next <= slots && iTree[static_cast<std::size_t>(next)] <= before) {
            at = next;
            before -= iTree[static_cast<std::size_t>(next)];
        }
    }
    return at;  // the tree's node at + 1 stands for slot at
}

int RowSlots::positionOf(int slot) const {
    if (slot < 0 || slot >= static_cast<int>(iInUse.size()) || !iInUse[static_cast<std::size_t>(slot)]) return -1;
    int before = 0;
    for (int i = slot; i > 0; i -= i & -i) before += iTree[static_cast<std::size_t>(i)];
    return before;
}
