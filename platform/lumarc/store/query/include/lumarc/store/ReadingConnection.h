// A connection for queries: opened read-only on a user database, and, for SQL written by hand,
// with an authorizer that allows reading and nothing else (no writes, no ATTACH, no PRAGMA); and
// the parts that hold a run to its bounds (RunBounds.h says what they are and where they come
// from): the budget of work and time on the run's connection, and the caps of SQLite's memory and
// temporary files in the query process.
#pragma once

#include "lumarc/store/QueryFailure.h"
#include "lumarc/store/RunBounds.h"
#include "lumarc/store/Sqlite.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace lumarc::store {

std::unique_ptr<Connection> OpenReadingConnection(const std::filesystem::path &path,
                                                  bool handWritten);

// The aggregate every reading connection has for a record's history cell, called with an entry's
// history_id, action_timestamp, user_name, action_name, old_state and new_state: the text
// group_concat(line, char(10)) gives over the lines `history_id || char(9) || ... || new_state`
// read in the order of history_id, whatever order SQLite hands the entries over in; NULL where
// there is no line (a NULL part leaves its entry out, as `||` and group_concat do). A part keeps
// every byte, a NUL too (printf would end it there), and the text is made once, where joining
// with `||` in an ordered subquery made and copied each line several times.
inline constexpr char kHistoryLinesFunction[] = "lumarc_history_lines";
void AddHistoryLines(sqlite3 *db);
// For a query process, which runs nothing but the runs its runner asks for, at the start of each
// run: SQLite may hold at most `bounds.memory` more than it holds now and keep at most
// `bounds.storage` more in temporary files (the caps are the process's, over every connection),
// and what the process holds counts against the totals of all the program's query processes
// (`bounds.memoryTotal`, `bounds.storageTotal`, ShareQueryTotals). A step that would take more
// fails, and SQLite gets no more of what ran out until the caps are set anew (QueryBudget::CapMet
// tells which was met). Some of SQLite's functions answer memory they did not get with NULL and
// the statement goes on, so a run hands out no row, and no end, once a cap was met: the run stops
// there, naming it. 0 lifts a cap.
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

    // SQLite's own limits (the length of a value among them) are left as they are: a bound stops
    // a run or ends a full answer, and SQLite answers some functions past its length limit with
    // NULL, not a failure, which would change the value instead.
    QueryBudget(Connection &connection, const RunBounds &bounds);
    ~QueryBudget();
    QueryBudget(const QueryBudget &) = delete;
    QueryBudget &operator=(const QueryBudget &) = delete;

    // Charges a row of `bytes` (its text as UTF-8 and kCellBytes a cell) handed to the caller; a
    // run past its work limit stops at its next step. False when the row would take the run past
    // its byte limit: the row is not to be handed out, and the run is cut there (Reached::Size).
    bool CountRow(int64_t bytes);
    // Ends the run's rows at its byte limit: the run is cut (Reached::Size), and the mail's
    // request is told.
    void CutAtSize();
    // Which cap of the run's process it met since the run began (CapQueryProcess), if one: any
    // of them stops the run at that limit, a mail's too (its answer is not full).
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
    std::chrono::steady_clock::duration spent_{};
    std::chrono::steady_clock::time_point steppingSince_{};
    bool stepping_ = false;
    Reached reached_ = Reached::None;
};

// Which total of all the program's query processes this process met since its caps were last set
// (CapQueryProcess), if one: for what fails outside a run's steps, such as opening its file.
QueryBudget::Cap TotalMet();

// The failure of a run whose process met `cap` (not None) under `bounds`: the cap's kind, its
// value from the run's bounds (QueryFailure.h), and for a total met while no other run held any
// of it, the total's Alone kind. A total whose wait the run's own time ended is that time met.
QueryFailure CapFailure(QueryBudget::Cap cap, const RunBounds &bounds);
// The failure of a run its time stopped under `bounds`, telling how long it waited for a total.
QueryFailure TimeMet(const RunBounds &bounds);

} // namespace lumarc::store
