// Query runs in this process: the connection and statement a runner keeps (LocalQueries) and one
// run over them (LocalRun), each step within the run's budget and each row measured before it is
// handed out. The query worker runs its runner's queries with the same parts.
#include "LocalRun.h"

#include "lumarc/store/QueryFailure.h"
#include "lumarc/store/QueryRun.h"
#include "lumarc/store/ReadingConnection.h"
#include "lumarc/store/RunBounds.h"
#include "lumarc/store/Sqlite.h"
#include "lumarc/text.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Stops the run at the cap of its process it met since it began, if one: SQLite gets no more
// memory once a cap is met, and some of its functions (printf, format, a text made of a blob)
// answer memory they did not get with NULL and go on, so a row made, or an end reached, after it
// may not be the statement's. A mail's run stops as well: its answer is not full.
void StopAtCapMet(const QueryBudget &budget) {
    const QueryBudget::Cap met = budget.CapMet();
    if (met != QueryBudget::Cap::None)
        throw CapFailure(met, budget.Bounds());
}

// A step of a run's statement that failed: a bound reached stops the run by name.
[[noreturn]] void StepFailed(const QueryBudget &budget, const std::exception &failure) {
    StopAtCapMet(budget);
    switch (budget.WhatWasReached()) {
    case QueryBudget::Reached::Work:
        throw BoundMet(QueryFailure::Kind::Work, budget.Bounds());
    case QueryBudget::Reached::Time:
        throw TimeMet(budget.Bounds());
    default:
        break;
    }
    throw QueryFailure(QueryFailure::Kind::Failed, 0, FailureWords(failure));
}

// One step of a run's statement within its budget: a row, or false at its end, either only where
// no cap was met on the way.
bool Step(QueryBudget &budget, Statement &statement) {
    bool row = false;
    try {
        QueryBudget::Stepping stepping(budget);
        row = statement.Step();
    } catch (const std::exception &failure) {
        StepFailed(budget, failure);
    }
    StopAtCapMet(budget);
    return row;
}

// The bytes the current row's cells take as text in UTF-8, measured before any of them is made
// text: a blob's text is its bytes, and a zeroblob's would be made only by asking for it, so a
// row holding one that does not fit is never made. Numbers are made text here; they are short.
// Keeps each cell's type: asked again once a number is made text, SQLite need not give it.
int64_t RowTextBytes(const Statement &statement, std::vector<int> &types) {
    sqlite3_stmt *handle = statement.Handle();
    types.resize(static_cast<size_t>(statement.ColumnCount()));
    int64_t bytes = 0;
    for (size_t i = 0; i < types.size(); ++i) {
        types[i] = sqlite3_column_type(handle, static_cast<int>(i));
        if (types[i] != SQLITE_NULL)
            bytes += sqlite3_column_bytes(handle, static_cast<int>(i));
    }
    return bytes;
}

// The bytes of `text` in UTF-8 as its reader gets it: the caller makes each maximal ill-formed
// part of it one U+FFFD (three bytes), as the Unicode standard recommends (text::ValidUtf8), so a
// blob of bytes that are not UTF-8 costs up to three times its size.
int64_t Utf8AsRead(const unsigned char *text, size_t size) {
    // A value SQLite could not give (out of memory) is measured at its size; making it text
    // fails the run after.
    if (!text)
        return static_cast<int64_t>(size);
    return static_cast<int64_t>(
        text::ValidUtf8Size(std::string_view(reinterpret_cast<const char *>(text), size)));
}

// The current row's cells as their reader gets them in UTF-8 (Utf8AsRead). Text is made already
// (SQLite's own bytes, not checked as UTF-8); a blob's bytes are read only once its size alone
// fits the bounds, so a zeroblob larger than the answer or a row is still never made. `made`
// tells whether SQLite made every cell but the blobs text.
int64_t RowTextAsRead(const Statement &statement, const std::vector<int> &types, bool &made) {
    int64_t bytes = 0;
    made = true;
    sqlite3_stmt *handle = statement.Handle();
    for (size_t c = 0; c < types.size(); ++c) {
        const int i = static_cast<int>(c);
        switch (types[c]) {
        case SQLITE_NULL:
            break;
        case SQLITE_BLOB: {
            const auto *blob = static_cast<const unsigned char *>(sqlite3_column_blob(handle, i));
            bytes += Utf8AsRead(blob, static_cast<size_t>(sqlite3_column_bytes(handle, i)));
            break;
        }
        default: {
            const unsigned char *text = sqlite3_column_text(handle, i);
            made = made && text;
            bytes += Utf8AsRead(text, static_cast<size_t>(sqlite3_column_bytes(handle, i)));
        }
        }
    }
    return bytes;
}

// Makes the current row's blobs text, which may take memory (a zeroblob): a row whose making met
// a cap, or whose text SQLite could not make (`made`, the other cells), is not handed out.
void MakeRowText(const QueryBudget &budget, const Statement &statement,
                 const std::vector<int> &types, bool made) {
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i] == SQLITE_BLOB &&
            !sqlite3_column_text(statement.Handle(), static_cast<int>(i)))
            made = false;
    StopAtCapMet(budget);
    if (!made)
        throw QueryFailure(QueryFailure::Kind::Failed, 0, "out of memory");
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

LocalQueries::LocalQueries(const std::filesystem::path &database, bool handWritten)
    : connection_(AsRunFailure([&] { return OpenReadingConnection(database, handWritten); })) {}

LocalQueries::~LocalQueries() = default;

