// The rows of a run: the window in memory and the spill behind it.
#include "RowWindow.h"

#include "lumarc/store/QueryFailure.h"
#include "lumarc/store/Sqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace lumarc::query {

// One table (n, c0, c1, ...) in a private temporary database: SQLite keeps it in a bounded page
// cache and a temporary file, removed when the connection closes. Nothing here is durable, so
// nothing is synced. Its pages are bounded by SQLite (max_page_count), so the file never passes
// the bound: an insert that would is refused, and the journal in memory takes it back whole
// (without one SQLite cannot undo the pages a refused insert wrote, and the table is damaged; it
// holds only the few pages an insert changes, not the new ones it adds).
class RowSpill {
public:
    RowSpill(size_t columns, int64_t bytes)
        : db_(std::filesystem::path(), store::Connection::Mode::Create), bytes_(bytes) {
        db_.Exec("PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF; PRAGMA cache_size=-2048");
        std::string create = "CREATE TABLE spill (n INTEGER PRIMARY KEY";
        std::string insert = "INSERT OR REPLACE INTO spill VALUES (?1";
        for (size_t i = 0; i < columns; ++i) {
            create += ", c" + std::to_string(i);
            insert += ", ?" + std::to_string(i + 2);
        }
        db_.Exec(create + ")");
        if (bytes_ > 0) {
            // The whole pages within the bound; SQLite keeps the pages the empty table takes
            // whatever the bound.
            pageBytes_ = Pragma("page_size");
            db_.Exec("PRAGMA max_page_count=" + std::to_string(bytes_ / pageBytes_));
            mostPages_ = Pragma("max_page_count");
        }
        put_.emplace(db_.Prepare(insert + ")"));
        const std::string get = "SELECT * FROM spill WHERE n BETWEEN ?1 AND ?2 ORDER BY n";
        forward_.emplace(db_.Prepare(get));
        back_.emplace(db_.Prepare(get + " DESC"));
        columns_ = columns;
    }

    // Writes the row; a row the bound leaves no room for throws QueryFailure::Kind::Storage
    // naming the bound, and the spill stays as it was.
    void Put(long row, const std::vector<KeptCell> &cells) {
        store::Statement &put = *put_;
        put.Reset();
        put.Bind(1, int64_t{row});
        // The row's own texts are bound where they are, not copied into the statement, which
        // would keep a copy of the widest row's cells for as long as the spill lives.
        int64_t textBytes = 0;
        for (size_t i = 0; i < columns_; ++i) {
            const int index = static_cast<int>(i + 2);
            const bool null = i >= cells.size() || cells[i].null;
            const int bound =
                null ? sqlite3_bind_null(put.Handle(), index)
                     : sqlite3_bind_text64(put.Handle(), index, cells[i].text.data(),
                                           cells[i].text.size(), SQLITE_STATIC, SQLITE_UTF8);
            if (bound != SQLITE_OK) {
                put.ClearBindings();
                throw store::QueryFailure(store::QueryFailure::Kind::Failed, 0,
                                          sqlite3_errstr(bound));
            }
            if (!null)
                textBytes += static_cast<int64_t>(cells[i].text.size());
        }
        const int stepped = sqlite3_step(put.Handle());
        if (stepped == SQLITE_DONE) {
            put.Reset();
            put.ClearBindings();
            return;
        }
        const std::string words = sqlite3_errmsg(db_.Handle());
        put.Reset();
        put.ClearBindings();
        if ((stepped & 0xFF) == SQLITE_FULL && AtBound(textBytes))
            throw store::QueryFailure(store::QueryFailure::Kind::Storage, bytes_, words);
        throw store::QueryFailure(store::QueryFailure::Kind::Failed, 0, words);
    }

