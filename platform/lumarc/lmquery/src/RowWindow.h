// The rows a run of a query has read, reachable by row number without running the query again:
// a window of the rows around the cursor in memory, every other row read so far in a spill (a
// private temporary SQLite database, keyed by row number, that SQLite deletes when it closes).
//
// What a run has read stays what it was: going back shows the row as it was read (or as it was
// changed since), never a newer state of the record. Memory is bounded by the window; the spill
// grows with the rows read, which the run's query budget bounds, and goes with the window. A
// window for a run read once front to back (an export) keeps no spill: the rows it has moved past
// are dropped, and none of them is found again.
#pragma once

#include "RowCursor.h"

#include <deque>
#include <memory>
#include <vector>

namespace lumarc::query {

class RowSpill;

struct KeptRow {
    std::vector<Cell> cells;
    // The spill holds this row as it is now; a changed row is written there again when it
    // leaves the window.
    bool spilled = false;
};

class RowWindow {
public:
    // `kept`: most rows in memory; `block`: rows read back from the spill at a time, toward the
    // direction of the move (so scrolling either way reads the spill once per block).
    RowWindow(long kept, long block, bool keepPassed = true);
    ~RowWindow();
    RowWindow(const RowWindow &) = delete;
    RowWindow &operator=(const RowWindow &) = delete;

    long LastRead() const { return lastRead_; }
    // Takes the run's next row, number LastRead() + 1.
    void Append(std::vector<Cell> &&cells);
    // The row (1 to LastRead()), brought into the window from the spill when it is not there;
    // `rowsRead` counts the rows read back. Null for any other number.
    KeptRow *At(long row, long &rowsRead);
    // The row when it is in the window, without reading anything.
    KeptRow *InWindow(long row);

private:
    long WindowEnd() const { return first_ + static_cast<long>(kept_.size()) - 1; }
    void DropFront();
    void DropBack();
    void DropAll();
    // Leaves at most kept_ rows, dropping those farthest from `row`.
    void Trim(long row);
    RowSpill &Spill();

    long maxKept_;
    long block_;
    bool keepPassed_;
    std::deque<KeptRow> kept_;
    long first_ = 1; // row number of kept_.front()
    long lastRead_ = 0;
    size_t columns_ = 0;
    std::unique_ptr<RowSpill> spill_;
};

} // namespace lumarc::query
