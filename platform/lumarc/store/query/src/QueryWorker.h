// The query worker seen from the runner that started it: the process, the channel to it, and the
// wait for each of its answers, which the run's time bounds.
#pragma once

#include "lumarc/store/QueryRun.h"

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumarc::store {

class QueryWorker {
public:
    // Starts a worker for runs of one kind on `database`, waiting for its opening no longer than
    // the run's time (`bounds`: a mail's deadline, else its seconds from now), after which the
    // worker is ended and the run stops at its time. Throws QueryFailure when it cannot start or
    // open the file.
    QueryWorker(const std::filesystem::path &database, bool handWritten, const RunBounds &bounds);
    // Tells the worker to quit (unless Quit did), on which it ends; one that does not within 5 s
    // of being told is ended.
    ~QueryWorker();
    QueryWorker(const QueryWorker &) = delete;
    QueryWorker &operator=(const QueryWorker &) = delete;

    // False once the worker was ended (at a run's time, or on a broken channel), or once it
    // ended by itself (killed, or out of memory) between runs, which the channel does not tell
    // until the next run would fail on it; and false in a process forked from its runner's.
    bool Alive() const;
    // Whether the worker serves runs of this kind on this file for this process, whichever of its
    // threads asks (a forked process has none of its own).
    bool Serves(const std::filesystem::path &database, bool handWritten) const;
    // Tells an idle worker to quit without waiting for it, so that several are ended together:
    // each is told before any is waited for.
    void Quit();
    // Ends the worker's process from any thread, while the thread of its run may be talking to
    // it: that run then fails, saying that its session was logged off. Kill only signals it, so
    // that several are signalled before any is waited for; Stop signals it unless Kill did, and
    // collects it and closes its descriptors here, or leaves that to the run's thread as its
    // conversation ends.
    void Kill();
    void Stop();

    // For the worker's runs: sends a request (a message and its last text, MessageWriter::Last);
    // the next answer, waited for until `deadline` (the clock's zero: for as long as it takes).
    // Past the deadline the worker is ended and the run stops at the time limit `seconds`; a worker
    // that ended or answered nonsense fails the run. In a process forked from the runner's, both
    // fail the run and leave the worker to its runner.
    void Send(const std::string &message, std::string_view last = {});
    // Sends the opening request with `descriptor` (-1: none) riding on it.
    void SendOpening(const std::string &message, int descriptor);
    std::string Receive(std::chrono::steady_clock::time_point deadline, int64_t seconds);
    // Ends the worker at once.
    void End();
    // Ends the worker and fails the run with `detail`.
    [[noreturn]] void Broken(const std::string &detail);

private:
    class Talk;
    // The worker's connection to `listening`, its channel, waited for as its opening's answer is.
    int AcceptWorker(int listening, std::chrono::steady_clock::time_point deadline,
                     int64_t seconds);
    // One wait for `ready` within the deadline, shared by the connection's and the answers'.
    int PollUntil(pollfd &ready, std::chrono::steady_clock::time_point deadline, int64_t seconds,
                  bool tellWaited);
    [[noreturn]] void Ended();
    // The next whole answer read so far, if there is one.
    std::optional<std::string> TakeAnswer();
    void NotForked() const;
    // Ends the process, collects it and closes what this side holds of it; with `mutex_` held.
    void Collect();
    // What is left of the time a worker that ends by itself is given (0 when it was not told).
    unsigned int QuitTimeLeft() const;

    std::filesystem::path database_;
    bool handWritten_;
    int owner_; // the process that started it
    int channel_ = -1;
    void *process_ = nullptr; // the process's handle
    int pid_ = 0;
    // The process as Stop signals it: never another that took its number once it was collected.
    int pidfd_ = -1;
    int slot_ = -1; // its slot of the totals (QueryTotals.h)
    // Guards the process's end between a run's thread and Stop: while a thread talks to the
    // worker (`talking_`), Stop only kills the process and that thread collects it.
    mutable std::mutex mutex_;
    bool talking_ = false;
    std::atomic<bool> stopped_{false};
    // When the worker was told to quit (Quit), or answered that its opening failed, if it was.
    std::optional<std::chrono::steady_clock::time_point> told_;
    std::string received_; // read from the channel and not yet taken, from `taken_` on
    // Where the channel is read into: the worker's, not the stack's of the thread that asks. A
    // thread's stack pages are given back when it ends, and a thread pool's new thread would
    // take them anew (a page fault each) for every run it reads.
    static constexpr size_t kReadAtOnce = 64 * 1024;
    std::unique_ptr<char[]> readBuffer_;
    size_t taken_ = 0;
    // An answer longer than the read buffer (a row of megabytes) is read into a string of its own
    // size, the one place it is held, and goes whole to the run: `large_` holds its first
    // `largeRead_` bytes.
    std::string large_;
    size_t largeRead_ = 0;
};

} // namespace lumarc::store
