// The shared counters of the query processes' totals (QueryTotals.h): the runner's slots and the
// worker's steps.
#include "QueryTotals.h"

#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/QueryFailure.h"
#include "lumarc/store/StoreError.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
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
    // The run's: how long a total may be waited for, whether it was met alone, and whether its
    // time ended a wait.
    std::chrono::steady_clock::time_point deadline{};
    bool alone[2] = {false, false};
    bool timeEnded = false;
};
WorkerShare workerShare;

// How long a waiting run sleeps between tries to take its step: at first briefly, as a step given
// back is soon there, then longer, up to kLongestLook, as many runs that wait long must not take
// the processors from the runs they wait for (each try sums every slot). A judgement of whether
// waiting can end, which reads the state of the others' processes in /proc, comes every
// kJudgedAfter of waiting.
constexpr auto kFirstLook = std::chrono::milliseconds(2);
constexpr auto kLongestLook = std::chrono::milliseconds(32);
constexpr auto kJudgedAfter = std::chrono::milliseconds(40);

// What the workers but `mine` hold of `which`.
int64_t OthersHold(const TotalSlot *mine, Total which) {
    int64_t sum = 0;
    for (int i = 0; i < kSlots; ++i)
        if (&workerShare.slots[i] != mine)
            sum += SlotCounter(workerShare.slots[i], which).load();
    return sum;
}

int64_t SteadyCount(std::chrono::steady_clock::time_point at) {
    return at.time_since_epoch().count();
}

// Whether the process `pid` can act now: not stopped by a signal or a debugger, and not ended.
bool ProcessActs(pid_t pid) {
    if (pid <= 0)
        return false;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    char line[512];
    const ssize_t got = read(file, line, sizeof line - 1);
    close(file);
    if (got <= 0)
        return false;
    line[got] = '\0';
    // The state follows the name, which may hold any character but ends at the last ')'.
    const char *nameEnd = std::strrchr(line, ')');
    if (!nameEnd || nameEnd[1] != ' ')
        return false;
    const char state = nameEnd[2];
    return state != 'T' && state != 't' && state != 'Z' && state != 'X' && state != 'x';
}

// What `mine` saw of the others at one judgement: whether waiting can end (some run holding a
// share of the total may give it back, or a younger waiting run will stop first), and what the
// verdict rests on, so that two judgements that agree are known to have seen the same runs.
struct Judgement {
    bool canEnd = true;
    uint64_t seen = 0;
};

Judgement Judge(const TotalSlot *mine, Total which) {
    const TotalSlot *slots = workerShare.slots;
    // A thread of the runner that waits for a run that cannot answer (it waits for a total, or
    // its process does not act) answers none of the runs it holds until that one ends: those are
    // as stuck as it is.
    int64_t stuckCallers[kSlots];
    int stuckCount = 0;
    bool acts[kSlots];
    for (int i = 0; i < kSlots; ++i) {
        const TotalSlot &slot = slots[i];
        const pid_t pid = slot.pid.load();
        // An idle worker (no request, no share, nobody waiting for it) matters to no judgement:
        // its process is not looked at.
        const int64_t awaitedBy = slot.awaitedBy.load();
        const int32_t state = slot.state.load();
        if (pid == 0 ||
            (state == 0 && awaitedBy == 0 && slot.memory.load() <= 0 && slot.storage.load() <= 0)) {
            acts[i] = false;
            continue;
        }
        acts[i] = &slot == mine || ProcessActs(pid);
        if (awaitedBy != 0 && ((state & TotalSlot::kWaiting) != 0 || !acts[i]))
            stuckCallers[stuckCount++] = awaitedBy;
    }
    const auto callerStuck = [&](int64_t caller) {
        for (int i = 0; i < stuckCount; ++i)
            if (stuckCallers[i] == caller)
                return true;
        return false;
    };
    Judgement judgement;
    bool progressing = false, youngerWaiting = false;
    const int64_t mySince = mine->since.load();
    uint64_t seen = 1469598103934665603ULL;
    const auto note = [&](uint64_t value) { seen = (seen ^ value) * 1099511628211ULL; };
    for (int i = 0; i < kSlots; ++i) {
        const TotalSlot &other = slots[i];
        if (&other == mine || other.pid.load() == 0)
            continue;
        const int32_t state = other.state.load();
        const int64_t share = SlotCounter(const_cast<TotalSlot &>(other), which).load();
        note(static_cast<uint64_t>(i));
        note(static_cast<uint64_t>(state) | (acts[i] ? 4u : 0u));
        note(static_cast<uint64_t>(share));
        if ((state & TotalSlot::kWaiting) != 0) {
            // A waiting run whose process does not act stops no sooner than its own time.
            const int64_t since = other.since.load();
            if (acts[i] && (since > mySince || (since == mySince && &other > mine)))
                youngerWaiting = true;
            continue;
        }
        if (share <= 0 || !acts[i])
            continue;
        // Answering, or between two requests of a caller that may ask the next or end it.
        if ((state & TotalSlot::kAnswering) != 0 || !callerStuck(other.caller.load()))
            progressing = true;
    }
    judgement.canEnd = progressing || youngerWaiting;
    judgement.seen = seen;
    return judgement;
}

