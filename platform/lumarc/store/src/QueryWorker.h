// The query worker seen from the runner that started it: the process, the channel to it, and the
// wait for each of its answers, which the time of a mail's request bounds.
#pragma once

#include "lumarc/store/QueryRun.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace lumarc::store {

class QueryWorker {
public:
    // Starts a worker for runs of one kind on `database`, waiting for it no longer than `limits`
    // leave of the mail's time. Throws QueryFailure when it cannot start or open the file.
    QueryWorker(const std::filesystem::path &database, bool declared, const QueryLimits &limits);
    // Closes the channel, on which the worker ends; one that does not is ended.
    ~QueryWorker();
    QueryWorker(const QueryWorker &) = delete;
    QueryWorker &operator=(const QueryWorker &) = delete;

    // False once the worker was ended (at a mail's time, or on a broken channel), or once it
    // ended by itself (killed, or out of memory) between runs, which the channel does not tell
    // until the next run would fail on it.
    bool Alive() const;
    std::unique_ptr<QueryRun> Start(const std::string &sql, const std::vector<QueryValue> &values,
                                    const QueryLimits &limits);

    // For the worker's runs: sends a request; the next answer, waited for until `deadline` (the
    // clock's zero: for as long as it takes). Past the deadline the worker is ended and the run
    // stops at the time limit `seconds`; a worker that ended or answered nonsense fails the run.
    void Send(const std::string &message);
    std::string Receive(std::chrono::steady_clock::time_point deadline, int64_t seconds);
    // Ends the worker at once.
    void End();
    // Ends the worker and fails the run with `detail`.
    [[noreturn]] void Broken(const std::string &detail);

private:
    int channel_ = -1;
    void *process_ = nullptr; // the process's handle
    int pid_ = 0;
    std::string received_; // read from the channel and not yet taken, from `taken_` on
    size_t taken_ = 0;
};

} // namespace lumarc::store
