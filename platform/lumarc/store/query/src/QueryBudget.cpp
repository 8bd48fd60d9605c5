// The budget of a query run (QueryBudget): its work and time, counted by SQLite's progress
// handler, its rows' bytes, and the caps of its process's memory and temporary files, set at the
// start of each run (CapQueryProcess), that it met.
#include "CappedMemory.h"
#include "CountedStorage.h"
#include "QueryTotals.h"

#include "lumarc/store/QueryFailure.h"
#include "lumarc/store/ReadingConnection.h"
#include "lumarc/store/RunBounds.h"
#include "lumarc/store/Sqlite.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdint>

namespace lumarc::store {
namespace {

// SQLite calls the progress handler once per this many virtual-machine instructions; a unit of
// work of the budget is one such call.
constexpr int kInstructionsPerCall = 1000;

// Whether CapQueryProcess capped this process's memory: a step that runs out of memory then met
// the cap.
bool memoryCapped = false;

} // namespace

void CapQueryProcess(const RunBounds &bounds) {
    // A total met is waited for within the run's own time, a mail's until its deadline.
    std::chrono::steady_clock::time_point deadline = bounds.Deadline();
    if (deadline == std::chrono::steady_clock::time_point{} && bounds.seconds > 0)
        deadline = std::chrono::steady_clock::now() + std::chrono::seconds(bounds.seconds);
    BeginRunInTotals(deadline);
    countedStorage.count.CapRun(bounds.storage, bounds.storageTotal);
    memoryCapped = bounds.memory > 0;
    if (countingMemory) {
        cappedMemory.count.CapRun(bounds.memory, bounds.memoryTotal);
        return;
    }
    sqlite3_hard_heap_limit64(bounds.memory > 0 ? sqlite3_memory_used() + bounds.memory : 0);
}

QueryBudget::Cap TotalMet() {
    if (countingStorage && countedStorage.count.totalMet.load())
        return QueryBudget::Cap::StorageTotal;
    if (countingMemory && cappedMemory.count.totalMet.load())
        return QueryBudget::Cap::MemoryTotal;
    return QueryBudget::Cap::None;
}

QueryFailure TimeMet(const RunBounds &bounds) {
    return QueryFailure(QueryFailure::Kind::Time, bounds.seconds, WaitedWords());
}

QueryFailure CapFailure(QueryBudget::Cap cap, const RunBounds &bounds) {
    if ((cap == QueryBudget::Cap::StorageTotal || cap == QueryBudget::Cap::MemoryTotal) &&
        TimeEndedWait())
        return TimeMet(bounds);
    switch (cap) {
    case QueryBudget::Cap::Storage:
        return BoundMet(QueryFailure::Kind::Storage, bounds);
    case QueryBudget::Cap::StorageTotal:
        return BoundMet(QueryFailure::Kind::StorageTotal, bounds, MetTotalAlone(Total::Storage));
    case QueryBudget::Cap::MemoryTotal:
        return BoundMet(QueryFailure::Kind::MemoryTotal, bounds, MetTotalAlone(Total::Memory));
    case QueryBudget::Cap::Memory:
        return BoundMet(QueryFailure::Kind::Memory, bounds);
    case QueryBudget::Cap::None:
        break;
    }
    return QueryFailure(QueryFailure::Kind::Failed, 0, "no cap was met");
}

QueryBudget::QueryBudget(Connection &connection, const RunBounds &bounds)
    : connection_(connection), bounds_(bounds) {
    sqlite3_progress_handler(connection_.Handle(), kInstructionsPerCall, OnProgress, this);
}

QueryBudget::~QueryBudget() { sqlite3_progress_handler(connection_.Handle(), 0, nullptr, nullptr); }

bool QueryBudget::CountRow(int64_t bytes) {
    ++work_;
    if (bounds_.bytes > 0 && bytes_ + bytes > bounds_.bytes) {
        CutAtSize();
        return false;
    }
    bytes_ += bytes;
    return true;
}

QueryBudget::Cap QueryBudget::CapMet() const {
    if (countingStorage && countedStorage.count.totalMet.load())
        return Cap::StorageTotal;
    if (countingStorage && countedStorage.count.cap.load() > 0 && countedStorage.count.met.load())
        return Cap::Storage;
    if (countingMemory && cappedMemory.count.totalMet.load())
        return Cap::MemoryTotal;
    if (!memoryCapped)
        return Cap::None;
    // The store's own count knows whether an allocation was refused; SQLite's heap limit only
    // that the step ran out of memory.
    if (countingMemory)
        return cappedMemory.count.met.load() ? Cap::Memory : Cap::None;
    return sqlite3_errcode(connection_.Handle()) == SQLITE_NOMEM ? Cap::Memory : Cap::None;
}

void QueryBudget::CutAtSize() {
    reached_ = Reached::Size;
    NoteResultCut();
}

int QueryBudget::OnProgress(void *self) {
    auto *budget = static_cast<QueryBudget *>(self);
    if (budget->reached_ != Reached::None)
        return 1;
    ++budget->work_;
    if (budget->bounds_.work > 0 && budget->work_ > budget->bounds_.work) {
        budget->reached_ = Reached::Work;
        return 1;
    }
    const auto now = std::chrono::steady_clock::now();
    if (budget->bounds_.seconds > 0 &&
        budget->bounds_.since != std::chrono::steady_clock::time_point{}) {
        if (now - budget->bounds_.since > std::chrono::seconds(budget->bounds_.seconds)) {
            budget->reached_ = Reached::Time;
            return 1;
        }
    } else if (budget->bounds_.seconds > 0 && budget->stepping_) {
        auto spent = budget->spent_ + (now - budget->steppingSince_);
        if (spent > std::chrono::seconds(budget->bounds_.seconds)) {
            budget->reached_ = Reached::Time;
            return 1;
        }
    }
    return 0;
}

QueryBudget::Stepping::Stepping(QueryBudget &budget) : budget_(budget) {
    budget_.stepping_ = true;
    budget_.steppingSince_ = std::chrono::steady_clock::now();
}

QueryBudget::Stepping::~Stepping() {
    budget_.spent_ += std::chrono::steady_clock::now() - budget_.steppingSince_;
    budget_.stepping_ = false;
}

} // namespace lumarc::store
