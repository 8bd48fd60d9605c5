// Query runs in this process, and the runner that chooses where a run goes.
#include "lumarc/store/QueryRun.h"

#include "LocalRun.h"
#include "QueryWorker.h"

#include "lumarc/store/StoreError.h"
#include "lumarc/text.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <climits>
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

// A step of a run's statement that failed: a limit reached stops the run by name, except the
// byte limit, which ends its rows there (the run is then cut).
bool StepFailed(QueryBudget &budget, const std::exception &failure) {
    const RunBounds &bounds = budget.Bounds();
    const QueryBudget::Cap cap = budget.CapMet();
    // Temporary storage is no part of the answer: a result short of it would be wrong, not
    // cut. Nor are the totals, which other runs share.
    switch (cap) {
    case QueryBudget::Cap::Storage:
        throw QueryFailure(QueryFailure::Kind::Storage, bounds.storage, "");
    case QueryBudget::Cap::StorageTotal:
        throw QueryFailure(QueryFailure::Kind::StorageTotal, bounds.storageTotal, "");
    case QueryBudget::Cap::MemoryTotal:
        throw QueryFailure(QueryFailure::Kind::MemoryTotal, bounds.memoryTotal, "");
    default:
        break;
    }
    if (budget.FailedOnSize()) {
        budget.CutAtSize();
        return false;
    }
    switch (budget.WhatWasReached()) {
    case QueryBudget::Reached::Work:
        throw QueryFailure(QueryFailure::Kind::Work, bounds.work, "");
    case QueryBudget::Reached::Time:
        throw QueryFailure(QueryFailure::Kind::Time, bounds.seconds, "");
    default:
        break;
    }
    // Without an answer to cut, a row SQLite could not make within its memory is no result:
    // the run stops at that limit, named.
    if (cap == QueryBudget::Cap::Memory)
        throw QueryFailure(QueryFailure::Kind::Memory, bounds.memory, "");
    throw QueryFailure(QueryFailure::Kind::Failed, 0, FailureWords(failure));
}

