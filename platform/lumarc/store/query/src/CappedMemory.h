// SQLite's memory in a query process, counted by the allocator the store gives SQLite there
// (CountQueryMemory): what the budget's caps (CapQueryProcess, QueryBudget::CapMet) read and set.
#pragma once

#include "CappedCount.h"
#include "QueryTotals.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdint>

namespace lumarc::store {

// What the system's allocator may give past what was asked (a block of its own is rounded up to
// a page): the total is asked to cover that much more, so what the block turns out to be never
// takes the total past its bound.
inline constexpr int64_t kAllocatorSlack = 8192;

// SQLite's memory in a process that caps it, counted by the allocator SQLite is given there:
// every allocation passes here.
struct CappedMemory {
    sqlite3_mem_methods system{};
    CappedCount count{Total::Memory};

    // What the system's allocator gave may be a little more than was asked: the total covers it
    // too, whatever its bound, once the block is there.
    void Took(int64_t got) {
        const int64_t after = count.used.fetch_add(got, std::memory_order_relaxed) + got;
        CoverInTotal(Total::Memory, after, 0);
    }
};

// The process's one count, and whether SQLite of this process allocates through it.
extern CappedMemory cappedMemory;
extern bool countingMemory;

} // namespace lumarc::store
