// The rows a run of a query has read, reachable by row number without running the query again:
// a window of the rows around the cursor in memory, every other row read so far in a spill (a
// private temporary SQLite database, keyed by row number, that SQLite deletes when it closes).
//
// What a run has read stays what it was: going back shows the row as it was read (or as it was
// changed since), never a newer state of the record. Memory is bounded by the window, in rows and
// in bytes: rows of megabytes leave it after a few, narrow rows after the row count. A row is held
// as UTF-8, its size as SQLite made it, not as wide text (four bytes a character here): the
// caller makes wide text of the one cell it reads, so a row costs the window its own size once.
// The spill is bounded in bytes by SQLite itself (the run's storage bound, as whole pages): a run
// whose next row would need a row kept past it stops there, naming the bound, and the rows it
// handed out stay readable as they are. It goes with the window. A window for a run read once
// front to back (an export) keeps no spill: the rows it has moved past are dropped, and none of
// them is found again.
#pragma once

#include "RowCursor.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lumarc::query {

class RowSpill;

struct KeptCell {
    bool null = true;
    std::string text; // UTF-8
};

struct KeptRow {
    std::vector<KeptCell> cells;
    // The spill holds this row as it is now; a changed row is written there again when it
    // leaves the window.
    bool spilled = false;
    // What the row takes of the caller's memory, counted by the window.
    int64_t bytes = 0;
};

class RowWindow {
public:
    // `kept`: most rows in memory; `maxBytes`: most bytes those rows take (at least the row the
    // caller is on is kept, whatever its size); `block`: rows read back from the spill at a time,
    // toward the direction of the move, as far as the bytes allow (so scrolling either way reads
    // the spill once per block); `spillBytes`: most bytes the spill's file may take (0: none).
    RowWindow(long kept, int64_t maxBytes, long block, bool keepPassed = true,
              int64_t spillBytes = 0);
    ~RowWindow();
    RowWindow(const RowWindow &) = delete;
    RowWindow &operator=(const RowWindow &) = delete;

    long LastRead() const { return lastRead_; }
    // Whether the rows held take the most bytes the window may hold.
    bool Full() const { return bytes_ >= maxBytes_; }
    // Takes the run's next row, number LastRead() + 1. Rows from `keepFrom` on are the caller's
    // still to read: the byte bound lets none of them go (a run read front to back never finds
    // them again), only rows before it. Where the spill cannot take a row that leaves the window
    // for it, the run is stopped (12611, naming the spill's bound); that row stays in the window
    // beside the one taken, and every row read stays readable.
    void Append(std::vector<Cell> &&cells, long keepFrom);
    // Lets rows before `keepFrom` go while the window holds more than its bytes, before more
    // rows are read: a row of megabytes coming in finds the room made. Stops the run as Append
    // does.
    void MakeRoom(long keepFrom) { Trim(keepFrom, keepFrom, lastRead_, false); }
    // The row (1 to LastRead()), brought into the window from the spill when it is not there;
    // `rowsRead` counts the rows read back. Null for any other number.
    KeptRow *At(long row, long &rowsRead);
    // The row when it is in the window (or held beside it), without reading anything.
    KeptRow *InWindow(long row);
    // Changes a cell of a row in the window.
    void Change(KeptRow &row, size_t column, KeptCell cell);

private:
    long WindowEnd() const { return first_ + static_cast<long>(kept_.size()) - 1; }
    void Push(KeptRow &&row, bool back);
    // Drops the row at one end of the window, writing it to the spill unless the spill holds it
    // as it is. A row the spill has no room for is held beside the window when `hold` (a move
    // over rows already read: they stay readable); otherwise the run stops and the row stays.
    void Drop(bool front, bool hold);
    void DropAll(bool hold);
    // Leaves at most maxKept_ rows, dropping those farthest from `row`, and then drops rows
    // outside keepFrom..keepTo, farthest first, while the window holds more than maxBytes_.
    void Trim(long row, long keepFrom, long keepTo, bool hold);
    RowSpill &Spill();

    long maxKept_;
    int64_t maxBytes_;
    long block_;
    bool keepPassed_;
    std::deque<KeptRow> kept_;
    long first_ = 1; // row number of kept_.front()
    long lastRead_ = 0;
    int64_t bytes_ = 0;
    size_t columns_ = 0;
    int64_t spillBytes_;
    std::unique_ptr<RowSpill> spill_;
    // Rows the spill had no room for when they left the window: the rows the window held when
    // the spill met its bound (no more than the window's bounds), and rows changed since that no
    // longer fit. Never in the window too; a block read from the spill stops before one.
    std::map<long, KeptRow> held_;
};

// What a row held as `cells` takes of memory: its texts as allocated and the cells around them.
int64_t RowBytes(const std::vector<KeptCell> &cells);

} // namespace lumarc::query
