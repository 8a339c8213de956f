#pragma once
// RowSlots: where rows stand while rows before them come and go, for the
// side list's index of keys. Each row holds a slot, the slots in the order
// of the rows; a row's position is the number of rows whose slots come
// before its own (counted in a Fenwick tree), so removing a row changes no
// other row's slot and the index never rewrites the rows after it. New last
// rows take fresh slots at the end; once they run out, the owner gives
// every row its slot anew (reset). Every operation but reset takes
// O(log slots).
#include <cstdint>
#include <vector>

class RowSlots {
public:
    // Rows 0 to rows-1 hold slots 0 to rows-1, with as many free slots
    // again after them (1,024 at least).
    void reset(int rows);
    // The slot for a new last row; -1 when none is free.
    int append();
    // The row holding the slot goes. Precondition: a row holds it.
    void remove(int slot);
    // The slot of the row at `position`. Precondition: 0 <= position < rows().
    int slotAt(int position) const;
    // The position of the row holding the slot, or -1 when no row does.
    int positionOf(int slot) const;
    int rows() const { return iRows; }

private:
    void add(int slot, int delta);
    std::vector<int> iTree;       // 1-based Fenwick tree of the slots in use
    std::vector<uint8_t> iInUse;  // by slot
    int iNext = 0;                // the first slot never handed out
    int iRows = 0;
    int iTopStep = 0;  // the highest power of two within the slots
};