Statement &LocalQueries::StatementFor(std::string_view sql) {
    if (statement_ && sql == sql_) {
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
    sql_ = sql;
    return *statement_;
}

const std::string &LocalQueries::ColumnName(int column) const {
    return names_.at(static_cast<size_t>(column));
}

LocalRun::LocalRun(LocalQueries &queries, std::string_view sql,
                   const std::vector<QueryValue> &values, const RunBounds &bounds,
                   const LaterRows &later)
    : queries_(queries), connection_(queries.Db()), later_(later) {
    if (!later_.sql.empty())
        values_ = values;
    AsRunFailure([&] { budget_ = std::make_unique<QueryBudget>(connection_, bounds); });
    // Preparing takes memory too: a cap met there stops the run by its name, as a step's does.
    Statement *statement = nullptr;
    try {
        statement = &queries.StatementFor(sql);
    } catch (const QueryFailure &) {
        StopAtCapMet(*budget_);
        throw;
    }
    AsRunFailure([&] { Bind(*statement, values); });
    statement_ = statement;
}

LocalRun::~LocalRun() {
    // A statement left half-read would keep its read transaction (and the snapshot) open until
    // the next run.
    if (statement_)
        statement_->Reset();
}

// The run's statement is on its row `read_`: the later rows' statement, stepped to that row while
// the run's statement still holds the read transaction, sees the same snapshot. Its row there must
// be the run's, cell for cell (the two are meant to give the same rows in the same order); then
// the run's statement is let go and the rest is read from the later one.
void LocalRun::TakeLaterRows() {
    LaterRows later;
    std::swap(later, later_);
    Statement statement = Prepared(later.sql, values_);
    if (statement.ColumnCount() != statement_->ColumnCount())
        return;
    for (int64_t row = 0; row < read_; ++row)
        if (!Step(*budget_, statement))
            return;
    sqlite3_stmt *ours = statement_->Handle();
    sqlite3_stmt *theirs = statement.Handle();
    for (int i = 0; i < statement.ColumnCount(); ++i) {
        const bool null = types_[static_cast<size_t>(i)] == SQLITE_NULL;
        if (null != (sqlite3_column_type(theirs, i) == SQLITE_NULL))
            return;
        if (null)
            continue;
        const auto *text = sqlite3_column_text(theirs, i);
        const int bytes = sqlite3_column_bytes(theirs, i);
        StopAtCapMet(*budget_);
        if (!text || bytes != sqlite3_column_bytes(ours, i) ||
            std::memcmp(text, sqlite3_column_text(ours, i), static_cast<size_t>(bytes)) != 0)
            return;
    }
    laterStatement_.emplace(std::move(statement));
    statement_->Reset();
    statement_ = &*laterStatement_;
}

int LocalRun::ColumnCount() const { return statement_->ColumnCount(); }

std::string LocalRun::ColumnName(int column) const { return queries_.ColumnName(column); }

size_t LocalRun::StatementLength() const { return queries_.StatementLength(); }

bool LocalRun::Advance() {
    if (done_)
        return false;
    if (!later_.sql.empty() && read_ == later_.after && read_ > 0)
        TakeLaterRows();
    // A step that fails ends the run as well.
    done_ = true;
    if (!Step(*budget_, *statement_))
        return false;
    int64_t text = RowTextBytes(*statement_, types_);
    bool made = false;
    // Measured as its reader gets it once its size as stored fits: a cell that is not UTF-8
    // costs its reader more than its size.
    const int64_t answer = budget_->Bounds().bytes;
    if (text <= kLargestRow && (answer <= 0 || text <= answer)) {
        text = RowTextAsRead(*statement_, types_, made);
        StopAtCapMet(*budget_);
    }
    // A row past a mail's answer cuts the run there; only one past the bound of every row fails.
    const int64_t bytes =
        budget_->Bounds().bytes > 0 ? text + kCellBytes * statement_->ColumnCount() : 0;
    if (!budget_->CountRow(bytes))
        return false;
    if (text > kLargestRow)
        throw QueryFailure(QueryFailure::Kind::Row, kLargestRow, "");
    MakeRowText(*budget_, *statement_, types_, made);
    currentText_ = text;
    ++read_;
    done_ = false;
    return true;
}

bool LocalRun::Next(std::vector<RowCell> &row) {
    // The caller's last row goes before the next one is made, not after.
    row.clear();
    if (!Advance())
        return false;
    sqlite3_stmt *statement = statement_->Handle();
    const int columns = statement_->ColumnCount();
    row.resize(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i) {
        RowCell &cell = row[static_cast<size_t>(i)];
        cell.null = types_[static_cast<size_t>(i)] == SQLITE_NULL;
        // Advance made every cell text already: this reads it where SQLite holds it.
        const auto *text =
            cell.null ? nullptr : reinterpret_cast<const char *>(sqlite3_column_text(statement, i));
        cell.text = text ? text::ValidUtf8(std::string_view(
                               text, static_cast<size_t>(sqlite3_column_bytes(statement, i))))
                         : std::string();
    }
    return true;
}

bool LocalRun::Cut() const { return budget_->WhatWasReached() == QueryBudget::Reached::Size; }

Statement LocalRun::Prepared(std::string_view sql, const std::vector<QueryValue> &values) {
    return AsRunFailure([&] {
        Statement statement = connection_.Prepare(sql);
        Bind(statement, values);
        return statement;
    });
}

bool LocalRun::HasRow(std::string_view sql, const std::vector<QueryValue> &values) {
    Statement statement = Prepared(sql, values);
    return Step(*budget_, statement);
}

} // namespace lumarc::store
