// A connection for queries: opened read-only on a user database, and, for SQL written by hand,
// with an authorizer that allows reading and nothing else (no writes, no ATTACH, no PRAGMA).
//
// Every query run is bounded, so that no query (a recursive one that never ends, a join that
// multiplies without end) holds its caller for ever: a QueryBudget counts the work of the run and
// the time spent stepping it, and interrupts the statement at either limit. A unit of work is a
// thousand SQLite virtual-machine instructions or one row handed to the caller: rows that cost
// SQLite next to nothing still cost their reader (a mail answer, an export page), so an endless
// stream of cheap rows ends too. The limits come from $LUMARC_QUERY_LIMITS
// ("work=N,seconds=S,mail=M,answer=B,storage=T,memory=R", 0 = no limit), over defaults of
// 5,000,000 units (five billion instructions or five million rows), 120 seconds, 15 seconds for
// the queries a mail asks for, 4 MiB for what they hand out, 1 GiB of temporary files and 512 MiB
// of SQLite's memory: those a mail asks for (run while a MailQueryScope lives on the thread) have
// that time of their own, counted from the start of the mail's request, so that one mail holds the
// mail handler, and the mails after it, for no longer; and their rows are read only until B bytes
// were handed out (the text as UTF-8 and kCellBytes for every cell), no value longer than that is
// read or made at all, and the result is cut there, so that no mail makes its handler hold more
// than its answer. Hand-written SQL on every road, and every run a mail asks for, go to a process
// of their own (QueryRun.h), which is ended at the run's time (a single row may be made of any
// number of calls, none of which SQLite interrupts) and where SQLite may keep at most T bytes in
// temporary files and take at most R bytes of memory for the run: a query one person wrote and
// saved for everyone can fill neither the disk nor the machine's memory. A mail's run keeps less:
// four times B in temporary files, and four times B and room for its caches in memory.
#pragma once

#include "lumarc/store/Sqlite.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace lumarc::store {

std::unique_ptr<Connection> OpenReadingConnection(const std::filesystem::path &path,
                                                  bool onlyReading);
// Whether SQLite keeps the temporary tables of the statements prepared next on `connection` (one
// of OpenReadingConnection, `onlyReading` as it was opened; no statement of it running) in memory,
// under the memory cap, or in files, under the storage cap (the default). The authorizer refuses
// PRAGMA to hand-written SQL; this is the system's own setting.
void KeepTemporaryTablesInMemory(Connection &connection, bool onlyReading, bool inMemory);

struct QueryLimits {
    int64_t work = 5'000'000;              // units (1000 instructions or one row); 0: none
    int64_t seconds = 120;                 // time spent stepping; 0: none
    int64_t mailSeconds = 15;              // the time of a mail's request; 0: none
    int64_t answerBytes = 4 * 1024 * 1024; // the size of a mail's answer; 0: none
    int64_t storage = int64_t{1} << 30;    // a run's temporary files, in its process; 0: none
    int64_t memory = int64_t{512} << 20;   // SQLite's memory for a run, in its process; 0: none
    // In force for a run: the bytes its rows may hand out (see kCellBytes), and the longest value
    // it may read or make; 0: none. A mail's request has answerBytes, every other run none.
    int64_t bytes = 0;
    // Set for a mail's request: `seconds` then counts from here, whatever the caller does
    // between steps (a mail handler writing its answer holds the next mail as much).
    std::chrono::steady_clock::time_point since{};

    // When a mail's request must be finished: `since` plus `seconds`; the clock's zero when the
    // run is no mail's or has no time limit.
    std::chrono::steady_clock::time_point Deadline() const;
};

// What a cell costs a run's byte limit beyond its text, whether it holds a value, an empty one or
// none: a row of empty cells is no free row, for the answer writes a separator or a table cell
// for each, and the run holds each.
inline constexpr int64_t kCellBytes = 16;

// The limits in force now on this thread (read at each call, so a host or test may change them
// at any time); inside a MailQueryScope, `seconds` is the mail's time, counted from the scope's
// start, and `bytes` the size of the mail's answer.
QueryLimits QueryLimitsInForce();

