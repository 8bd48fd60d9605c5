// The rows of one run of a query, over the store's query runs (lumarc/store/QueryRun.h): stepped
// one row at a time, so that nothing is read before it is asked for. The run is bounded by the
// store's query budget; a run that reaches a limit stops with kQueryStopped, except at the byte
// limit of a mail's request: its rows then end early and the run is cut (Cut), for the caller to
// tell. A mail's runs go to the store's query worker, which is ended at the mail's time.
//
// The connection and the statement belong to a QueryReader that outlives the runs: a result set
// run again with the same SQL (a sub-query per exported record, a grid refreshed) binds its new
// values to the statement already prepared, instead of opening the file, reading its schema and
// preparing the statement once more per run. Hand-written SQL, and every query of a mail, runs in
// a query process that the session keeps for its result sets.
#pragma once

#include "QuerySql.h"

#include "lumarc/store/QueryFailure.h"
#include "lumarc/store/QueryRun.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class AdSession;

namespace lumarc::query {

using Cell = store::RowCell;

// A failure of SQLite (or of the store under it) as the query's failure, kQueryFailed; a bound
// that stopped the run (a store::QueryFailure of a bound's kind) as kQueryStopped, naming it.
[[noreturn]] void FailWith(const std::exception &failure);

// The spill's bound met (a store::QueryFailure of kind Storage from the result set's spill) as
// kQueryStopped, naming the bound as the rows the result set keeps: the query's own temporary
// files are bounded apart, and a person told they were met would look for the wrong cause.
[[noreturn]] void FailKeepingRows(const store::QueryFailure &failure);

// The query processes of a session's result sets (QueryRun.h), kept with the session.
std::shared_ptr<store::QueryProcesses> QueryProcessesOf(AdSession &session);

class QueryReader {
public:
    // `handWritten`: SQL a person wrote (a definition's declared SQL), run under the read-only
    // authorizer. `processes`: those the runs that go to a query process take theirs from.
    QueryReader(const std::filesystem::path &database, bool handWritten,
                std::shared_ptr<store::QueryProcesses> processes);
    ~QueryReader();
    QueryReader(const QueryReader &) = delete;
    QueryReader &operator=(const QueryReader &) = delete;

    // Whether runs of this kind on this file can use the reader.
    bool Serves(const std::filesystem::path &database, bool handWritten) const;
    store::QueryRunner &Runner() { return runner_; }

private:
    store::QueryRunner runner_;
};

class RowCursor {
public:
    // Only one cursor of a reader runs at a time: the reader's statement is the cursor's.
    RowCursor(QueryReader &reader, const Sql &sql);
    ~RowCursor();
    RowCursor(const RowCursor &) = delete;
    RowCursor &operator=(const RowCursor &) = delete;

    int ColumnCount() const;
    std::string ColumnName(int column) const;
    // The bytes of the run's SQL that SQLite compiled as its statement (QueryRun).
    size_t StatementLength() const;
    // The next row, or false at the end (the statement is then finished) or where the run was
    // cut.
    bool Next(std::vector<Cell> &row);
    // Whether the rows ended at the budget's byte limit rather than at the result's end.
    bool Cut() const;
    // Whether `probe` (a statement of the same run, see Sql::ProbeAfter) gives a row: asked on
    // the reader's connection under this run's budget, so while this cursor is part-way through
    // its rows the answer comes from the same snapshot.
    bool HasRow(const Sql &probe);

private:
    std::unique_ptr<store::QueryRun> run_;
};

} // namespace lumarc::query
