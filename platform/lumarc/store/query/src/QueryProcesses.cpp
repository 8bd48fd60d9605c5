// The query workers kept between runs for the runners of one owner (QueryProcesses): taken by
// a run, given back as it ends, and ended together.
#include "QueryWorker.h"

#include "lumarc/store/QueryRun.h"
#include "lumarc/store/RunBounds.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace lumarc::store {
namespace {

// Workers kept idle by a QueryProcesses: enough for a run and a query run for each of its rows
// (an export's sub-queries), or two result sets read in turns.
constexpr size_t kKeptIdle = 2;

} // namespace

QueryProcesses::QueryProcesses() = default;

namespace {

// Ends idle workers together: each is told to quit before any is waited for, so that ending
// several takes about as long as the slowest, not the sum of them.
void EndTogether(std::vector<std::unique_ptr<QueryWorker>> &workers) {
    for (const std::unique_ptr<QueryWorker> &worker : workers)
        worker->Quit();
    workers.clear();
}

} // namespace

QueryProcesses::~QueryProcesses() { EndTogether(kept_); }

std::unique_ptr<QueryWorker> QueryProcesses::Take(const std::filesystem::path &database,
                                                  bool handWritten, const RunBounds &bounds) {
    // Ended outside the lock: a worker ends in its own time.
    std::vector<std::unique_ptr<QueryWorker>> ended;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (loggedOff_)
            throw QueryFailure(QueryFailure::Kind::Failed, 0, "its session was logged off");
        std::unique_ptr<QueryWorker> found;
        for (size_t i = kept_.size(); i-- > 0;) {
            // One that ended since its last run (killed, or out of memory) is not kept, whatever
            // it served.
            if (!kept_[i]->Alive()) {
                ended.push_back(std::move(kept_[i]));
                kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(i));
            } else if (!found && kept_[i]->Serves(database, handWritten)) {
                found = std::move(kept_[i]);
                kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        if (found) {
            lent_.push_back(found.get());
            return found;
        }
    }
    auto started = std::make_unique<QueryWorker>(database, handWritten, bounds);
    std::lock_guard<std::mutex> lock(mutex_);
    if (loggedOff_) {
        ended.push_back(std::move(started));
        throw QueryFailure(QueryFailure::Kind::Failed, 0, "its session was logged off");
    }
    lent_.push_back(started.get());
    return started;
}

void QueryProcesses::GiveBack(std::unique_ptr<QueryWorker> worker) {
    if (!worker)
        return;
    std::unique_ptr<QueryWorker> oldest;
    std::lock_guard<std::mutex> lock(mutex_);
    lent_.erase(std::remove(lent_.begin(), lent_.end(), worker.get()), lent_.end());
    if (loggedOff_ || !worker->Alive())
        return;
    kept_.push_back(std::move(worker));
    if (kept_.size() > kKeptIdle) {
        oldest = std::move(kept_.front());
        kept_.erase(kept_.begin());
    }
}

void QueryProcesses::LogOff() {
    std::vector<std::unique_ptr<QueryWorker>> kept;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        loggedOff_ = true;
        kept.swap(kept_);
        // The idle ones are told first, and end while the lent ones are killed, every one before
        // the first is collected: the logoff waits for the slowest to end, not for each in turn.
        for (const std::unique_ptr<QueryWorker> &worker : kept)
            worker->Quit();
        for (QueryWorker *worker : lent_)
            worker->Kill();
        for (QueryWorker *worker : lent_)
            worker->Stop();
    }
    EndTogether(kept);
}

} // namespace lumarc::store
