// The rows of a run: the window in memory and the spill behind it.
#include "RowWindow.h"

#include "lumarc/store/Sqlite.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <optional>
#include <string>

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
        get_.emplace(db_.Prepare("SELECT * FROM spill WHERE n BETWEEN ?1 AND ?2 ORDER BY n"));
        columns_ = columns;
    }

    void Put(long row, const std::vector<Cell> &cells) {
        store::Statement &put = *put_;
        put.Reset();
        put.Bind(1, int64_t{row});
        for (size_t i = 0; i < columns_; ++i) {
            int index = static_cast<int>(i + 2);
            if (i >= cells.size() || cells[i].null)
                put.BindNull(index);
            else
                put.Bind(index, cells[i].text);
        }
        put.Run();
    }

    // Rows first to last, in order.
    std::vector<KeptRow> Get(long first, long last) {
        std::vector<KeptRow> rows;
        store::Statement &get = *get_;
        get.Reset();
        get.Bind(1, int64_t{first}).Bind(2, int64_t{last});
        while (get.Step()) {
            KeptRow row;
            row.spilled = true;
            row.cells.resize(columns_);
            for (size_t i = 0; i < columns_; ++i) {
                int column = static_cast<int>(i + 1);
                Cell &cell = row.cells[i];
                cell.null = get.IsNull(column);
                if (!cell.null)
                    cell.text = get.Text(column);
            }
            rows.push_back(std::move(row));
        }
        get.Reset();
        return rows;
    }

private:
    store::Connection db_;
    std::optional<store::Statement> put_;
    std::optional<store::Statement> get_;
    size_t columns_ = 0;
};

RowWindow::RowWindow(long kept, long block, bool keepPassed)
    : maxKept_(kept > 0 ? kept : 1), block_(block > 0 ? block : 1), keepPassed_(keepPassed) {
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

void RowWindow::DropFront() {
    KeptRow &row = kept_.front();
    if (keepPassed_ && !row.spilled) {
        try {
            Spill().Put(first_, row.cells);
        } catch (const std::exception &failure) {
            FailWith(failure);
        }
    }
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
    kept_.pop_back();
}

void RowWindow::DropAll() {
    while (!kept_.empty())
        DropBack();
}

void RowWindow::Trim(long row) {
    while (static_cast<long>(kept_.size()) > maxKept_) {
        if (row - first_ >= WindowEnd() - row)
            DropFront();
        else
            DropBack();
    }
}

void RowWindow::Append(std::vector<Cell> &&cells) {
    long row = lastRead_ + 1;
    // A window moved back elsewhere makes room for the rows read on from the end.
    if (!kept_.empty() && WindowEnd() != lastRead_)
        DropAll();
    if (kept_.empty())
        first_ = row;
    columns_ = std::max(columns_, cells.size());
    kept_.push_back({std::move(cells), false});
    lastRead_ = row;
    Trim(row);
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
    // A block ending at the row when moving back, starting at it otherwise.
    bool back = !kept_.empty() && row < first_;
    long from = back ? std::max(1L, row - block_ + 1) : row;
    long to = back ? row : std::min(lastRead_, row + block_ - 1);
    bool touches = !kept_.empty() && to >= first_ - 1 && from <= WindowEnd() + 1;
    if (!touches) {
        DropAll();
        first_ = from;
    }
    try {
        if (kept_.empty() || from < first_) {
            long until = kept_.empty() ? to : first_ - 1;
            std::vector<KeptRow> rows = Spill().Get(from, until);
            rowsRead += static_cast<long>(rows.size());
            kept_.insert(kept_.begin(), std::make_move_iterator(rows.begin()),
                         std::make_move_iterator(rows.end()));
            first_ = from;
        }
        if (to > WindowEnd()) {
            std::vector<KeptRow> rows = Spill().Get(WindowEnd() + 1, to);
            rowsRead += static_cast<long>(rows.size());
            for (KeptRow &read : rows)
                kept_.push_back(std::move(read));
        }
    } catch (const std::exception &failure) {
        FailWith(failure);
    }
    Trim(row);
    return InWindow(row);
}

} // namespace lumarc::query
