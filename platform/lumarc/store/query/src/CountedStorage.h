// SQLite's temporary files in a query process, counted by a file system of the store's over the
// system's (CountQueryStorage): what the budget's caps (CapQueryProcess, QueryBudget::CapMet)
// read and set.
#pragma once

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
    std::atomic<int64_t> used{0};
    std::atomic<int64_t> cap{0};   // 0: none
    std::atomic<int64_t> total{0}; // 0: none
    std::atomic<bool> met{false};
    std::atomic<bool> totalMet{false};

    bool Takes(int64_t more) {
        if (met.load(std::memory_order_relaxed) || totalMet.load(std::memory_order_relaxed))
            return false;
        const int64_t limit = cap.load(std::memory_order_relaxed);
        const int64_t after = used.load(std::memory_order_relaxed) + more;
        if (limit > 0 && after > limit) {
            met.store(true);
            return false;
        }
        if (!CoverInTotal(Total::Storage, after, total.load(std::memory_order_relaxed))) {
            totalMet.store(true);
            return false;
        }
        used.fetch_add(more, std::memory_order_relaxed);
        return true;
    }
    void GiveBack(int64_t less) {
        const int64_t after = used.fetch_sub(less, std::memory_order_relaxed) - less;
        EaseInTotal(Total::Storage, after);
    }
};

// The process's one count, and whether SQLite of this process opens its files through it.
extern CountedStorage countedStorage;
extern bool countingStorage;

} // namespace lumarc::store
