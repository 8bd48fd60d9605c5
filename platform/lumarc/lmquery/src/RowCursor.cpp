// Stepping query statements on a reader's connection.
#include "RowCursor.h"

#include "QueryErrors.h"

#include "lumarc/store/ReadingConnection.h"
#include "lumarc/text.h"

#include <sqlite3.h>

#include <exception>
#include <optional>
#include <string>

namespace lumarc::query {
namespace {

// The limit that stopped a run, as the message names it.
CString LimitText(const store::QueryBudget &budget) {
    if (budget.WhatWasReached() == store::QueryBudget::Reached::Time)
        return CString(std::to_wstring(budget.Limits().seconds).c_str()) + L" seconds";
    return CString(std::to_wstring(budget.Limits().work).c_str()) + L" units of work";
}

void Bind(store::Statement &statement, const std::vector<SqlValue> &values) {
    for (size_t i = 0; i < values.size(); ++i) {
        const SqlValue &value = values[i];
        int index = static_cast<int>(i + 1);
        if (value.isNumber)
            statement.Bind(index, value.number);
        else
            statement.Bind(index, value.text);
    }
}

// One step of a run's statement within its budget; a limit reached stops the run by name, except
// the byte limit, which ends its rows there (the run is then cut, see RowCursor::Cut).
bool Step(store::QueryBudget &budget, store::Statement &statement) {
    try {
        store::QueryBudget::Stepping stepping(budget);
        return statement.Step();
    } catch (const std::exception &failure) {
        if (budget.Oversized())
            return false;
        if (budget.WhatWasReached() != store::QueryBudget::Reached::None)
            Fail(kQueryStopped, {{L"limit", LimitText(budget)}});
        FailWith(failure);
    }
}

// The size of the current row's text as the caller gets it, measured before any of it is copied.
int64_t RowBytes(store::Statement &statement) {
    int64_t bytes = 0;
    for (int i = 0; i < statement.ColumnCount(); ++i) {
        sqlite3_column_text(statement.Handle(), i);
        bytes += sqlite3_column_bytes(statement.Handle(), i);
    }
    return bytes;
}

} // namespace

void FailWith(const std::exception &failure) {
    Fail(kQueryFailed, {{L"detail", CString(text::FromUtf8(failure.what()).c_str())}});
}

QueryReader::QueryReader(const std::filesystem::path &database, bool declared)
    : declared_(declared) {
    try {
        connection_ = store::OpenReadingConnection(database, declared);
    } catch (const std::exception &failure) {
        FailWith(failure);
    }
}

QueryReader::~QueryReader() = default;

bool QueryReader::Serves(const std::filesystem::path &database, bool declared) const {
    return declared == declared_ && database == connection_->Path();
}

store::Statement &QueryReader::StatementFor(const std::string &sql) {
    if (statement_ && sql == sql_) {
        statement_->Reset();
        statement_->ClearBindings();
        return *statement_;
    }
    statement_.reset();
    sql_.clear();
    try {
        statement_.emplace(connection_->Prepare(sql));
    } catch (const std::exception &failure) {
        FailWith(failure);
    }
    sql_ = sql;
    return *statement_;
}

RowCursor::RowCursor(QueryReader &reader, const Sql &sql) : connection_(reader.Connection()) {
    store::Statement &statement = reader.StatementFor(sql.text);
    try {
        budget_ = std::make_unique<store::QueryBudget>(connection_, store::QueryLimitsInForce());
        Bind(statement, sql.values);
    } catch (const std::exception &failure) {
        FailWith(failure);
    }
    statement_ = &statement;
}

RowCursor::~RowCursor() {
    // A statement left half-read would keep its read transaction (and the snapshot) open until
    // the reader's next run.
    if (statement_)
        statement_->Reset();
}

int RowCursor::ColumnCount() const { return statement_->ColumnCount(); }

std::string RowCursor::ColumnName(int column) const { return statement_->ColumnName(column); }

std::string RowCursor::StatementText() const {
    const char *text = sqlite3_sql(statement_->Handle());
    return text ? text : "";
}

bool RowCursor::Next(std::vector<Cell> &row) {
    if (done_)
        return false;
    // A step that fails ends the run as well.
    done_ = true;
    if (!Step(*budget_, *statement_))
        return false;
    // Only a run with a byte limit measures its rows.
    if (!budget_->CountRow(budget_->Limits().bytes > 0 ? RowBytes(*statement_) : 0))
        return false;
    done_ = false;
    int columns = statement_->ColumnCount();
    row.resize(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i) {
        Cell &cell = row[static_cast<size_t>(i)];
        cell.null = statement_->IsNull(i);
        cell.text = cell.null ? std::wstring() : statement_->Text(i);
    }
    return true;
}

bool RowCursor::HasRow(const Sql &probe) {
    std::optional<store::Statement> statement;
    try {
        statement.emplace(connection_.Prepare(probe.text));
        Bind(*statement, probe.values);
    } catch (const std::exception &failure) {
        FailWith(failure);
    }
    return Step(*budget_, *statement);
}

} // namespace lumarc::query
