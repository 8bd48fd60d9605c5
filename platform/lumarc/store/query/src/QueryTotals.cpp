// The shared counters of the query processes' totals (QueryTotals.h): the runner's slots and the
// worker's steps.
#include "QueryTotals.h"

#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/StoreError.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <mutex>
#include <thread>

namespace lumarc::store {
namespace {

static_assert(std::atomic<int64_t>::is_always_lock_free,
              "the totals are counted by processes that share no lock");

constexpr int kSlots = QueryTotals::kSlots;
constexpr size_t kSegmentBytes = sizeof(TotalSlot) * kSlots;

// A worker takes from a total in steps of this much, so that it sums the slots once a step, not
// at each allocation, and gives a step back only once two are unused.
constexpr int64_t kTotalStep = 1024 * 1024;

// The runner's own record of a slot: free, given to a worker being started, or given to the
// worker `pid`, whose end `pidfd` shows (-1 when the system gave no pidfd: a program at its
// descriptor limit) and which the watching thread waits for when `watched`.
struct SlotRecord {
    enum class State { Free, Starting, Started } state = State::Free;
    pid_t pid = 0;
    int pidfd = -1;
    bool watched = false;
};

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

// The runner's record, per process that made a segment. Never destroyed: the watching thread
// may still look at it while the process exits.
std::mutex &runnerMutex = *new std::mutex;
SlotRecord slotRecords[kSlots];

// This process's id, renewed in the child of every fork.
std::atomic<pid_t> thisProcess{0};

// Whether the worker `pid`, a child of this process, has ended, asked of its process id alone (no
// pidfd): ended and not yet collected, or no child of this process any more (collected, by this
// process or by a host that ignores its children), which its number then names no longer. The
// number is this process's child's until it is collected, so no other process answers for it.
bool ChildEnded(pid_t pid) {
    siginfo_t ended{};
    if (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno == ECHILD;
    return ended.si_pid == pid;
}

// The worker's side: its slot, and for each total what it took of it. `taken` is read without the
// lock by every allocation; it changes only under the lock, a step at a time.
struct WorkerShare {
    std::mutex mutex;
    TotalSlot *slot = nullptr;
    TotalSlot *slots = nullptr;
    std::atomic<bool> shared{false};
    // Until the segment is shared, every use is covered.
    std::atomic<int64_t> taken[2] = {INT64_MAX, INT64_MAX};
    // The run's: how long a total may be waited for, and whether it was met alone.
    std::chrono::steady_clock::time_point deadline{};
    bool alone[2] = {false, false};
};
WorkerShare workerShare;

// How long a waiting run sleeps between looks at the others' shares, and how long no other run
// holding a share may be seen answering before the youngest waiting run stops: a run read by its
// caller is between two requests for moments, which is no stall - moments that on a busy machine
// (two processors, several programs) reached a quarter of a second while its caller waited for a
// processor, so the bound is far above what a caller's reaction takes and still short beside a
// person waiting for an answer.
constexpr auto kWaitLook = std::chrono::milliseconds(2);
constexpr auto kStalled = std::chrono::seconds(1);

// What the workers but `mine` hold of `which`.
int64_t OthersHold(const TotalSlot *mine, Total which) {
    int64_t sum = 0;
    for (int i = 0; i < kSlots; ++i)
        if (&workerShare.slots[i] != mine)
            sum += SlotCounter(workerShare.slots[i], which).load();
    return sum;
}

// Whether another run that holds some of `which` is answering and not waiting, so may give back;
// and whether a waiting run is younger than `mine` (later, or as old and after it).
struct OthersState {
    bool progressing = false;
    bool youngerWaiting = false;
};
OthersState LookAtOthers(const TotalSlot *mine, Total which) {
    OthersState seen;
    const int64_t mySince = mine->since.load();
    for (int i = 0; i < kSlots; ++i) {
        const TotalSlot &other = workerShare.slots[i];
        if (&other == mine)
            continue;
        const int32_t state = other.state.load();
        if ((state & TotalSlot::kWaiting) != 0) {
            const int64_t since = other.since.load();
            if (since > mySince || (since == mySince && &other > mine))
                seen.youngerWaiting = true;
        } else if ((state & TotalSlot::kAnswering) != 0 &&
                   SlotCounter(const_cast<TotalSlot &>(other), which).load() > 0) {
            seen.progressing = true;
        }
    }
    return seen;
}

// Takes `step` of `which` into this worker's slot within `total`, waiting while others may give
// back (QueryTotals.h); with the worker's lock held.
bool TakeStep(Total which, int64_t step, int64_t total) {
    std::atomic<int64_t> &mine = SlotCounter(*workerShare.slot, which);
    const auto fits = [&] {
        // Taken first, then summed with every other worker's: of two workers taking at once, at
        // least the second to sum sees both.
        mine += step;
        if (total <= 0 || SumOfSlots(workerShare.slots, which) <= total)
            return true;
        mine -= step;
        return false;
    };
    if (fits())
        return true;
    using Clock = std::chrono::steady_clock;
    std::atomic<int32_t> &state = workerShare.slot->state;
    state |= TotalSlot::kWaiting;
    Clock::time_point stalledSince{};
    bool taken = false;
    for (;;) {
        if (OthersHold(workerShare.slot, which) == 0)
            break;
        const Clock::time_point now = Clock::now();
        if (workerShare.deadline != Clock::time_point{} && now >= workerShare.deadline)
            break;
        const OthersState others = LookAtOthers(workerShare.slot, which);
        if (others.progressing || others.youngerWaiting)
            stalledSince = {};
        else if (stalledSince == Clock::time_point{})
            stalledSince = now;
        else if (now - stalledSince >= kStalled)
            break;
        std::this_thread::sleep_for(kWaitLook);
        if ((taken = fits()))
            break;
    }
    state &= ~TotalSlot::kWaiting;
    if (!taken)
        workerShare.alone[static_cast<int>(which)] = OthersHold(workerShare.slot, which) == 0;
    return taken;
}

// A pidfd for the worker `pid`, or -1 where the system gives none (EMFILE: a program at its
// descriptor limit; the tests make it so at the fault point WatchQueryProcess).
int WatchOf(pid_t pid) {
    try {
        FaultPoint("WatchQueryProcess");
    } catch (const StoreError &) {
        return -1;
    }
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

} // namespace

pid_t ThisProcessId() {
    // A fork may come from any thread at any moment, while another thread holds the runner's
    // lock (a worker starting or ending, the watching thread): the forking thread takes the lock
    // first, so the child's copy of it is free, and its record whole, when its first run takes it.
    static const bool renewed = [] {
        thisProcess = getpid();
        pthread_atfork([] { runnerMutex.lock(); }, [] { runnerMutex.unlock(); },
                       [] {
                           thisProcess = getpid();
                           runnerMutex.unlock();
                       });
        return true;
    }();
    (void)renewed;
    return thisProcess.load(std::memory_order_relaxed);
}

QueryTotals &QueryTotals::OfThisProcess() {
    // Never destroyed, like the lock: the watching thread may wake for a worker's end while the
    // process exits, after the static destructors ran.
    static QueryTotals *totals = nullptr;
    static pid_t madeIn = 0;
    const pid_t here = ThisProcessId();
    std::lock_guard<std::mutex> lock(runnerMutex);
    // A forked process keeps its parent's segment mapped, as its parent's workers may still
    // count in it, but neither counts nor clears there.
    if (!totals || madeIn != here) {
        totals = new QueryTotals();
        madeIn = here;
    }
    return *totals;
}

QueryTotals::QueryTotals() {
    for (SlotRecord &record : slotRecords)
        record = SlotRecord();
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
        if (slotRecords[i].state == SlotRecord::State::Free) {
            slotRecords[i].state = SlotRecord::State::Starting;
            return i;
        }
    return -1;
}

void QueryTotals::Started(int slot, int pid) {
    if (slot < 0)
        return;
    const int pidfd = WatchOf(pid);
    std::lock_guard<std::mutex> lock(runnerMutex);
    // Without a pidfd (EMFILE) the watching thread cannot see it end: Sweep asks after it by its
    // process id, and its collection (Ended) clears it.
    SlotRecord &record = slotRecords[slot];
    record.state = SlotRecord::State::Started;
    record.pid = pid;
    record.pidfd = pidfd;
    record.watched = pidfd >= 0 && Watch(slot, pidfd);
}

// With `runnerMutex` held; whether the watching thread waits for `pidfd` now.
bool QueryTotals::Watch(int slot, int pidfd) {
    if (watching_ < 0) {
        watching_ = epoll_create1(EPOLL_CLOEXEC);
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        epoll_event woken{};
        woken.events = EPOLLIN;
        woken.data.u32 = kSlots;
        if (watching_ < 0 || wake_ < 0 || epoll_ctl(watching_, EPOLL_CTL_ADD, wake_, &woken) != 0)
            return false;
    }
    epoll_event ends{};
    ends.events = EPOLLIN;
    ends.data.u32 = static_cast<uint32_t>(slot);
    if (epoll_ctl(watching_, EPOLL_CTL_ADD, pidfd, &ends) != 0)
        return false;
    ++watched_;
    // The thread lives while there are workers to watch, and no longer: a program whose workers
    // all ended holds no thread of the store's.
    if (!watcher_) {
        watcher_ = true;
        std::thread([this] { WatchEnds(); }).detach();
    }
    return true;
}

// The watching thread: a worker's slot is cleared as its process ends, idle or not, so that what
// it held is not counted against the runs still going until some run starts.
void QueryTotals::WatchEnds() {
    for (;;) {
        epoll_event ended[16];
        const int count = epoll_wait(watching_, ended, 16, -1);
        std::lock_guard<std::mutex> lock(runnerMutex);
        if (count < 0 && errno != EINTR) {
            watcher_ = false;
            return;
        }
        for (int i = 0; i < count; ++i) {
            const uint32_t slot = ended[i].data.u32;
            if (slot == kSlots) {
                uint64_t woken = 0;
                while (read(wake_, &woken, sizeof woken) > 0) {
                }
            } else {
                Clear(static_cast<int>(slot));
            }
        }
        if (watched_ == 0) {
            watcher_ = false;
            return;
        }
    }
}

// Clears `slot` if its worker ended, seen through its pidfd or, without one, asked by its process
// id; with `runnerMutex` held.
void QueryTotals::Clear(int slot) {
    if (slot < 0 || slot >= kSlots || slotRecords[slot].state != SlotRecord::State::Started)
        return;
    const SlotRecord &record = slotRecords[slot];
    if (record.pidfd >= 0) {
        pollfd ended{record.pidfd, POLLIN, 0};
        if (poll(&ended, 1, 0) != 1)
            return;
    } else if (!ChildEnded(record.pid)) {
        return;
    }
    Release(slot);
}

// Gives `slot` out again, its worker gone, so nothing writes it any more; with `runnerMutex`
// held. Closing the pidfd takes it out of the watched set; the watching thread is woken to end
// once none is left.
void QueryTotals::Release(int slot) {
    SlotRecord &record = slotRecords[slot];
    slots_[slot].memory = 0;
    slots_[slot].storage = 0;
    slots_[slot].since = 0;
    slots_[slot].state = 0;
    if (record.pidfd >= 0)
        close(record.pidfd);
    if (record.watched && watched_ > 0 && --watched_ == 0 && wake_ >= 0) {
        const uint64_t one = 1;
        (void)!write(wake_, &one, sizeof one);
    }
    record = SlotRecord();
}

void QueryTotals::GiveBackUnused(int slot) {
    if (!slots_ || slot < 0 || slot >= kSlots)
        return;
    std::lock_guard<std::mutex> lock(runnerMutex);
    if (slotRecords[slot].state == SlotRecord::State::Starting)
        Release(slot);
}

void QueryTotals::Ended(int slot, int pid) {
    if (!slots_ || slot < 0 || slot >= kSlots)
        return;
    std::lock_guard<std::mutex> lock(runnerMutex);
    // Its collector knows it ended, whatever the slot's record could see of it. The slot is
    // still its own unless the watch cleared it already and gave it to another worker since.
    if (slotRecords[slot].state == SlotRecord::State::Started && slotRecords[slot].pid == pid)
        Release(slot);
}

void QueryTotals::Sweep() {
    if (!slots_)
        return;
    std::lock_guard<std::mutex> lock(runnerMutex);
    for (int i = 0; i < kSlots; ++i)
        Clear(i);
}

int64_t QueryTotals::MemoryInUse() const { return slots_ ? SumOfSlots(slots_, Total::Memory) : 0; }

int64_t QueryTotals::StorageInUse() const {
    return slots_ ? SumOfSlots(slots_, Total::Storage) : 0;
}

bool ShareQueryTotals(int descriptor, int slot) {
    TotalSlot *slots = slot >= 0 && slot < kSlots ? MapSegment(descriptor) : nullptr;
    close(descriptor);
    if (!slots)
        return false;
    {
        std::lock_guard<std::mutex> lock(workerShare.mutex);
        workerShare.slots = slots;
        workerShare.slot = &slots[slot];
        workerShare.taken[0] = 0;
        workerShare.taken[1] = 0;
        workerShare.shared = true;
    }
    return true;
}

bool CoverInTotal(Total which, int64_t inUse, int64_t total) {
    const int kind = static_cast<int>(which);
    if (inUse <= workerShare.taken[kind].load(std::memory_order_relaxed))
        return true;
    std::lock_guard<std::mutex> lock(workerShare.mutex);
    const int64_t needed = inUse - workerShare.taken[kind].load(std::memory_order_relaxed);
    if (needed <= 0 || !workerShare.slot)
        return true;
    const int64_t step = (needed + kTotalStep - 1) / kTotalStep * kTotalStep;
    if (!TakeStep(which, step, total))
        return false;
    workerShare.taken[kind].fetch_add(step, std::memory_order_relaxed);
    return true;
}

void BeginRunInTotals(std::chrono::steady_clock::time_point deadline) {
    std::lock_guard<std::mutex> lock(workerShare.mutex);
    workerShare.deadline = deadline;
    workerShare.alone[0] = workerShare.alone[1] = false;
    if (workerShare.slot)
        workerShare.slot->since = std::chrono::steady_clock::now().time_since_epoch().count();
}

void AnsweringInTotals(bool answering) {
    if (!workerShare.shared.load(std::memory_order_relaxed))
        return;
    if (answering)
        workerShare.slot->state |= TotalSlot::kAnswering;
    else
        workerShare.slot->state &= ~TotalSlot::kAnswering;
}

void LeaveTotals() {
    if (!workerShare.shared.load(std::memory_order_relaxed))
        return;
    std::lock_guard<std::mutex> lock(workerShare.mutex);
    for (const Total which : {Total::Memory, Total::Storage}) {
        const int kind = static_cast<int>(which);
        SlotCounter(*workerShare.slot, which) -= workerShare.taken[kind].load();
        workerShare.taken[kind] = 0;
    }
    workerShare.slot->since = 0;
}

bool MetTotalAlone(Total which) {
    std::lock_guard<std::mutex> lock(workerShare.mutex);
    return workerShare.alone[static_cast<int>(which)];
}

void EaseInTotal(Total which, int64_t inUse) {
    const int kind = static_cast<int>(which);
    if (!workerShare.shared.load(std::memory_order_relaxed) ||
        workerShare.taken[kind].load(std::memory_order_relaxed) - inUse < 2 * kTotalStep)
        return;
    std::lock_guard<std::mutex> lock(workerShare.mutex);
    const int64_t unused = workerShare.taken[kind].load(std::memory_order_relaxed) - inUse;
    if (unused < 2 * kTotalStep)
        return;
    const int64_t back = (unused - kTotalStep) / kTotalStep * kTotalStep;
    SlotCounter(*workerShare.slot, which) -= back;
    workerShare.taken[kind].fetch_sub(back, std::memory_order_relaxed);
}

} // namespace lumarc::store
