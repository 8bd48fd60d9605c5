// SQLite's temporary files in a query process, counted by a file system of the store's over the
// system's (CountQueryStorage): what the budget's caps (CapQueryProcess, QueryBudget::CapMet)
// read and set.
#pragma once

#include "CappedCount.h"
#include "QueryTotals.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdint>

namespace lumarc::store {

// SQLite's temporary files (sorts, materialized results, the tables of DISTINCT and GROUP BY) in
// a process that caps them, counted by a file system of its own over the system's: SQLite writes
// them in the temporary folder and nothing else of the process counts them, so a run could fill
// the disk within a mail's time. Each temporary file counts the bytes up to its furthest write;
// a write that would take all of them past the cap fails as on a full disk, and, as for memory,
// every write after it until the cap is set anew.
struct CountedStorage {
    sqlite3_vfs *system = nullptr;
    sqlite3_vfs vfs{};
    sqlite3_io_methods methods{};
    CappedCount count{Total::Storage};

    // Whether a temporary file may grow by `more` bytes.
    bool Takes(int64_t more) {
        if (count.Refuses(more))
            return false;
        count.used.fetch_add(more, std::memory_order_relaxed);
        return true;
    }
};

// The process's one count, and whether SQLite of this process opens its files through it.
extern CountedStorage countedStorage;
extern bool countingStorage;

} // namespace lumarc::store
