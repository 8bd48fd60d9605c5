// What all the query processes one program started hold together, temporary files and SQLite's
// memory, against the totals of RunBounds: one shared memory segment of counters, which the
// runner's process makes and hands to each worker it starts (over the worker's channel), a slot
// of it for each worker.
//
// A worker's slot holds what it took of each total; the totals' use is the sum of the slots, so
// there is no sum of its own to drift from them. A worker takes from a total in steps (kStep) by
// adding to its slot and then summing every slot: past the total, it takes the step back and is
// refused. Two workers taking at once may both be refused where one would have fitted, never both
// let past the total. A worker killed at any point leaves its slot as it last wrote it; the
// runner's process, which alone gives slots out, clears it once that process has ended (a pidfd
// for each slot tells it), so nothing it held stays counted.
#pragma once

#include <atomic>
#include <cstdint>

namespace lumarc::store {

// How the runner's process and its workers share the segment.
struct TotalSlot {
    std::atomic<int64_t> memory{0};
    std::atomic<int64_t> storage{0};
};

// The runner's side: the segment of this process (made on first use; a forked process makes its
// own, since its parent's workers are not its to count or to clear), slots given to workers.
class QueryTotals {
public:
    // The totals of this process.
    static QueryTotals &OfThisProcess();

    // The segment's descriptor, for a worker to be handed (-1 when no segment could be made:
    // workers then count only their own caps).
    int Descriptor() const { return descriptor_; }
    // A slot for a worker about to start (-1 when every slot is taken), then the worker it went
    // to (its process id), or given back unused when it did not start.
    int TakeSlot();
    void Started(int slot, int pid);
    void GiveBackUnused(int slot);
    // Clears the slots of workers whose processes have ended, and gives them out again.
    void Sweep();

    // What the workers hold together now (tests).
    int64_t MemoryInUse() const;
    int64_t StorageInUse() const;

private:
    QueryTotals();
    int descriptor_ = -1;
    TotalSlot *slots_ = nullptr;
};

// The worker's side: counts against the totals from now on through `slot` of the segment at
// `descriptor` (which it keeps mapped and closes).
void ShareQueryTotals(int descriptor, int slot);

// Takes `more` bytes from a total for this worker (false: the total would be passed, and nothing
// was taken), or gives `less` back; `total` 0 takes without bound. Without a shared segment every
// take succeeds.
enum class Total { Memory, Storage };
bool TakeFromTotal(Total which, int64_t more, int64_t total);
void GiveToTotal(Total which, int64_t less);

} // namespace lumarc::store
