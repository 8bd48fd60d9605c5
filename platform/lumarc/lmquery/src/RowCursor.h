// The rows of one run of a query: a statement on its own read-only connection, stepped one row
// at a time, so that nothing is read before it is asked for. The run is bounded by the store's
// query budget; a run that reaches a limit stops with kQueryStopped.
#pragma once

#include "QuerySql.h"

#include "lumarc/store/ReadingConnection.h"
#include "lumarc/store/Sqlite.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumarc::query {

struct Cell {
    bool null = true;
    std::wstring text;
};

class RowCursor {
public:
    // `declared`: hand-written SQL, run under the read-only authorizer.
    RowCursor(const std::filesystem::path &database, const Sql &sql, bool declared);
    ~RowCursor();
    RowCursor(const RowCursor &) = delete;
    RowCursor &operator=(const RowCursor &) = delete;

    int ColumnCount() const;
    std::string ColumnName(int column) const;
    // The next row, or false at the end (the statement is then finished).
    bool Next(std::vector<Cell> &row);

private:
    std::unique_ptr<store::Connection> connection_;
    std::unique_ptr<store::QueryBudget> budget_;
    std::optional<store::Statement> statement_;
    bool done_ = false;
};

} // namespace lumarc::query