// While one lives on a thread, the queries run there are asked for by a mail (the mail handler
// holds one around each request it answers): together they have the mail's time, counted from
// the outermost scope's start, and each its answer's size. Scopes nest.
class MailQueryScope {
public:
    MailQueryScope();
    ~MailQueryScope();
    // Whether a run of the request (on this thread, since the outermost scope began) was cut at
    // the answer's size, or something built from its rows stopped there (NoteResultCut): the
    // answer then ended early and must say so.
    bool ResultCut() const;
    // Whether one lives on this thread now.
    static bool Active();
    MailQueryScope(const MailQueryScope &) = delete;
    MailQueryScope &operator=(const MailQueryScope &) = delete;
};

// Tells the mail's request on this thread, if one is being answered, that what was built for it
// (a report page, a chart picture) stopped at the answer's size.
void NoteResultCut();

// What SQLite of a run's process may take for the run: `memory`, and for a run with a byte limit
// (a mail's) no more than a few times its answer's size and room for its caches; 0: none.
int64_t QueryMemoryAllowance(const QueryLimits &limits);
// What a run's process may keep in temporary files (sorts, materialized results, the tables of
// DISTINCT and GROUP BY): `storage`, and for a run with a byte limit no more than four times its
// answer's size; 0: none.
int64_t QueryStorageAllowance(const QueryLimits &limits);

// For a query process, which runs nothing but the runs its runner asks for: SQLite may hold at
// most `allowance` more than it holds now, over every connection of the process (the cap is the
// process's), so that no row, however many values it is made of, takes more; a step that would
// take more fails (QueryBudget::MemoryFull), or, for a run with a byte limit, is cut as a value
// longer than the bound is (QueryBudget::Oversized); and SQLite gets no more memory until the cap
// is set anew. 0 lifts the cap.
void CapQueryMemory(int64_t allowance);
// Called first in such a process, before SQLite starts there: SQLite's memory is then counted by
// the store, which is what lets a run that met the cap end at once.
void CountQueryMemory();

// For such a process: the temporary files SQLite writes there may hold together at most
// `allowance` more than they hold now; a write past it fails as on a full disk, and the run stops
// at that limit (QueryBudget::StorageFull). 0 lifts the cap.
void CapQueryStorage(int64_t allowance);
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
    // life of the budget, so a longer value is neither read nor made (see Oversized).
    QueryBudget(Connection &connection, QueryLimits limits);
    ~QueryBudget();
    QueryBudget(const QueryBudget &) = delete;
    QueryBudget &operator=(const QueryBudget &) = delete;

    // Charges a row of `bytes` (its text as UTF-8 and kCellBytes a cell) handed to the caller; a
    // run past its work limit stops at its next step. False when the row would take the run past
    // its byte limit: the row is not to be handed out, and the run is cut there (Reached::Size).
    bool CountRow(int64_t bytes);
    // After a step failed: true when it failed on a value longer than the byte limit, or on
    // SQLite's memory cap (CapQueryMemory), which cuts a run with a byte limit there
    // (Reached::Size) instead of failing it.
    bool Oversized();
    // After a step failed: true when a temporary file of the run's process met the cap of
    // CapQueryStorage, which stops the run at that limit.
    bool StorageFull() const;
    // After a step failed: true when SQLite of the run's process met the cap of CapQueryMemory,
    // which stops a run that has no answer to be cut at that limit.
    bool MemoryFull() const;
    // Which limit interrupted the run, if one did.
    Reached WhatWasReached() const { return reached_; }
    const QueryLimits &Limits() const { return limits_; }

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
    void CutAtSize();

    Connection &connection_;
    QueryLimits limits_;
    int64_t work_ = 0;
    int64_t bytes_ = 0;
    int savedLength_ = -1; // SQLite's value length limit before the budget lowered it
    std::chrono::steady_clock::duration spent_{};
    std::chrono::steady_clock::time_point steppingSince_{};
    bool stepping_ = false;
    Reached reached_ = Reached::None;
};

} // namespace lumarc::store
