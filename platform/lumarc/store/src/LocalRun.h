// Query runs in this process: the connection and statement a runner keeps from one run to the
// next, and one run over them. The query worker runs the mail's queries with the same parts.
#pragma once

#include "lumarc/store/QueryRun.h"
#include "lumarc/store/ReadingConnection.h"
#include "lumarc/store/Sqlite.h"

#include <cstdint>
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
    // The statement of the SQL text, reset and unbound: the last one again when the text and
    // `bytes` are the same, else a new one in its place (one statement is kept, so that a result
    // set whose definition keeps changing does not gather statements). With a byte limit
    // (`bytes` > 0) the statement reads no more rows than BindRows lets through, where SQLite
    // takes it so (the text is one SELECT): a sort then keeps only those rows, not every row of
    // the result, before it hands out the first.
    Statement &StatementFor(std::string_view sql, int64_t bytes);
    // Of the caller's statement, whatever statement is run for it: its columns' names, and the
    // bytes of the given text that SQLite compiled as the statement.
    const std::string &ColumnName(int column) const;
    size_t StatementLength() const { return length_; }

    // How the rows of the last StatementFor are read within its byte limit. MostRows: more than
    // the answer can ever hold (every cell at least kCellBytes), so that the last row read tells
    // that the result was cut. ReadInPasses: the statement sorts every row, and its sort is
    // bounded by the rows it may hand out; its rows are then read in passes that keep about the
    // answer's bytes each (LocalRun), not MostRows rows of any width.
    int64_t MostRows() const { return mostRows_; }
    bool ReadInPasses() const { return inPasses_; }
    // Lets the statement hand out its rows `skip` + 1 to `rows` only (with a byte limit).
    void BindRows(Statement &statement, int64_t rows, int64_t skip) const;
    // For the next pass: the other statement of the same text, reset and unbound, while
    // `current` stays as it is (so the two read one snapshot).
    Statement &OtherPass(const Statement &current);

private:
    std::string BoundedText() const;

    std::unique_ptr<Connection> connection_;
    bool handWritten_;
    std::string sql_;
    int64_t bytes_ = 0;
    std::optional<Statement> statement_;
    std::optional<Statement> spare_;
    std::vector<std::string> names_;
    size_t length_ = 0;
    int64_t mostRows_ = 0;
    bool inPasses_ = false;
    bool memoryTemporaries_ = false;
    int rowsParameter_ = 0; // 0: the statement runs as it was given
    int skipParameter_ = 0;
};

class LocalRun final : public QueryRun {
public:
    // Only one run of `queries` at a time: its statement is the run's.
    LocalRun(LocalQueries &queries, std::string_view sql, const std::vector<QueryValue> &values,
             const RunBounds &bounds);
    ~LocalRun() override;
    LocalRun(const LocalRun &) = delete;
    LocalRun &operator=(const LocalRun &) = delete;

    int ColumnCount() const override;
    std::string ColumnName(int column) const override;
    size_t StatementLength() const override;
    bool Next(std::vector<RowCell> &row) override;
    bool Cut() const override;
    bool HasRow(std::string_view sql, const std::vector<QueryValue> &values) override;

    // Steps to the next row and counts it: false at the end or where the run was cut. The row is
    // then the statement's current one (Current), for a reader that copies it its own way.
    bool Advance();
    const Statement &Current() const { return *statement_; }
    // The current row's texts in UTF-8 together, as Advance measured them: its cells, each
    // already made text, need not be read again to be sized.
    int64_t CurrentText() const { return currentText_; }

private:
    bool StepInPasses();
    bool BeginPass(int64_t rows);
    bool SortStep(Statement &statement, int64_t longest, bool *tooLong);
    int64_t NextPassRows() const;

    LocalQueries &queries_;
    Connection &connection_;
    std::unique_ptr<QueryBudget> budget_;
    Statement *statement_ = nullptr;
    bool done_ = false;
    int64_t currentText_ = 0;
    // Of a run read in passes: its values, bound again for each pass; the rows the current pass
    // lets through; the rows and bytes handed out; whether the first pass's sort is still to be
    // made under its narrowed value length.
    std::vector<QueryValue> values_;
    int64_t passRows_ = 0;
    int64_t read_ = 0;
    int64_t bytesRead_ = 0;
    bool narrowed_ = false;
};

} // namespace lumarc::store
