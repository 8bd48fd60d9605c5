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
// runner's process, which alone gives slots out, clears it as soon as that process has ended (a
// thread of its own, running while there are workers, waits on a pidfd for each slot), so nothing
// it held stays counted, whether or not any run starts after it. A worker whose pidfd could not
// be had (a program at its descriptor limit) is asked after by its process id when slots are
// taken, and its collection clears its slot whatever was seen of it before.
//
// Each allocation of SQLite's in a worker asks whether what it now uses is still within what its
// slot took: one comparison of atomic counters of its own, no lock; only a step taken or given
// back (once a MiB) takes a lock and sums the slots.
//
// A total is held by runs, not by workers: a worker gives back every step once no run of its is
// under way or its run reached its end, so an idle worker holds nothing of a total, and the next
// run covers what the worker holds before it begins. A run that meets a total waits, keeping what
// it took, for as long as some run holding a share can give it back, until its own time: one
// answering its runner, or held by its caller between two requests. Waiting cannot end when every
// run holding a share waits itself, its process is stopped (a signal, a debugger) or gone, or its
// caller is a thread that is itself waiting for a run that waits (a caller holding one run while it
// reads the next); then the youngest waiting run is stopped, so the oldest ones finish. That is
// judged on what the runs do, never on how long nothing moved: on a busy machine a caller may get
// no processor for a second and more. A run met the total alone when nothing else held any of it:
// no later try passes, whatever else runs. A run whose own time ends it while it waits tells how
// long it waited.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace lumarc::store {

// How the runner's process and its workers share the segment.
struct TotalSlot {
    std::atomic<int64_t> memory{0};
    std::atomic<int64_t> storage{0};
    // When its run began (the steady clock's count; the oldest run is let through first), and
    // whether its worker is answering a request (kAnswering) and waits for a total (kWaiting).
    std::atomic<int64_t> since{0};
    std::atomic<int32_t> state{0};
    static constexpr int32_t kAnswering = 1, kWaiting = 2;
    // Its worker's process id, written by the runner's process when the worker started: the
    // others look at that process's state (stopped, gone) in /proc.
    std::atomic<int32_t> pid{0};
    // The thread of the runner's process that last waited for this worker's answer (`caller`),
    // and the one waiting for it now (`awaitedBy`, 0: none); Linux thread ids.
    std::atomic<int64_t> caller{0};
    std::atomic<int64_t> awaitedBy{0};
    // This run's waits for a total: what ended waits took (the steady clock's count), when the
    // wait under way began (0: none), and which total it waited for last (1 + Total; 0: none).
    std::atomic<int64_t> waited{0};
    std::atomic<int64_t> waitingSince{0};
    std::atomic<int32_t> waitedFor{0};
};

// The runner's side: the segment of this process (made on first use; a forked process makes its
// own, since its parent's workers are not its to count or to clear), slots given to workers.
class QueryTotals {
public:
    // The totals of this process.
    static QueryTotals &OfThisProcess();

    // Workers a program may run at once with shared totals: far more than its sessions keep (two
    // idle ones each, and one for each run under way).
    static constexpr int kSlots = 1024;

    // The segment's descriptor, for a worker to be handed (-1 when no segment could be made).
    int Descriptor() const { return descriptor_; }
    // A slot for a worker about to start (-1 when every slot is taken, or there is no segment:
    // a run with a total then starts no worker), then the worker it went to (its process id), or
    // given back unused when it did not start.
    int TakeSlot();
    void Started(int slot, int pid);
    void GiveBackUnused(int slot);
    // The worker `pid` of `slot` was collected: its slot is cleared now, whether or not the watch
    // could see it end.
    void Ended(int slot, int pid);
    // Clears the slots of workers whose processes have ended, and gives them out again. The
    // watching thread does it as each ends; this does it at once for those ended so far.
    void Sweep();

    // A thread of this process waits for the answer of the worker of `slot` (`awaiting`), or no
    // longer: a run that meets a total looks at which thread waits for which worker.
    void Awaiting(int slot, bool awaiting);
    // How the run of the worker of `slot` waited for a total, in the words of a run its time
    // ended (empty when it waited less than a second).
    std::string WaitedWords(int slot) const;

    // What the workers hold together now (tests).
    int64_t MemoryInUse() const;
    int64_t StorageInUse() const;

private:
    QueryTotals();
    bool Watch(int slot, int pidfd);
    void WatchEnds();
    void Clear(int slot);
    void Release(int slot);
    int descriptor_ = -1;
    TotalSlot *slots_ = nullptr;
    // The watch of the workers' ends: the epoll set of the slots' pidfds, what wakes its thread,
    // how many pidfds it holds, and whether its thread runs; all with the runner's lock.
    int watching_ = -1;
    int wake_ = -1;
    int watched_ = 0;
    bool watcher_ = false;
};

// This process's id, without a system call each time it is asked (renewed in a forked child).
pid_t ThisProcessId();

// The worker's side: counts against the totals from now on through `slot` of the segment at
// `descriptor` (which it keeps mapped and closes); what it uses already is taken from them when
// its caps are set (CapQueryProcess). False when the segment cannot be mapped.
bool ShareQueryTotals(int descriptor, int slot);

// Whether this worker's share of a total covers `inUse` bytes, what it uses of it counting the
// allocation or write about to be made; a share too small takes more, in steps, unless that
// would pass `total` (0: none), when it takes nothing and answers false. Without a shared
// segment, every use is covered.
enum class Total { Memory, Storage };
bool CoverInTotal(Total which, int64_t inUse, int64_t total);
// What it uses fell to `inUse`: gives back the steps it no longer needs.
void EaseInTotal(Total which, int64_t inUse);

// A run of this worker begins: a total it meets is waited for until `deadline` (the clock's zero:
// no time of its own), and it counts as old from now.
void BeginRunInTotals(std::chrono::steady_clock::time_point deadline);
// Whether this worker is answering a request now or waits for its runner's next.
void AnsweringInTotals(bool answering);
// No run of this worker is under way: every step it took goes back.
void LeaveTotals();
// Whether the last refusal of `which` in this run found no other worker holding any of it.
bool MetTotalAlone(Total which);
// Whether a wait for a total in this run was ended by the run's own time, and how the run waited,
// in the words of a run its time ended (empty when it waited less than a second).
bool TimeEndedWait();
std::string WaitedWords();

} // namespace lumarc::store
