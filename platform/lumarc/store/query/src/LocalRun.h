// Query runs in this process: the connection and statement a runner keeps from one run to the
// next, and one run over them. The query worker runs the mail's queries with the same parts.
#pragma once

#include "lumarc/store/QueryRun.h"
#include "lumarc/store/ReadingConnection.h"
#include "lumarc/store/Sqlite.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumarc::store {

class LocalQueries {
public:
    LocalQueries(const std::filesystem::path &database, bool handWritten);
    ~LocalQueries();
    LocalQueries(const LocalQueries &) = delete;
    LocalQueries &operator=(const LocalQueries &) = delete;

    Connection &Db() { return *connection_; }
    // The statement of the SQL text, reset and unbound: the last one again when the text is the
    // same, else a new one in its place (one statement is kept, so that a result set whose
    // definition keeps changing does not gather statements). It is the statement as written,
    // whatever the run's bounds: a run reads the rows the sqlite3 shell gives, as far as its
    // bounds let it, and each run steps it once.
    Statement &StatementFor(std::string_view sql);
    // Of the caller's statement: its columns' names, and the bytes of the given text that SQLite
    // compiled as the statement.
    const std::string &ColumnName(int column) const;
    size_t StatementLength() const { return length_; }

private:
    std::unique_ptr<Connection> connection_;
    std::string sql_;
    std::optional<Statement> statement_;
    std::vector<std::string> names_;
    size_t length_ = 0;
};

class LocalRun final : public QueryRun {
public:
    // Only one run of `queries` at a time: its statement is the run's.
    LocalRun(LocalQueries &queries, std::string_view sql, const std::vector<QueryValue> &values,
             const RunBounds &bounds, const LaterRows &later = {});
    ~LocalRun() override;
    LocalRun(const LocalRun &) = delete;
    LocalRun &operator=(const LocalRun &) = delete;

    int ColumnCount() const override;
    std::string ColumnName(int column) const override;
    size_t StatementLength() const override;
    bool Next(std::vector<RowCell> &row) override;
    bool Cut() const override;
    bool HasRow(std::string_view sql, const std::vector<QueryValue> &values) override;
    // Whether the rest of the rows come from the later rows' statement (LaterRows).
    bool ReadsLaterRows() const { return laterStatement_.has_value(); }

    // Steps to the next row, counts it and makes its cells text: false at the end or where the
    // run was cut. The row is then the statement's current one (Current), for a reader that
    // copies it its own way.
    bool Advance();
    const Statement &Current() const { return *statement_; }
    // The current row's texts in UTF-8 together, as Advance measured them: its cells, each
    // already made text, need not be read again to be sized.
    int64_t CurrentText() const { return currentText_; }

private:
    void TakeLaterRows();
    // `sql` prepared on the run's connection with `values` bound; a failure is the run's.
    Statement Prepared(std::string_view sql, const std::vector<QueryValue> &values);

    LocalQueries &queries_;
    Connection &connection_;
    std::unique_ptr<QueryBudget> budget_;
    Statement *statement_ = nullptr;
    bool done_ = false;
    // The rows read so far, and where the rest may come from (LaterRows).
    int64_t read_ = 0;
    LaterRows later_;
    std::vector<QueryValue> values_;
    std::optional<Statement> laterStatement_;
    int64_t currentText_ = 0;
    std::vector<int> types_; // the current row's cells' types as stepped
};

} // namespace lumarc::store
