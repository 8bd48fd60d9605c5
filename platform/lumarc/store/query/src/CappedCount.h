// What a query process holds of one thing SQLite takes there (its memory, its temporary files),
// counted against the run's cap and the total all the program's query processes share
// (QueryTotals.h): the count CappedMemory.h and CountedStorage.h each keep, and CapQueryProcess
// sets anew for every run.
#pragma once

#include "QueryTotals.h"

#include <atomic>
#include <cstdint>

namespace lumarc::store {

// Once a run met its cap or the total, every later ask is refused until the next run's caps are
// set: some of SQLite's functions answer what they did not get with an empty value and the
// statement goes on, so a row of many large values would otherwise come up to the cap once per
// value. Counting uses relaxed atomics of this process alone; the shared total is reached only
// when the process's share of it is used up or a step of it is unused (CoverInTotal).
struct CappedCount {
    explicit CappedCount(Total of) : of(of) {}

    const Total of;
    std::atomic<int64_t> used{0};
    std::atomic<int64_t> cap{0};   // 0: none
    std::atomic<int64_t> total{0}; // 0: none
    std::atomic<bool> met{false};
    std::atomic<bool> totalMet{false};

    // Whether `more` is refused: past the cap, or past the total with `slack` more covered.
    bool Refuses(int64_t more, int64_t slack = 0) {
        if (met.load(std::memory_order_relaxed) || totalMet.load(std::memory_order_relaxed))
            return true;
        const int64_t limit = cap.load(std::memory_order_relaxed);
        const int64_t after = used.load(std::memory_order_relaxed) + more;
        if (limit > 0 && after > limit) {
            met.store(true);
            return true;
        }
        if (!CoverInTotal(of, after + slack, total.load(std::memory_order_relaxed))) {
            totalMet.store(true);
            return true;
        }
        return false;
    }
    void GaveBack(int64_t size) {
        const int64_t after = used.fetch_sub(size, std::memory_order_relaxed) - size;
        EaseInTotal(of, after);
    }
    // A run's caps: `bound` beyond what the process holds now and the total `totalBound` (0:
    // none). What the process holds already is the run's too: the total covers it before the
    // run begins.
    void CapRun(int64_t bound, int64_t totalBound) {
        cap = bound > 0 ? used.load() + bound : 0;
        total = totalBound;
        met = false;
        totalMet = !CoverInTotal(of, used.load(), totalBound);
    }
};

} // namespace lumarc::store
