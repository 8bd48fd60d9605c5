// The process's one commit observer (see CommitObserver.h).
#include "lumarc/store/CommitObserver.h"

#include <mutex>
#include <utility>

namespace lumarc::store {
namespace {

std::mutex observerMutex;
CommitObserver &Observer() {
    static CommitObserver observer;
    return observer;
}
thread_local bool notifying = false;

} // namespace

void SetCommitObserver(CommitObserver observer) {
    std::lock_guard<std::mutex> lock(observerMutex);
    Observer() = std::move(observer);
}

void NotifyCommitObserver(Record &record) {
    if (notifying)
        return;
    CommitObserver observer;
    {
        std::lock_guard<std::mutex> lock(observerMutex);
        observer = Observer();
    }
    if (!observer)
        return;
    notifying = true;
    try {
        observer(record);
    } catch (...) {
        // The record is written; a failing notification cannot change that.
    }
    notifying = false;
}

} // namespace lumarc::store
