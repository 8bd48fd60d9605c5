// The runs of read queries over a user database, under the budget of ReadingConnection.h.
//
// A run asked for by a mail (while a MailQueryScope lives on the thread) goes to a process of its
// own, the query worker (`lmqueryworker`, beside this library), which the runner starts for it and
// keeps for its later runs. SQLite interrupts a statement only between the steps of its program,
// and a single row may be made of any number of calls (a slow function, thousands of columns each
// holding a large value): only a process can be ended at once, wherever it is. So the caller waits
// for each of the worker's answers no longer than the mail's time allows, ends the worker there
// and stops the run at the time limit; and only the worker's memory grows with what SQLite makes
// of a row, which is capped there (CapQueryMemory). Every other run stays in the caller's process.
#pragma once

#include "lumarc/store/ReadingConnection.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumarc::store {

// A value bound to a parameter of a query (?1, ?2 ... in order).
struct QueryValue {
    bool isNumber = false;
    int64_t number = 0;
    std::wstring text;
};

// A cell of a row as the caller gets it.
struct RowCell {
    bool null = true;
    std::wstring text;
};

// Why a run ended before its end: a limit of its budget stopped it (Work or Time; `limit` is the
// limit's value), or it failed (what() holds SQLite's or the system's words).
class QueryFailure : public std::runtime_error {
public:
    enum class Kind { Failed, Work, Time };
    QueryFailure(Kind kind, int64_t limit, const std::string &detail);
    Kind kind;
    int64_t limit;
};

// One run: its columns, its rows one at a time, and probes of the same snapshot. Every member
// may throw QueryFailure; a run that threw is over.
class QueryRun {
public:
    virtual ~QueryRun();
    virtual int ColumnCount() const = 0;
    virtual std::string ColumnName(int column) const = 0;
    // The statement's SQL as SQLite compiled it (of SQL holding several statements, the first).
    virtual std::string StatementText() const = 0;
    // The next row, or false at the end or where the run was cut (Cut).
    virtual bool Next(std::vector<RowCell> &row) = 0;
    // Whether the rows ended at the budget's byte limit rather than at the result's end.
    virtual bool Cut() const = 0;
    // Whether `sql` gives a row, asked on the run's connection under the run's budget, so while
    // the run is part-way through its rows the answer comes from the same snapshot.
    virtual bool HasRow(const std::string &sql, const std::vector<QueryValue> &values) = 0;
};

class LocalQueries;
class QueryWorker;

// The runs of one kind on one database file; it keeps the connection and the last statement (or
// the worker that keeps them) from one run to the next, so a result set run again with the same
// SQL only binds new values. One run at a time: a run ends before the next one starts.
class QueryRunner {
public:
    // `declared`: hand-written SQL, run under the read-only authorizer.
    QueryRunner(const std::filesystem::path &database, bool declared);
    ~QueryRunner();
    QueryRunner(const QueryRunner &) = delete;
    QueryRunner &operator=(const QueryRunner &) = delete;

    bool Serves(const std::filesystem::path &database, bool declared) const;
    // Starts a run of `sql` under the limits in force now (QueryLimitsInForce).
    std::unique_ptr<QueryRun> Start(const std::string &sql, const std::vector<QueryValue> &values);

private:
    std::filesystem::path database_;
    bool declared_;
    std::unique_ptr<LocalQueries> local_;
    std::unique_ptr<QueryWorker> worker_;
};

// The query worker's side: answers the requests of the runner that started it on `channel` until
// the runner closes it. Its exit status.
int ServeQueries(int channel);

} // namespace lumarc::store
