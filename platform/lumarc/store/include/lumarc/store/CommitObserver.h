// The commit observer: a host's notification hook (such as the e-mail rules) runs after a
// record's action is written, while the record still holds its action, its values before the
// action and the fields the action changed. One observer per process.
#pragma once

#include <functional>

namespace lumarc::store {

class Record;

using CommitObserver = std::function<void(Record &)>;

// Replaces the observer (an empty one removes it). Not to be called while a commit runs.
void SetCommitObserver(CommitObserver observer);

// Called by the record's commit once the write transaction has committed. What the observer
// throws is dropped: the record is written whatever a notification does. A commit made by the
// observer itself notifies nobody, so a hook cannot recurse.
void NotifyCommitObserver(Record &record);

} // namespace lumarc::store
