// The rows of a run: the window in memory and the spill behind it.
#include "RowWindow.h"

#include "lumarc/store/Sqlite.h"
#include "lumarc/text.h"

#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

namespace lumarc::query {

// One table (n, c0, c1, ...) in a private temporary database: SQLite keeps it in a bounded page
// cache and a temporary file, removed when the connection closes. Nothing here is durable, so
// nothing is journalled or synced.
class RowSpill {
public:
    explicit RowSpill(size_t columns)
        : db_(std::filesystem::path(), store::Connection::Mode::Create) {
        db_.Exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-2048");
        std::string create = "CREATE TABLE spill (n INTEGER PRIMARY KEY";
        std::string insert = "INSERT OR REPLACE INTO spill VALUES (?1";
        for (size_t i = 0; i < columns; ++i) {
            create += ", c" + std::to_string(i);
            insert += ", ?" + std::to_string(i + 2);
        }
        db_.Exec(create + ")");
        put_.emplace(db_.Prepare(insert + ")"));
        const std::string get = "SELECT * FROM spill WHERE n BETWEEN ?1 AND ?2 ORDER BY n";
        forward_.emplace(db_.Prepare(get));
        back_.emplace(db_.Prepare(get + " DESC"));
        columns_ = columns;
    }

    void Put(long row, const std::vector<KeptCell> &cells) {
        store::Statement &put = *put_;
        put.Reset();
        put.Bind(1, int64_t{row});
        // The row's own texts are bound where they are, not copied into the statement, which
        // would keep a copy of the widest row's cells for as long as the spill lives.
        for (size_t i = 0; i < columns_; ++i) {
            const int index = static_cast<int>(i + 2);
            const int bound =
                i >= cells.size() || cells[i].null
                    ? sqlite3_bind_null(put.Handle(), index)
                    : sqlite3_bind_text64(put.Handle(), index, cells[i].text.data(),
                                          cells[i].text.size(), SQLITE_STATIC, SQLITE_UTF8);
            if (bound != SQLITE_OK) {
                put.ClearBindings();
                throw store::QueryFailure(store::QueryFailure::Kind::Failed, 0,
                                          sqlite3_errstr(bound));
            }
        }
        try {
            put.Run();
        } catch (...) {
            put.ClearBindings();
            throw;
        }
        put.ClearBindings();
    }