// Takes `step` of `which` into this worker's slot within `total`, waiting while others may give
// back (QueryTotals.h); with the worker's lock held.
bool TakeStep(Total which, int64_t step, int64_t total) {
    TotalSlot &slot = *workerShare.slot;
    std::atomic<int64_t> &mine = SlotCounter(slot, which);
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
    const Clock::time_point began = Clock::now();
    slot.waitedFor = 1 + static_cast<int32_t>(which);
    slot.waitingSince = SteadyCount(began);
    slot.state |= TotalSlot::kWaiting;
    bool taken = false;
    // Waiting ends only once two judgements in a row, kJudgedAfter apart, find that it
    // cannot end and saw the same runs in the same states: a run that took its step clears its
    // mark of waiting a moment after, which one judgement may fall into.
    std::optional<Judgement> cannotEnd;
    Clock::duration look = kFirstLook;
    Clock::time_point judged = began;
    for (;;) {
        if (OthersHold(&slot, which) == 0)
            break;
        const Clock::time_point now = Clock::now();
        if (workerShare.deadline != Clock::time_point{} && now >= workerShare.deadline) {
            workerShare.timeEnded = true;
            break;
        }
        if (now - judged >= kJudgedAfter) {
            judged = now;
            const Judgement seen = Judge(&slot, which);
            if (seen.canEnd)
                cannotEnd.reset();
            else if (cannotEnd && cannotEnd->seen == seen.seen)
                break;
            else
                cannotEnd = seen;
        }
        std::this_thread::sleep_for(look);
        look = std::min<Clock::duration>(2 * look, kLongestLook);
        if ((taken = fits()))
            break;
    }
    slot.state &= ~TotalSlot::kWaiting;
    slot.waited += SteadyCount(Clock::now()) - SteadyCount(began);
    slot.waitingSince = 0;
    if (!taken)
        workerShare.alone[static_cast<int>(which)] = OthersHold(&slot, which) == 0;
    return taken;
}

// How the run of `slot` waited for a total, in the words of a run its time ended.
std::string WaitedWordsOf(const TotalSlot &slot) {
    using Clock = std::chrono::steady_clock;
    int64_t waited = slot.waited.load();
    const int64_t since = slot.waitingSince.load();
    if (since != 0)
        waited += SteadyCount(Clock::now()) - since;
    const int64_t seconds =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::duration(waited)).count();
    const int32_t waitedFor = slot.waitedFor.load();
    if (seconds < 1 || waitedFor == 0)
        return {};
    return WaitedForTotal(seconds, waitedFor == 1 + static_cast<int32_t>(Total::Storage)
                                       ? QueryFailure::Kind::StorageTotal
                                       : QueryFailure::Kind::MemoryTotal);
}

// This thread's Linux id, asked of the system once.
int64_t ThisThread() {
    thread_local const int64_t id = static_cast<int64_t>(syscall(SYS_gettid));
    return id;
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
    slots_[slot].pid = pid;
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
    slots_[slot].pid = 0;
    slots_[slot].caller = 0;
    slots_[slot].awaitedBy = 0;
    slots_[slot].waited = 0;
    slots_[slot].waitingSince = 0;
    slots_[slot].waitedFor = 0;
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

void QueryTotals::Awaiting(int slot, bool awaiting) {
    if (!slots_ || slot < 0 || slot >= kSlots)
        return;
    // The caller stays named once its wait ended: it is the thread that reads the run next.
    if (awaiting) {
        slots_[slot].caller = ThisThread();
        slots_[slot].awaitedBy = ThisThread();
    } else {
        // Only its own mark: the slot may have gone to another worker since its own ended.
        int64_t mine = ThisThread();
        slots_[slot].awaitedBy.compare_exchange_strong(mine, 0);
    }
}

std::string QueryTotals::WaitedWords(int slot) const {
    if (!slots_ || slot < 0 || slot >= kSlots)
        return {};
    return WaitedWordsOf(slots_[slot]);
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
    workerShare.timeEnded = false;
    if (workerShare.slot) {
        workerShare.slot->since = std::chrono::steady_clock::now().time_since_epoch().count();
        workerShare.slot->waited = 0;
        workerShare.slot->waitedFor = 0;
    }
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

bool TimeEndedWait() {
    std::lock_guard<std::mutex> lock(workerShare.mutex);
    return workerShare.timeEnded;
}

std::string WaitedWords() {
    std::lock_guard<std::mutex> lock(workerShare.mutex);
    return workerShare.slot ? WaitedWordsOf(*workerShare.slot) : std::string();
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
