// The runs of read queries over a user database: in the caller's process, or in a process of its
// own, the query worker (`lmqueryworker`, beside this library), which the caller ends at the run's
// time, kept between runs by a QueryProcesses. RunBounds.h decides which road a run takes and what
// bounds it; the query folder's README says why.
#pragma once

#include "lumarc/store/QueryFailure.h"
#include "lumarc/store/RunBounds.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace lumarc::store {

// A value bound to a parameter of a query (?1, ?2 ... in order).
struct QueryValue {
    bool isNumber = false;
    int64_t number = 0;
    std::wstring text;
};

// A cell of a row as the caller gets it: its text as SQLite gives it, well-formed UTF-8 (an
// ill-formed byte of a blob read as text made U+FFFD, as wide text makes it). A row goes from
// SQLite to the caller's one cell without being made wide: only the cell a caller asks for as
// wide text is made so, where it is asked for.
struct RowCell {
    bool null = true;
    std::string text;
};

// A statement that gives a run's rows in the run's order, cheaper to read through from a row on.
// A sorted query made from a definition reads its side tables' values after its sort, a lookup
// for each row read: for a few screens that costs far less than carrying every value through
// the sort, and for every row of a large store far more, the lookups going wherever the sort
// keys take them. A run in this process that is read past `after` rows reads the rest from `sql`,
// stepped over those rows on the same read transaction (the same snapshot), once its row there is
// the run's own, cell for cell; otherwise it goes on with its own statement.
struct LaterRows {
    std::string sql; // empty: none
    int64_t after = 0;
};

// One run: its columns, its rows one at a time, and probes of the same snapshot. Every member
// may throw QueryFailure; a run that threw is over.
class QueryRun {
public:
    virtual ~QueryRun();
    virtual int ColumnCount() const = 0;
    virtual std::string ColumnName(int column) const = 0;
    // The bytes of the run's SQL that SQLite compiled as its statement (of SQL holding several
    // statements, the first): the caller finds the statement in the text it gave, which may be
    // megabytes, rather than in a copy of it.
    virtual size_t StatementLength() const = 0;
    // The next row, or false at the end or where the run was cut (Cut).
    virtual bool Next(std::vector<RowCell> &row) = 0;
    // Whether the rows ended at the budget's byte limit rather than at the result's end.
    virtual bool Cut() const = 0;
    // Whether `sql` gives a row, asked on the run's connection under the run's budget, so while
    // the run is part-way through its rows the answer comes from the same snapshot.
    virtual bool HasRow(std::string_view sql, const std::vector<QueryValue> &values) = 0;
};

class LocalQueries;
class QueryWorker;

// Query workers kept between runs, for the runners of one owner (a session's result sets): a run
// takes one that serves its file and kind, whichever thread of the process started it, or starts
// one, and gives it back when it ends, still running and with its connection and last statement.
// So the runs of many result sets cost one process start, and a result set run again with the same
// SQL only binds new values. A worker ended at a run's time, or that ended by itself, is not kept;
// at most two are kept idle. A worker lives until it is ended here or its runner's process ends
// (lmqueryworker watches that process). Ending the QueryProcesses ends the workers it keeps. A
// worker answers only the process that started it: in a process forked from it (without exec),
// the runs it inherited fail when read, and ending them or the QueryProcesses leaves the workers
// to the parent.
class QueryProcesses {
public:
    QueryProcesses();
    ~QueryProcesses();
    QueryProcesses(const QueryProcesses &) = delete;
    QueryProcesses &operator=(const QueryProcesses &) = delete;

    // For the runner and its runs: a worker for a run of SQL `handWritten` or not on `database`
    // (one kept, else a new one, started under `bounds`, which count its opening against the
    // totals too; with a total in force, none starts once every slot of the totals is taken),
    // and the worker given back when the run ends.
    std::unique_ptr<QueryWorker> Take(const std::filesystem::path &database, bool handWritten,
                                      const RunBounds &bounds);
    void GiveBack(std::unique_ptr<QueryWorker> worker);

    // The owner's session was logged off: ends every worker, idle or in a run (whose run then
    // fails, saying so, from any thread), collects each (no process left to be waited for, no
    // descriptor of it left open, whether or not its run is read again), and starts none from
    // now on.
    void LogOff();

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<QueryWorker>> kept_;
    std::vector<QueryWorker *> lent_; // taken by runs and not yet given back
    bool loggedOff_ = false;
};

// The runs of one kind on one database file; it keeps the connection and the last statement of
// its runs in this process from one run to the next, as the workers do theirs. One run at a
// time: a run ends before the next one starts.
class QueryRunner {
public:
    // `handWritten`: SQL a person wrote (a definition's declared SQL), run under the read-only
    // authorizer. `processes`: where the runner takes its workers from (by default a QueryProcesses
    // of its own).
    QueryRunner(const std::filesystem::path &database, bool handWritten,
                std::shared_ptr<QueryProcesses> processes = nullptr);
    ~QueryRunner();
    QueryRunner(const QueryRunner &) = delete;
    QueryRunner &operator=(const QueryRunner &) = delete;

    bool Serves(const std::filesystem::path &database, bool handWritten) const;
    // Starts a run of `sql` under the bounds of a run started now (RunBoundsInForce); the road
    // decides where it runs (RunRoad::InQueryProcess).
    std::unique_ptr<QueryRun> Start(const std::string &sql, const std::vector<QueryValue> &values,
                                    const LaterRows &later = {});

private:
    std::filesystem::path database_;
    bool handWritten_;
    std::shared_ptr<QueryProcesses> processes_;
    std::unique_ptr<LocalQueries> local_;
};

// The query worker's side: answers the requests of the runner that started it on `channel` until
// the runner tells it to quit, or until no process holds the runner's end any more. (A process
// forked from the runner's holds a copy of that end, so the runner does not end it by closing its
// own; the program lmqueryworker also ends when the runner's process ends, and a logoff kills it.)
// Its exit status.
int ServeQueries(int channel);

} // namespace lumarc::store
