// Query runs in this process, and the runner that chooses where a run goes.
#include "lumarc/store/QueryRun.h"

#include "LocalRun.h"
#include "QueryWorker.h"

#include "lumarc/store/StoreError.h"
#include "lumarc/text.h"

#include <sqlite3.h>

#include <cctype>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>

namespace lumarc::store {
namespace {

void Bind(Statement &statement, const std::vector<QueryValue> &values) {
    for (size_t i = 0; i < values.size(); ++i) {
        const QueryValue &value = values[i];
        const int index = static_cast<int>(i + 1);
        if (value.isNumber)
            statement.Bind(index, value.number);
        else
            statement.Bind(index, value.text);
    }
}

// One step of a run's statement within its budget; a limit reached stops the run by name, except
// the byte limit, which ends its rows there (the run is then cut).
bool Step(QueryBudget &budget, Statement &statement) {
    try {
        QueryBudget::Stepping stepping(budget);
        return statement.Step();
    } catch (const std::exception &failure) {
        // Temporary storage is no part of the answer: a result short of it would be wrong, not
        // cut.
        if (budget.StorageFull())
            throw QueryFailure(QueryFailure::Kind::Storage, QueryStorageAllowance(budget.Limits()),
                               "");
        if (budget.Oversized())
            return false;
        switch (budget.WhatWasReached()) {
        case QueryBudget::Reached::Work:
            throw QueryFailure(QueryFailure::Kind::Work, budget.Limits().work, "");
        case QueryBudget::Reached::Time:
            throw QueryFailure(QueryFailure::Kind::Time, budget.Limits().seconds, "");
        default:
            break;
        }
        // Without an answer to cut, a row SQLite could not make within its memory is no result:
        // the run stops at that limit, named.
        if (budget.MemoryFull())
            throw QueryFailure(QueryFailure::Kind::Memory, QueryMemoryAllowance(budget.Limits()),
                               "");
        throw QueryFailure(QueryFailure::Kind::Failed, 0, FailureWords(failure));
    }
}

// The current row's texts in UTF-8 together, measured before any of them is copied.
int64_t RowText(const Statement &statement) {
    int64_t bytes = 0;
    for (int i = 0; i < statement.ColumnCount(); ++i) {
        sqlite3_column_text(statement.Handle(), i);
        bytes += sqlite3_column_bytes(statement.Handle(), i);
    }
    return bytes;
}

// Runs `work`, which may fail as SQLite or the store fails, as a step of a run may.
template <typename Work> auto AsRunFailure(Work &&work) -> decltype(work()) {
    try {
        return work();
    } catch (const QueryFailure &) {
        throw;
    } catch (const std::exception &failure) {
        throw QueryFailure(QueryFailure::Kind::Failed, 0, FailureWords(failure));
    }
}

} // namespace

QueryFailure::QueryFailure(Kind failureKind, int64_t failureLimit, std::string_view detail)
    : std::runtime_error(std::string(text::Utf8Prefix(detail, kLongestWords))), kind(failureKind),
      limit(failureLimit) {}

std::string FailureWords(const std::exception &failure) {
    const auto *store = dynamic_cast<const StoreError *>(&failure);
    if (store && store->Message() == msg::kDatabaseFailure && !store->Detail().empty())
        return store->Detail();
    return failure.what();
}

QueryRun::~QueryRun() = default;

LocalQueries::LocalQueries(const std::filesystem::path &database, bool declared)
    : connection_(AsRunFailure([&] { return OpenReadingConnection(database, declared); })) {}

LocalQueries::~LocalQueries() = default;

Statement &LocalQueries::StatementFor(std::string_view sql, int64_t bytes) {
    if (statement_ && sql == sql_ && bytes == bytes_) {
        statement_->Reset();
        statement_->ClearBindings();
        return *statement_;
    }
    statement_.reset();
    sql_.clear();
    names_.clear();
    AsRunFailure([&] { statement_.emplace(connection_->Prepare(sql)); });
    const int columns = statement_->ColumnCount();
    for (int i = 0; i < columns; ++i)
        names_.push_back(statement_->ColumnName(i));
    // SQLite keeps the part of the given text that it compiled.
    const char *text = sqlite3_sql(statement_->Handle());
    length_ = text ? std::strlen(text) : 0;
    if (bytes > 0 && columns > 0) {
        // A row costs the byte limit at least kCellBytes a cell: the answer holds fewer rows than
        // this, so the last one read always tells that the result was cut. Read through a LIMIT
        // of its own, the statement is flattened into one whose sort keeps only that many rows.
        // The caller's statement goes before the bounded one is made, so SQLite, whose memory may
        // be capped near a long text's size, never holds the text twice.
        const int64_t rows = bytes / (kCellBytes * columns) + 1;
        std::string_view body(text ? text : "", length_);
        while (!body.empty() &&
               (body.back() == ';' || std::isspace(static_cast<unsigned char>(body.back()))))
            body.remove_suffix(1);
        const std::string head = "SELECT * FROM (\n";
        const std::string tail = "\n) LIMIT " + std::to_string(rows);
        std::string bounded;
        bounded.reserve(head.size() + body.size() + tail.size());
        bounded.append(head).append(body).append(tail);
        statement_.reset();
        try {
            statement_.emplace(connection_->Prepare(bounded));
            if (statement_->ColumnCount() != columns)
                statement_.reset();
        } catch (const std::exception &) {
            // Not one SELECT that can be read so (an EXPLAIN, a comment left open): it is run as
            // it was given, its temporary files still capped.
            statement_.reset();
        }
        if (!statement_)
            AsRunFailure([&] { statement_.emplace(connection_->Prepare(sql)); });
    }
    sql_ = sql;
    bytes_ = bytes;
    return *statement_;
}

const std::string &LocalQueries::ColumnName(int column) const {
    return names_.at(static_cast<size_t>(column));
}

LocalRun::LocalRun(LocalQueries &queries, std::string_view sql,
                   const std::vector<QueryValue> &values, const QueryLimits &limits)
    : queries_(queries), connection_(queries.Db()) {
    Statement &statement = queries.StatementFor(sql, limits.bytes);
    AsRunFailure([&] {
        budget_ = std::make_unique<QueryBudget>(connection_, limits);
        Bind(statement, values);
    });
    statement_ = &statement;
}

LocalRun::~LocalRun() {
    // A statement left half-read would keep its read transaction (and the snapshot) open until
    // the next run.
    if (statement_)
        statement_->Reset();
}

int LocalRun::ColumnCount() const { return statement_->ColumnCount(); }

std::string LocalRun::ColumnName(int column) const { return queries_.ColumnName(column); }

size_t LocalRun::StatementLength() const { return queries_.StatementLength(); }

bool LocalRun::Advance() {
    if (done_)
        return false;
    // A step that fails ends the run as well.
    done_ = true;
    if (!Step(*budget_, *statement_))
        return false;
    const int64_t text = RowText(*statement_);
    // A row past a mail's answer cuts the run there; only one past the bound of every row fails.
    const int64_t counted = text + kCellBytes * statement_->ColumnCount();
    if (!budget_->CountRow(budget_->Limits().bytes > 0 ? counted : 0))
        return false;
    if (text > kLargestRow)
        throw QueryFailure(QueryFailure::Kind::Row, kLargestRow, "");
    done_ = false;
    return true;
}

bool LocalRun::Next(std::vector<RowCell> &row) {
    // The caller's last row goes before the next one is made, not after.
    row.clear();
    if (!Advance())
        return false;
    const int columns = statement_->ColumnCount();
    row.resize(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i) {
        RowCell &cell = row[static_cast<size_t>(i)];
        cell.null = statement_->IsNull(i);
        cell.text = cell.null ? std::wstring() : statement_->Text(i);
    }
    return true;
}

bool LocalRun::Cut() const { return budget_->WhatWasReached() == QueryBudget::Reached::Size; }

bool LocalRun::HasRow(std::string_view sql, const std::vector<QueryValue> &values) {
    std::optional<Statement> statement;
    AsRunFailure([&] {
        statement.emplace(connection_.Prepare(sql));
        Bind(*statement, values);
    });
    return Step(*budget_, *statement);
}

QueryRunner::QueryRunner(const std::filesystem::path &database, bool declared,
                         std::shared_ptr<QueryProcesses> processes)
    : database_(database), declared_(declared),
      processes_(processes ? std::move(processes) : std::make_shared<QueryProcesses>()) {}

QueryRunner::~QueryRunner() = default;

bool QueryRunner::Serves(const std::filesystem::path &database, bool declared) const {
    return declared == declared_ && database == database_;
}

std::unique_ptr<QueryRun> QueryRunner::Start(const std::string &sql,
                                             const std::vector<QueryValue> &values) {
    const QueryLimits limits = QueryLimitsInForce();
    // Hand-written SQL may hold a row that takes minutes to make, and a mail's run must end at the
    // mail's time with its memory and temporary files capped: only a process is stopped at the
    // limit wherever it is. Queries made from a definition read its fields with bound values, and
    // the grid reads them fastest here.
    if (declared_ || MailQueryScope::Active())
        return StartWorkerRun(processes_, database_, declared_, sql, values, limits);
    if (!local_)
        local_ = std::make_unique<LocalQueries>(database_, declared_);
    return std::make_unique<LocalRun>(*local_, sql, values, limits);
}

} // namespace lumarc::store