    // The rows from `from` toward `to` (downward when `to` is the smaller), in that order, each
    // read as long as the rows before it took less than `bytes`: the first always.
    std::vector<KeptRow> Get(long from, long to, int64_t bytes) {
        std::vector<KeptRow> rows;
        const bool back = to < from;
        store::Statement &get = back ? *back_ : *forward_;
        get.Reset();
        get.Bind(1, int64_t{std::min(from, to)}).Bind(2, int64_t{std::max(from, to)});
        int64_t taken = 0;
        while (taken < bytes && get.Step()) {
            KeptRow row;
            row.spilled = true;
            row.cells.resize(columns_);
            for (size_t i = 0; i < columns_; ++i) {
                const int column = static_cast<int>(i + 1);
                KeptCell &cell = row.cells[i];
                cell.null = get.IsNull(column);
                if (!cell.null)
                    cell.text = get.Utf8(column);
            }
            row.bytes = RowBytes(row.cells);
            taken += row.bytes;
            rows.push_back(std::move(row));
        }
        get.Reset();
        return rows;
    }

private:
    store::Connection db_;
    std::optional<store::Statement> put_;
    std::optional<store::Statement> forward_;
    std::optional<store::Statement> back_;
    size_t columns_ = 0;
};

int64_t RowBytes(const std::vector<KeptCell> &cells) {
    int64_t bytes = static_cast<int64_t>(sizeof(KeptRow) + cells.capacity() * sizeof(KeptCell));
    for (const KeptCell &cell : cells)
        // A short text lives inside its cell.
        if (cell.text.capacity() >= sizeof(KeptCell))
            bytes += static_cast<int64_t>(cell.text.capacity() + 1);
    return bytes;
}

RowWindow::RowWindow(long kept, int64_t maxBytes, long block, bool keepPassed)
    : maxKept_(kept > 0 ? kept : 1), maxBytes_(maxBytes > 0 ? maxBytes : 1),
      block_(block > 0 ? block : 1), keepPassed_(keepPassed) {
    if (block_ > maxKept_)
        block_ = maxKept_;
}

RowWindow::~RowWindow() = default;

RowSpill &RowWindow::Spill() {
    if (!spill_) {
        try {
            spill_ = std::make_unique<RowSpill>(columns_);
        } catch (const std::exception &failure) {
            FailWith(failure);
        }
    }
    return *spill_;
}

void RowWindow::Push(KeptRow &&row, bool back) {
    bytes_ += row.bytes;
    if (back) {
        kept_.push_back(std::move(row));
    } else {
        kept_.push_front(std::move(row));
        --first_;
    }
}

void RowWindow::DropFront() {
    KeptRow &row = kept_.front();
    if (keepPassed_ && !row.spilled) {
        try {
            Spill().Put(first_, row.cells);
        } catch (const std::exception &failure) {
            FailWith(failure);
        }
    }
    bytes_ -= row.bytes;
    kept_.pop_front();
    ++first_;
}

void RowWindow::DropBack() {
    KeptRow &row = kept_.back();
    if (keepPassed_ && !row.spilled) {
        try {
            Spill().Put(WindowEnd(), row.cells);
        } catch (const std::exception &failure) {
            FailWith(failure);
        }
    }
    bytes_ -= row.bytes;
    kept_.pop_back();
}

void RowWindow::DropAll() {
    while (!kept_.empty())
        DropBack();
}

void RowWindow::Trim(long row, long keepFrom, long keepTo) {
    while (static_cast<long>(kept_.size()) > maxKept_) {
        if (row - first_ >= WindowEnd() - row)
            DropFront();
        else
            DropBack();
    }
    auto kept = [&](long at) { return at == row || (at >= keepFrom && at <= keepTo); };
    while (bytes_ > maxBytes_ && kept_.size() > 1) {
        // The end farther from the row goes first, the nearer one when the farther is kept.
        const bool frontFarther = row - first_ >= WindowEnd() - row;
        const bool front = frontFarther ? !kept(first_) : kept(WindowEnd());
        if (front ? kept(first_) : kept(WindowEnd()))
            return;
        if (front)
            DropFront();
        else
            DropBack();
    }
}

void RowWindow::Append(std::vector<Cell> &&cells, long keepFrom) {
    const long row = lastRead_ + 1;
    // A window moved back elsewhere makes room for the rows read on from the end.
    if (!kept_.empty() && WindowEnd() != lastRead_)
        DropAll();
    if (kept_.empty())
        first_ = row;
    columns_ = std::max(columns_, cells.size());
    KeptRow kept;
    kept.cells.resize(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        kept.cells[i].null = cells[i].null;
        kept.cells[i].text = text::ToUtf8(cells[i].text);
        // The wide text goes as soon as its UTF-8 is made: a row of megabytes is held at most
        // once wide, and never wide beside its whole UTF-8.
        std::wstring().swap(cells[i].text);
    }
    kept.bytes = RowBytes(kept.cells);
    Push(std::move(kept), true);
    lastRead_ = row;
    Trim(row, keepFrom, row);
}

KeptRow *RowWindow::InWindow(long row) {
    if (kept_.empty() || row < first_ || row > WindowEnd())
        return nullptr;
    return &kept_[static_cast<size_t>(row - first_)];
}

KeptRow *RowWindow::At(long row, long &rowsRead) {
    if (KeptRow *found = InWindow(row))
        return found;
    if (row < 1 || row > lastRead_ || !keepPassed_)
        return nullptr;
    // A block ending at the row when moving back, starting at it otherwise, read from the row
    // outward so that the bytes the window has room for go to the rows nearest it.
    const bool back = !kept_.empty() && row < first_;
    const long from = back ? std::max(1L, row - block_ + 1) : row;
    const long to = back ? row : std::min(lastRead_, row + block_ - 1);
    const bool touches = !kept_.empty() && to >= first_ - 1 && from <= WindowEnd() + 1;
    if (!touches)
        DropAll();
    const int64_t room = std::max<int64_t>(maxBytes_ - bytes_, 1);
    try {
        if (kept_.empty()) {
            std::vector<KeptRow> rows =
                back ? Spill().Get(to, from, room) : Spill().Get(from, to, room);
            rowsRead += static_cast<long>(rows.size());
            first_ = back ? row + 1 : row;
            for (KeptRow &read : rows)
                Push(std::move(read), !back);
        } else if (back) {
            std::vector<KeptRow> rows = Spill().Get(first_ - 1, from, room);
            rowsRead += static_cast<long>(rows.size());
            for (KeptRow &read : rows)
                Push(std::move(read), false);
        } else {
            std::vector<KeptRow> rows = Spill().Get(WindowEnd() + 1, to, room);
            rowsRead += static_cast<long>(rows.size());
            for (KeptRow &read : rows)
                Push(std::move(read), true);
        }
    } catch (const std::exception &failure) {
        FailWith(failure);
    }
    Trim(row, row, row);
    return InWindow(row);
}

void RowWindow::Change(KeptRow &row, size_t column, KeptCell cell) {
    if (column >= row.cells.size())
        return;
    row.cells[column] = std::move(cell);
    row.spilled = false;
    const int64_t bytes = RowBytes(row.cells);
    bytes_ += bytes - row.bytes;
    row.bytes = bytes;
}

} // namespace lumarc::query
