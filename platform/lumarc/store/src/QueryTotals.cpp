// The shared counters of the query processes' totals (QueryTotals.h): the runner's slots and the
// worker's steps.
#include "QueryTotals.h"

#include <poll.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>
#include <mutex>

namespace lumarc::store {
namespace {

static_assert(std::atomic<int64_t>::is_always_lock_free,
              "the totals are counted by processes that share no lock");

// Workers a program may run at once with shared totals: far more than its sessions keep (two
// idle ones each, and one for each run under way).
constexpr int kSlots = 1024;
constexpr size_t kSegmentBytes = sizeof(TotalSlot) * kSlots;

// A worker takes from a total in steps of this much, so that it sums the slots once a step, not
// at each allocation, and gives a step back only once two are unused.
constexpr int64_t kTotalStep = 1024 * 1024;

// The runner's own record of a slot.
constexpr int kSlotFree = -2;
constexpr int kSlotStarting = -1; // given to a worker being started

std::atomic<int64_t> &SlotCounter(TotalSlot &slot, Total which) {
    return which == Total::Memory ? slot.memory : slot.storage;
}

TotalSlot *MapSegment(int descriptor) {
    void *mapped = mmap(nullptr, kSegmentBytes, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    return mapped == MAP_FAILED ? nullptr : static_cast<TotalSlot *>(mapped);
}

int64_t SumOfSlots(const TotalSlot *slots, Total which) {
    int64_t sum = 0;
    for (int i = 0; i < kSlots; ++i)
        sum += SlotCounter(const_cast<TotalSlot &>(slots[i]), which).load();
    return sum;
}

// The runner's record, per process that made a segment.
std::mutex runnerMutex;
int slotPidfds[kSlots];

// The worker's side: its slot, and for each total what it took and what it uses of that.
struct WorkerShare {
    std::mutex mutex;
    TotalSlot *slot = nullptr;
    TotalSlot *slots = nullptr;
    int64_t taken[2] = {0, 0};
    int64_t used[2] = {0, 0};
};
WorkerShare workerShare;

} // namespace

QueryTotals &QueryTotals::OfThisProcess() {
    static std::unique_ptr<QueryTotals> totals;
    static pid_t madeIn = 0;
    std::lock_guard<std::mutex> lock(runnerMutex);
    // A forked process keeps its parent's segment mapped, as its parent's workers may still
    // count in it, but neither counts nor clears there.
    if (!totals || madeIn != getpid()) {
        totals.release();
        totals.reset(new QueryTotals());
        madeIn = getpid();
    }
    return *totals;
}

QueryTotals::QueryTotals() {
    for (int &pidfd : slotPidfds)
        pidfd = kSlotFree;
    const int descriptor =
        static_cast<int>(syscall(SYS_memfd_create, "lumarc-query-totals", MFD_CLOEXEC));
    if (descriptor < 0)
        return;
    if (ftruncate(descriptor, static_cast<off_t>(kSegmentBytes)) != 0 ||
        !(slots_ = MapSegment(descriptor))) {
        close(descriptor);
        return;
    }
    descriptor_ = descriptor;
}

int QueryTotals::TakeSlot() {
    if (!slots_)
        return -1;
    Sweep();
    std::lock_guard<std::mutex> lock(runnerMutex);
    for (int i = 0; i < kSlots; ++i)
        if (slotPidfds[i] == kSlotFree) {
            slotPidfds[i] = kSlotStarting;
            return i;
        }
    return -1;
}

void QueryTotals::Started(int slot, int pid) {
    if (slot < 0)
        return;
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    std::lock_guard<std::mutex> lock(runnerMutex);
    // Without a pidfd its end could not be seen: the slot stays taken rather than be cleared
    // while the worker still counts in it.
    slotPidfds[slot] = pidfd >= 0 ? pidfd : kSlotStarting;
}

void QueryTotals::GiveBackUnused(int slot) {
    if (slot < 0)
        return;
    std::lock_guard<std::mutex> lock(runnerMutex);
    slots_[slot].memory = 0;
    slots_[slot].storage = 0;
    slotPidfds[slot] = kSlotFree;
}

void QueryTotals::Sweep() {
    if (!slots_)
        return;
    std::lock_guard<std::mutex> lock(runnerMutex);
    for (int i = 0; i < kSlots; ++i) {
        if (slotPidfds[i] < 0)
            continue;
        pollfd ended{slotPidfds[i], POLLIN, 0};
        if (poll(&ended, 1, 0) != 1)
            continue;
        // Its process is gone, so nothing writes the slot any more.
        slots_[i].memory = 0;
        slots_[i].storage = 0;
        close(slotPidfds[i]);
        slotPidfds[i] = kSlotFree;
    }
}

int64_t QueryTotals::MemoryInUse() const { return slots_ ? SumOfSlots(slots_, Total::Memory) : 0; }

int64_t QueryTotals::StorageInUse() const {
    return slots_ ? SumOfSlots(slots_, Total::Storage) : 0;
}

void ShareQueryTotals(int descriptor, int slot) {
    TotalSlot *slots = slot >= 0 && slot < kSlots ? MapSegment(descriptor) : nullptr;
    close(descriptor);
    if (!slots)
        return;
    std::lock_guard<std::mutex> lock(workerShare.mutex);
    workerShare.slots = slots;
    workerShare.slot = &slots[slot];
}

bool TakeFromTotal(Total which, int64_t more, int64_t total) {
    std::lock_guard<std::mutex> lock(workerShare.mutex);
    const int kind = static_cast<int>(which);
    if (!workerShare.slot) {
        workerShare.used[kind] += more;
        return true;
    }
    const int64_t needed = workerShare.used[kind] + more - workerShare.taken[kind];
    if (needed > 0) {
        const int64_t step = (needed + kTotalStep - 1) / kTotalStep * kTotalStep;
        std::atomic<int64_t> &mine = SlotCounter(*workerShare.slot, which);
        // Taken first, then summed with every other worker's: of two workers taking at once, at
        // least the second to sum sees both.
        mine += step;
        if (total > 0 && SumOfSlots(workerShare.slots, which) > total) {
            mine -= step;
            return false;
        }
        workerShare.taken[kind] += step;
    }
    workerShare.used[kind] += more;
    return true;
}

void GiveToTotal(Total which, int64_t less) {
    std::lock_guard<std::mutex> lock(workerShare.mutex);
    const int kind = static_cast<int>(which);
    workerShare.used[kind] -= less;
    if (!workerShare.slot)
        return;
    const int64_t unused = workerShare.taken[kind] - workerShare.used[kind];
    if (unused < 2 * kTotalStep)
        return;
    const int64_t back = (unused - kTotalStep) / kTotalStep * kTotalStep;
    SlotCounter(*workerShare.slot, which) -= back;
    workerShare.taken[kind] -= back;
}

} // namespace lumarc::store
