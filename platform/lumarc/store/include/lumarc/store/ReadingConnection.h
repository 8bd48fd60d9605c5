// A connection for queries: opened read-only on a user database, and, for SQL written by hand,
// with an authorizer that allows reading and nothing else (no writes, no ATTACH, no PRAGMA).
//
// Every query run is bounded, so that no query (a recursive one that never ends, a join that
// multiplies without end) holds its caller for ever: a QueryBudget counts the work of the run and
// the time spent stepping it, and interrupts the statement at either limit. A unit of work is a
// thousand SQLite virtual-machine instructions or one row handed to the caller: rows that cost
// SQLite next to nothing still cost their reader (a mail answer, an export page), so an endless
// stream of cheap rows ends too. The limits come from $LUMARC_QUERY_LIMITS
// ("work=N,seconds=S,mail=M", 0 = no limit), over defaults of 5,000,000 units (five billion
// instructions or five million rows), 120 seconds, and 15 seconds for the queries a mail asks for:
// those (run while a MailQueryScope lives on the thread) have that time of their own, counted
// from the start of the mail's request, so that one mail holds the mail handler, and the mails
// after it, for no longer.
#pragma once

#include "lumarc/store/Sqlite.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace lumarc::store {

std::unique_ptr<Connection> OpenReadingConnection(const std::filesystem::path &path,
                                                  bool onlyReading);

struct QueryLimits {
    int64_t work = 5'000'000; // units (1000 instructions or one row); 0: none
    int64_t seconds = 120;    // time spent stepping; 0: none
    int64_t mailSeconds = 15; // the time of a mail's request; 0: none
    // Set for a mail's request: `seconds` then counts from here, whatever the caller does
    // between steps (a mail handler writing its answer holds the next mail as much).
    std::chrono::steady_clock::time_point since{};
};

// The limits in force now on this thread (read at each call, so a host or test may change them
// at any time); inside a MailQueryScope, `seconds` is the mail's time, counted from the scope's
// start.
QueryLimits QueryLimitsInForce();

// While one lives on a thread, the queries run there are asked for by a mail (the mail handler
// holds one around each request it answers): together they have the mail's time, counted from
// the outermost scope's start. Scopes nest.
class MailQueryScope {
public:
    MailQueryScope();
    ~MailQueryScope();
    MailQueryScope(const MailQueryScope &) = delete;
    MailQueryScope &operator=(const MailQueryScope &) = delete;
};

// The budget of one query run on a connection: installs SQLite's progress handler for its
// lifetime. Work counts across every step of the run; time counts only inside `Stepping`
// scopes, so a grid that waits for a person between fetches is not charged for the wait.
class QueryBudget {
public:
    enum class Reached { None, Work, Time };

    QueryBudget(Connection &connection, QueryLimits limits);
    ~QueryBudget();
    QueryBudget(const QueryBudget &) = delete;
    QueryBudget &operator=(const QueryBudget &) = delete;

    // Charges a row handed to the caller; a run past its work limit stops at its next step.
    void CountRow() { ++work_; }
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

    Connection &connection_;
    QueryLimits limits_;
    int64_t work_ = 0;
    std::chrono::steady_clock::duration spent_{};
    std::chrono::steady_clock::time_point steppingSince_{};
    bool stepping_ = false;
    Reached reached_ = Reached::None;
};

} // namespace lumarc::store