    // The rows from `from` toward `to` (downward when `to` is the smaller), in that order, each
    // read as long as the rows before it took less than `bytes`: the first always. The rows end
    // before the first number the spill does not hold.
    std::vector<KeptRow> Get(long from, long to, int64_t bytes) {
        std::vector<KeptRow> rows;
        const bool back = to < from;
        store::Statement &get = back ? *back_ : *forward_;
        get.Reset();
        get.Bind(1, int64_t{std::min(from, to)}).Bind(2, int64_t{std::max(from, to)});
        int64_t taken = 0;
        for (long next = from; taken < bytes && get.Step(); next += back ? -1 : 1) {
            if (get.Int(0) != next)
                break;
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
    int64_t Pragma(const std::string &name) {
        store::Statement pragma = db_.Prepare("PRAGMA " + name);
        return pragma.Step() ? pragma.Int(0) : 0;
    }

    // Whether a refused row of `textBytes` met the bound, rather than a full disk: the pages it
    // takes (at least its text over the pages' room, and the few of the table's own it may
    // split) would pass the most the spill may have. Only the words depend on it.
    bool AtBound(int64_t textBytes) {
        if (bytes_ <= 0)
            return false;
        const int64_t pages = textBytes / (pageBytes_ - 8) + 16;
        return Pragma("page_count") + pages >= mostPages_;
    }

    store::Connection db_;
    int64_t bytes_;
    int64_t pageBytes_ = 4096;
    int64_t mostPages_ = 0;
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

RowWindow::RowWindow(long kept, int64_t maxBytes, long block, bool keepPassed, int64_t spillBytes)
    : maxKept_(kept > 0 ? kept : 1), maxBytes_(maxBytes > 0 ? maxBytes : 1),
      block_(block > 0 ? block : 1), keepPassed_(keepPassed),
      spillBytes_(spillBytes > 0 ? spillBytes : 0) {
    if (block_ > maxKept_)
        block_ = maxKept_;
}

RowWindow::~RowWindow() = default;

RowSpill &RowWindow::Spill() {
    if (!spill_) {
        try {
            spill_ = std::make_unique<RowSpill>(columns_, spillBytes_);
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

void RowWindow::Drop(bool front, bool hold) {
    KeptRow &row = front ? kept_.front() : kept_.back();
    const long number = front ? first_ : WindowEnd();
    bool held = false;
    if (keepPassed_ && !row.spilled) {
        try {
            Spill().Put(number, row.cells);
        } catch (const store::QueryFailure &failure) {
            if (!hold || failure.kind != store::QueryFailure::Kind::Storage)
                FailKeepingRows(failure);
            held = true;
        } catch (const std::exception &failure) {
            FailWith(failure);
        }
    }
    bytes_ -= row.bytes;
    if (held)
        held_[number] = std::move(row);
    if (front) {
        kept_.pop_front();
        ++first_;
    } else {
        kept_.pop_back();
    }
}

void RowWindow::DropAll(bool hold) {
    while (!kept_.empty())
        Drop(false, hold);
}

void RowWindow::Trim(long row, long keepFrom, long keepTo, bool hold) {
    while (static_cast<long>(kept_.size()) > maxKept_)
        Drop(row - first_ >= WindowEnd() - row, hold);
    auto kept = [&](long at) { return at == row || (at >= keepFrom && at <= keepTo); };
    while (bytes_ > maxBytes_ && kept_.size() > 1) {
        // The end farther from the row goes first, the nearer one when the farther is kept.
        const bool frontFarther = row - first_ >= WindowEnd() - row;
        const bool front = frontFarther ? !kept(first_) : kept(WindowEnd());
        if (front ? kept(first_) : kept(WindowEnd()))
            return;
        Drop(front, hold);
    }
}

void RowWindow::Append(std::vector<Cell> &&cells, long keepFrom) {
    const long row = lastRead_ + 1;
    columns_ = std::max(columns_, cells.size());
    KeptRow kept;
    kept.cells.resize(cells.size());
    // The run's UTF-8 is kept as it came: a row is not copied on its way into the window.
    for (size_t i = 0; i < cells.size(); ++i) {
        kept.cells[i].null = cells[i].null;
        kept.cells[i].text = std::move(cells[i].text);
    }
    kept.bytes = RowBytes(kept.cells);
    // A window moved back elsewhere makes room for the rows read on from the end.
    if (!kept_.empty() && WindowEnd() != lastRead_)
        DropAll(false);
    if (kept_.empty())
        first_ = row;
    Push(std::move(kept), true);
    lastRead_ = row;
    Trim(row, keepFrom, row, false);
}

KeptRow *RowWindow::InWindow(long row) {
    if (auto held = held_.find(row); held != held_.end())
        return &held->second;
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
    // outward so that the bytes the window has room for go to the rows nearest it. It ends before
    // a row held beside the window, which the spill does not hold as it is.
    const bool back = !kept_.empty() && row < first_;
    long from = back ? std::max(1L, row - block_ + 1) : row;
    long to = back ? row : std::min(lastRead_, row + block_ - 1);
    if (auto after = held_.upper_bound(row); !back && after != held_.end())
        to = std::min(to, after->first - 1);
    if (auto before = held_.lower_bound(row); back && before != held_.begin())
        from = std::max(from, std::prev(before)->first + 1);
    const bool touches = !kept_.empty() && to >= first_ - 1 && from <= WindowEnd() + 1;
    if (!touches)
        DropAll(true);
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
    Trim(row, row, row, true);
    return InWindow(row);
}

void RowWindow::Change(KeptRow &row, size_t column, KeptCell cell) {
    if (column >= row.cells.size())
        return;
    const bool held = std::any_of(held_.begin(), held_.end(),
                                  [&](const auto &entry) { return &entry.second == &row; });
    row.cells[column] = std::move(cell);
    row.spilled = false;
    const int64_t bytes = RowBytes(row.cells);
    if (!held)
        bytes_ += bytes - row.bytes;
    row.bytes = bytes;
}

} // namespace lumarc::query