// One step of a run's statement within its budget.
bool Step(QueryBudget &budget, Statement &statement) {
    try {
        QueryBudget::Stepping stepping(budget);
        return statement.Step();
    } catch (const std::exception &failure) {
        return StepFailed(budget, failure);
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

// How many sorts of every row SQLite's program of `sql` opens. A sort that a LIMIT bounds is none
// of them: SQLite keeps it as an index of the limit's rows instead.
int WholeSorts(Connection &connection, const std::string &sql) {
    Statement explain = connection.Prepare("EXPLAIN " + sql);
    int sorts = 0;
    while (explain.Step())
        if (explain.Utf8(1) == "SorterOpen")
            ++sorts;
    return sorts;
}

// The first pass of a run read in passes is sized for cells of kFirstPassCell bytes and their
// costs, and no row in its sort may take more than twice that a cell (SQLite's value and record
// length is narrowed to it for the sort: a sort's record holds its keys besides the row), so its
// sort keeps at most kFirstPassAnswers times the answer's bytes whatever the rows' width; most
// rows are narrower, and the first pass then holds the whole answer. A run whose first pass met
// a longer one reads kWideRows rows (a cell may be half the answer), and its next passes are sized
// from what it read; their sorts take records of twice the answer.
constexpr int64_t kFirstPassCell = 256 + kCellBytes;
constexpr int64_t kFirstPassAnswers = 3;
constexpr int64_t kWideRows = 2;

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
    : std::runtime_error(std::string(text::Utf8Prefix(detail, kLongestFailureText))),
      kind(failureKind), limit(failureLimit) {}

std::string FailureWords(const std::exception &failure) {
    const auto *store = dynamic_cast<const StoreError *>(&failure);
    if (store && store->Message() == msg::kDatabaseFailure && !store->Detail().empty())
        return store->Detail();
    return failure.what();
}

QueryRun::~QueryRun() = default;

LocalQueries::LocalQueries(const std::filesystem::path &database, bool handWritten)
    : connection_(AsRunFailure([&] { return OpenReadingConnection(database, handWritten); })),
      handWritten_(handWritten) {}

LocalQueries::~LocalQueries() = default;

Statement &LocalQueries::StatementFor(std::string_view sql, int64_t bytes) {
    if (statement_ && sql == sql_ && bytes == bytes_) {
        statement_->Reset();
        statement_->ClearBindings();
        if (spare_)
            spare_->Reset();
        return *statement_;
    }
    statement_.reset();
    spare_.reset();
    sql_.clear();
    names_.clear();
    rowsParameter_ = skipParameter_ = 0;
    inPasses_ = false;
    mostRows_ = 0;
    AsRunFailure([&] { statement_.emplace(connection_->Prepare(sql)); });
    const int columns = statement_->ColumnCount();
    for (int i = 0; i < columns; ++i)
        names_.push_back(statement_->ColumnName(i));
    // SQLite keeps the part of the given text that it compiled.
    const char *text = sqlite3_sql(statement_->Handle());
    length_ = text ? std::strlen(text) : 0;
    sql_ = sql;
    bytes_ = bytes;
    if (bytes > 0 && columns > 0) {
        // A row costs the byte limit at least kCellBytes a cell: the answer never holds this many
        // rows, so the last one read always tells that the result was cut. Read through a LIMIT
        // of its own, the statement is flattened into one whose sort keeps only the rows let
        // through. The caller's statement goes before the bounded one is made, so SQLite, whose
        // memory may be capped near a long text's size, never holds the text twice.
        mostRows_ = bytes / (kCellBytes * columns) + 1;
        statement_.reset();
        const std::string bounded = BoundedText();
        try {
            // Read in passes only where the LIMIT bounds the statement's own sort; a form that
            // does not flatten sorts every row before the LIMIT, and a pass would sort them again.
            inPasses_ = WholeSorts(*connection_, bounded) <
                        WholeSorts(*connection_, std::string(sql_.data(), length_));
        } catch (const std::exception &) {
            inPasses_ = false;
        }
        try {
            // The passes' sorts keep about the answer's bytes, which SQLite's cache for a sort
            // does not hold: in memory they stay within the memory cap without a file's reads
            // and writes. Set before the statement is made, for the setting drops every statement.
            if (inPasses_ != memoryTemporaries_) {
                KeepTemporaryTablesInMemory(*connection_, handWritten_, inPasses_);
                memoryTemporaries_ = inPasses_;
            }
            statement_.emplace(connection_->Prepare(bounded));
            if (statement_->ColumnCount() != columns)
                statement_.reset();
        } catch (const std::exception &) {
            // Not one SELECT that can be read so (an EXPLAIN, a comment left open): it is run as
            // it was given, its temporary files still capped.
            statement_.reset();
        }
        if (statement_) {
            rowsParameter_ = sqlite3_bind_parameter_index(statement_->Handle(), ":lumarc_rows");
            skipParameter_ = sqlite3_bind_parameter_index(statement_->Handle(), ":lumarc_skip");
        } else {
            inPasses_ = false;
            if (memoryTemporaries_) {
                AsRunFailure(
                    [&] { KeepTemporaryTablesInMemory(*connection_, handWritten_, false); });
                memoryTemporaries_ = false;
            }
            AsRunFailure([&] { statement_.emplace(connection_->Prepare(sql)); });
        }
    } else if (memoryTemporaries_) {
        // Another run's temporary tables in memory would meet the memory cap where files hold
        // them within the storage cap.
        statement_.reset();
        AsRunFailure([&] { KeepTemporaryTablesInMemory(*connection_, handWritten_, false); });
        memoryTemporaries_ = false;
        AsRunFailure([&] { statement_.emplace(connection_->Prepare(sql)); });
    }
    return *statement_;
}

// The caller's statement read through a LIMIT and OFFSET bound for each run (one program for every
// pass, so equal sort keys come in the same order in each), the text SQLite compiled of it with
// its closing semicolons and spaces left out.
std::string LocalQueries::BoundedText() const {
    std::string_view body(sql_.data(), length_);
    while (!body.empty() &&
           (body.back() == ';' || std::isspace(static_cast<unsigned char>(body.back()))))
        body.remove_suffix(1);
    const std::string head = "SELECT * FROM (\n";
    const std::string tail = "\n) LIMIT :lumarc_rows OFFSET :lumarc_skip";
    std::string bounded;
    bounded.reserve(head.size() + body.size() + tail.size());
    bounded.append(head).append(body).append(tail);
    return bounded;
}

void LocalQueries::BindRows(Statement &statement, int64_t rows, int64_t skip) const {
    if (rowsParameter_ <= 0 || skipParameter_ <= 0)
        return;
    statement.Bind(rowsParameter_, rows - skip);
    statement.Bind(skipParameter_, skip);
}

Statement &LocalQueries::OtherPass(const Statement &current) {
    std::optional<Statement> &other = &current == &*statement_ ? spare_ : statement_;
    if (other) {
        other->Reset();
        other->ClearBindings();
    } else {
        other.emplace(connection_->Prepare(BoundedText()));
    }
    return *other;
}

const std::string &LocalQueries::ColumnName(int column) const {
    return names_.at(static_cast<size_t>(column));
}

LocalRun::LocalRun(LocalQueries &queries, std::string_view sql,
                   const std::vector<QueryValue> &values, const RunBounds &bounds)
    : queries_(queries), connection_(queries.Db()) {
    Statement &statement = queries.StatementFor(sql, bounds.bytes);
    AsRunFailure([&] {
        budget_ = std::make_unique<QueryBudget>(connection_, bounds);
        Bind(statement, values);
        if (queries.ReadInPasses()) {
            values_ = values;
            const int64_t columns = statement.ColumnCount();
            passRows_ =
                std::min(queries.MostRows(),
                         kFirstPassAnswers * (bounds.bytes / (2 * kFirstPassCell * columns)) + 1);
            narrowed_ = true;
        } else {
            passRows_ = queries.MostRows();
        }
        queries.BindRows(statement, passRows_, 0);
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
    if (!(queries_.ReadInPasses() ? StepInPasses() : Step(*budget_, *statement_)))
        return false;
    const int64_t text = RowText(*statement_);
    // A row past a mail's answer cuts the run there; only one past the bound of every row fails.
    const int64_t bytes =
        budget_->Bounds().bytes > 0 ? text + kCellBytes * statement_->ColumnCount() : 0;
    if (!budget_->CountRow(bytes))
        return false;
    if (text > kLargestRow)
        throw QueryFailure(QueryFailure::Kind::Row, kLargestRow, "");
    ++read_;
    bytesRead_ += bytes;
    currentText_ = text;
    done_ = false;
    return true;
}

bool LocalRun::StepInPasses() {
    // Every row the pass let through was handed out, and the answer is not full: the next pass
    // keeps more.
    if (read_ == passRows_ && passRows_ < queries_.MostRows())
        return BeginPass(NextPassRows());
    if (!narrowed_)
        return Step(*budget_, *statement_);
    // The first pass's first step makes its whole sort.
    narrowed_ = false;
    const int64_t longest = 2 * kFirstPassCell * statement_->ColumnCount();
    bool tooLong = false;
    const bool row = SortStep(*statement_, longest, &tooLong);
    if (!tooLong)
        return row;
    // A longer row: the rows may be as wide as the answer.
    return BeginPass(std::min(queries_.MostRows(), read_ + kWideRows));
}

// The first step of a pass, which makes its sort, with SQLite's longest value and record set to
// `longest` (no longer than twice the answer's bytes) for it. `tooLong`, when given, is set for a
// step that met a longer one instead of failing the run.
bool LocalRun::SortStep(Statement &statement, int64_t longest, bool *tooLong) {
    sqlite3 *db = connection_.Handle();
    const int length = sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1);
    const int64_t bound = std::min<int64_t>(2 * int64_t{length}, longest);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, static_cast<int>(std::min<int64_t>(bound, INT_MAX)));
    try {
        QueryBudget::Stepping stepping(*budget_);
        const bool row = statement.Step();
        sqlite3_limit(db, SQLITE_LIMIT_LENGTH, length);
        return row;
    } catch (const std::exception &failure) {
        sqlite3_limit(db, SQLITE_LIMIT_LENGTH, length);
        if (tooLong && sqlite3_errcode(db) == SQLITE_TOOBIG && bound < 2 * int64_t{length} &&
            budget_->CapMet() == QueryBudget::Cap::None &&
            budget_->WhatWasReached() == QueryBudget::Reached::None) {
            *tooLong = true;
            return false;
        }
        return StepFailed(*budget_, failure);
    }
}

// As many rows as hold the rest of the answer at the width of the rows read, a quarter more
// and at least twice the last pass's, so that rows narrower further on cost few passes.
int64_t LocalRun::NextPassRows() const {
    const int64_t left = budget_->Bounds().bytes - bytesRead_;
    const int64_t width = std::max<int64_t>(1, bytesRead_ / std::max<int64_t>(1, read_));
    const int64_t wanted = read_ + left / width + left / width / 4 + 2;
    return std::min(queries_.MostRows(), std::max(2 * passRows_, wanted));
}

bool LocalRun::BeginPass(int64_t rows) {
    Statement &next = AsRunFailure([&]() -> Statement & {
        Statement &other = queries_.OtherPass(*statement_);
        Bind(other, values_);
        queries_.BindRows(other, rows, read_);
        return other;
    });
    passRows_ = rows;
    // The last pass stays open until this one has begun, so that both read one snapshot.
    Statement &last = *statement_;
    statement_ = &next;
    bool row = false;
    try {
        row = SortStep(next, INT64_MAX, nullptr);
    } catch (const QueryFailure &) {
        last.Reset();
        throw;
    }
    last.Reset();
    return row;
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

QueryRunner::QueryRunner(const std::filesystem::path &database, bool handWritten,
                         std::shared_ptr<QueryProcesses> processes)
    : database_(database), handWritten_(handWritten),
      processes_(processes ? std::move(processes) : std::make_shared<QueryProcesses>()) {}

QueryRunner::~QueryRunner() = default;

bool QueryRunner::Serves(const std::filesystem::path &database, bool handWritten) const {
    return handWritten == handWritten_ && database == database_;
}

std::unique_ptr<QueryRun> QueryRunner::Start(const std::string &sql,
                                             const std::vector<QueryValue> &values) {
    const RunRoad road = RunRoad::OnThisThread(handWritten_, database_);
    const RunBounds bounds = BoundsOf(QueryLimitsInForce(), road);
    if (road.InQueryProcess())
        return StartWorkerRun(processes_, database_, handWritten_, sql, values, bounds);
    // Queries made from a definition read its fields with bound values, and the grid reads them
    // fastest here.
    if (!local_)
        local_ = std::make_unique<LocalQueries>(database_, handWritten_);
    return std::make_unique<LocalRun>(*local_, sql, values, bounds);
}

} // namespace lumarc::store
