// SQLite's memory in a query process, counted by the allocator the store gives SQLite there
// (CountQueryMemory): what the budget's caps (CapQueryProcess, QueryBudget::CapMet) read and set.
#pragma once

#include "QueryTotals.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdint>

namespace lumarc::store {

// What the system's allocator may give past what was asked (a block of its own is rounded up to
// a page): the total is asked to cover that much more, so what the block turns out to be never
// takes the total past its bound.
inline constexpr int64_t kAllocatorSlack = 8192;

// SQLite's memory in a process that caps it, counted by the allocator SQLite is given there,
// against the run's cap and the total of all the program's query processes (QueryTotals.h). Once
// a run met either, SQLite gets no more memory until the next run is capped anew: some of its
// functions answer an allocation they did not get with an empty value and the statement goes on,
// so a row of many large values would otherwise come up to the cap once per value. Every
// allocation passes here: it counts with relaxed atomics of this process alone, and reaches the
// shared total only when its share is used up or a step of it is unused (CoverInTotal).
struct CappedMemory {
    sqlite3_mem_methods system{};
    std::atomic<int64_t> used{0};
    std::atomic<int64_t> cap{0};   // 0: none
    std::atomic<int64_t> total{0}; // 0: none
    std::atomic<bool> met{false};
    std::atomic<bool> totalMet{false};

    bool Refuses(int64_t more) {
        if (met.load(std::memory_order_relaxed) || totalMet.load(std::memory_order_relaxed))
            return true;
        const int64_t limit = cap.load(std::memory_order_relaxed);
        const int64_t after = used.load(std::memory_order_relaxed) + more;
        if (limit > 0 && after > limit) {
            met.store(true);
            return true;
        }
        if (!CoverInTotal(Total::Memory, after + kAllocatorSlack,
                          total.load(std::memory_order_relaxed))) {
            totalMet.store(true);
            return true;
        }
        return false;
    }
    // What the system's allocator gave may be a little more than was asked: the total covers it
    // too, whatever its bound, once the block is there.
    void Took(int64_t got) {
        const int64_t after = used.fetch_add(got, std::memory_order_relaxed) + got;
        CoverInTotal(Total::Memory, after, 0);
    }
    void GaveBack(int64_t size) {
        const int64_t after = used.fetch_sub(size, std::memory_order_relaxed) - size;
        EaseInTotal(Total::Memory, after);
    }
};

// The process's one count, and whether SQLite of this process allocates through it.
extern CappedMemory cappedMemory;
extern bool countingMemory;

} // namespace lumarc::store
