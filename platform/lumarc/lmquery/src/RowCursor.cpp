// Stepping query statements.
#include "RowCursor.h"

#include "QueryErrors.h"

#include "lumarc/store/ReadingConnection.h"
#include "lumarc/text.h"

#include <exception>
#include <string>

namespace lumarc::query {
namespace {

// The limit that stopped a run, as the message names it.
CString LimitText(const store::QueryBudget &budget) {
    if (budget.WhatWasReached() == store::QueryBudget::Reached::Time)
        return CString(std::to_wstring(budget.Limits().seconds).c_str()) + L" seconds";
    return CString(std::to_wstring(budget.Limits().work).c_str()) + L" units of work";
}

} // namespace

RowCursor::RowCursor(const std::filesystem::path &database, const Sql &sql, bool declared) {
    try {
        connection_ = store::OpenReadingConnection(database, declared);
        budget_ = std::make_unique<store::QueryBudget>(*connection_, store::QueryLimitsInForce());
        statement_.emplace(connection_->Prepare(sql.text));
        for (size_t i = 0; i < sql.values.size(); ++i) {
            const SqlValue &value = sql.values[i];
            int index = static_cast<int>(i + 1);
            if (value.isNumber)
                statement_->Bind(index, value.number);
            else
                statement_->Bind(index, value.text);
        }
    } catch (const std::exception &failure) {
        Fail(kQueryFailed, {{L"detail", CString(text::FromUtf8(failure.what()).c_str())}});
    }
}

RowCursor::~RowCursor() = default;

int RowCursor::ColumnCount() const { return statement_->ColumnCount(); }

std::string RowCursor::ColumnName(int column) const { return statement_->ColumnName(column); }

bool RowCursor::Next(std::vector<Cell> &row) {
    if (done_)
        return false;
    try {
        store::QueryBudget::Stepping stepping(*budget_);
        if (!statement_->Step()) {
            done_ = true;
            return false;
        }
    } catch (const std::exception &failure) {
        done_ = true;
        if (budget_->WhatWasReached() != store::QueryBudget::Reached::None)
            Fail(kQueryStopped, {{L"limit", LimitText(*budget_)}});
        Fail(kQueryFailed, {{L"detail", CString(text::FromUtf8(failure.what()).c_str())}});
    }
    budget_->CountRow();
    int columns = statement_->ColumnCount();
    row.resize(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i) {
        Cell &cell = row[static_cast<size_t>(i)];
        cell.null = statement_->IsNull(i);
        cell.text = cell.null ? std::wstring() : statement_->Text(i);
    }
    return true;
}

} // namespace lumarc::query
