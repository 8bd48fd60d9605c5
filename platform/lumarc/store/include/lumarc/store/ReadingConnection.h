// A connection for queries: opened read-only on a user database, and, for SQL written by hand,
// with an authorizer that allows reading and nothing else (no writes, no ATTACH, no PRAGMA); and
// the parts that hold a run to its bounds (RunBounds.h says what they are and where they come
// from): the budget of work and time on the run's connection, and the caps of SQLite's memory and
// temporary files in the query process.
#pragma once

#include "lumarc/store/RunBounds.h"
#include "lumarc/store/Sqlite.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace lumarc::store {

std::unique_ptr<Connection> OpenReadingConnection(const std::filesystem::path &path,
                                                  bool handWritten);
// Whether SQLite keeps the temporary tables of the statements prepared next on `connection` (one
// of OpenReadingConnection, `handWritten` as it was opened; no statement of it running) in memory,
// under the memory cap, or in files, under the storage cap (the default). The authorizer refuses
// PRAGMA to hand-written SQL; this is the system's own setting.
void KeepTemporaryTablesInMemory(Connection &connection, bool handWritten, bool inMemory);

// For a query process, which runs nothing but the runs its runner asks for, at the start of each
// run: SQLite may hold at most `bounds.memory` more than it holds now and keep at most
// `bounds.storage` more in temporary files (the caps are the process's, over every connection),
// and what the process holds counts against the totals of all the program's query processes
// (`bounds.memoryTotal`, `bounds.storageTotal`, ShareQueryTotals). A step that would take more
// fails (QueryBudget::CapMet), or, for a run with a byte limit that met its own memory cap, is cut
// as a value longer than the bound is (QueryBudget::FailedOnSize); and SQLite gets no more of
// what ran out until the caps are set anew. 0 lifts a cap.
void CapQueryProcess(const RunBounds &bounds);
// Called first in such a process, before SQLite starts there: SQLite's memory is then counted by
// the store, which is what lets a run that met the cap end at once.
void CountQueryMemory();

// Called first in such a process, before it opens a database: SQLite's temporary files are then
// counted by the store.
void CountQueryStorage();

// The budget of one query run on a connection: installs SQLite's progress handler for its
// lifetime. Work counts across every step of the run; time counts only inside `Stepping`
// scopes, so a grid that waits for a person between fetches is not charged for the wait.
class QueryBudget {
public:
    enum class Reached { None, Work, Time, Size };

    // With a byte limit, SQLite's own limit on the length of a value is lowered to it for the
    // life of the budget, so a longer value is neither read nor made (see FailedOnSize).
    QueryBudget(Connection &connection, const RunBounds &bounds);
    ~QueryBudget();
    QueryBudget(const QueryBudget &) = delete;
    QueryBudget &operator=(const QueryBudget &) = delete;

    // Charges a row of `bytes` (its text as UTF-8 and kCellBytes a cell) handed to the caller; a
    // run past its work limit stops at its next step. False when the row would take the run past
    // its byte limit: the row is not to be handed out, and the run is cut there (Reached::Size).
    bool CountRow(int64_t bytes);
    // After a step failed: whether it failed on a value longer than the byte limit, or on
    // the run's own memory cap (CapQueryProcess), either of which cuts a run with a byte limit
    // there (CutAtSize) instead of failing it.
    bool FailedOnSize() const;
    // Ends the run's rows at its byte limit: the run is cut (Reached::Size), and the mail's
    // request is told.
    void CutAtSize();
    // After a step failed: which cap of the run's process it met (CapQueryProcess), if one. A
    // cap of temporary files, or a total, stops the run at that limit; so does the run's own
    // memory cap when it has no answer to be cut.
    enum class Cap { None, Memory, Storage, MemoryTotal, StorageTotal };
    Cap CapMet() const;
    // Which limit interrupted the run, if one did.
    Reached WhatWasReached() const { return reached_; }
    const RunBounds &Bounds() const { return bounds_; }

    class Stepping {
    public:
        explicit Stepping(QueryBudget &budget);
        ~Stepping();
        Stepping(const Stepping &) = delete;
        Stepping &operator=(const Stepping &) = delete;

    private:
        QueryBudget &budget_;
    };

private:
    static int OnProgress(void *budget);

    Connection &connection_;
    RunBounds bounds_;
    int64_t work_ = 0;
    int64_t bytes_ = 0;
    int savedLength_ = -1; // SQLite's value length limit before the budget lowered it
    std::chrono::steady_clock::duration spent_{};
    std::chrono::steady_clock::time_point steppingSince_{};
    bool stepping_ = false;
    Reached reached_ = Reached::None;
};

// Which total of all the program's query processes this process met since its caps were last set
// (CapQueryProcess), if one: for what fails outside a run's steps, such as opening its file.
QueryBudget::Cap TotalMet();

} // namespace lumarc::store
