// The like-for-like baseline of the write benchmarks: watches what the store writes (every row it
// inserts, with the transactions it groups them in) and writes exactly those rows again with plain
// SQLite into fresh files that have the store's own tables, columns and indexes, the same journal
// mode and `synchronous`, one transaction per transaction of the store. What the store's
// statements cost on top of that is then our code, not the layout.
//
// The rows are taken with SQLite's pre-update hook, installed on every connection opened while a
// WrittenRows exists (an automatic extension), so nothing in the store is changed to be watched.
#pragma once

#ifndef SQLITE_ENABLE_PREUPDATE_HOOK
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#endif
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace lumarc::bench {

// Rows read back from a file, to be compared row for row: each value as its type's letter
// (i, r, t, b, n) and its text, so that 5 and '5' differ.
struct StoredTable {
    std::string name;
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
};

namespace detail {

inline void Refused(const char *what, sqlite3 *db) {
    std::fprintf(stderr, "reading rows back: %s: %s\n", what, db ? sqlite3_errmsg(db) : "");
    std::exit(2);
}

// A read-only connection to `file` for the life of the object.
class ReadOnly {
public:
    explicit ReadOnly(const std::string &file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            Refused(file.c_str(), db_);
    }
    ~ReadOnly() { sqlite3_close(db_); }
    ReadOnly(const ReadOnly &) = delete;
    ReadOnly &operator=(const ReadOnly &) = delete;

    // Each row of `sql`, handed to `row` as the statement.
    template <class Row> void Each(const std::string &sql, Row row) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            Refused(sql.c_str(), db_);
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            row(statement);
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE)
            Refused(sql.c_str(), db_);
    }

private:
    sqlite3 *db_ = nullptr;
};

inline std::string Quote(const std::string &name) {
    std::string quoted = "\"";
    for (char c : name)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

inline std::string Literal(const std::string &text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

inline std::string ValueText(sqlite3_stmt *row, int column) {
    static const char kHex[] = "0123456789abcdef";
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(row, column));
    switch (sqlite3_column_type(row, column)) {
    case SQLITE_INTEGER:
        return std::string("i") + text;
    case SQLITE_FLOAT:
        return std::string("r") + text;
    case SQLITE_TEXT:
        return std::string("t") +
               std::string(text, static_cast<size_t>(sqlite3_column_bytes(row, column)));
    case SQLITE_BLOB: {
        const auto *bytes = static_cast<const unsigned char *>(sqlite3_column_blob(row, column));
        std::string hex = "b";
        for (int i = 0; i < sqlite3_column_bytes(row, column); ++i) {
            hex += kHex[bytes[i] >> 4];
            hex += kHex[bytes[i] & 15];
        }
        return hex;
    }
    default:
        return "n";
    }
}

// A column's value as an SQL literal of its type.
inline std::string ValueLiteral(sqlite3_stmt *row, int column) {
    switch (sqlite3_column_type(row, column)) {
    case SQLITE_INTEGER:
        return std::to_string(sqlite3_column_int64(row, column));
    case SQLITE_FLOAT: {
        char number[32];
        std::snprintf(number, sizeof number, "%.17g", sqlite3_column_double(row, column));
        return number;
    }
    case SQLITE_TEXT:
        return Literal(std::string(reinterpret_cast<const char *>(sqlite3_column_text(row, column)),
                                   static_cast<size_t>(sqlite3_column_bytes(row, column))));
    case SQLITE_BLOB:
        return "X'" + ValueText(row, column).substr(1) + "'";
    default:
        return "NULL";
    }
}

// The columns that give a table its own order: its rowid or, for a table without one, its primary
// key. The store's tables are keyed by the record's number first, so a record written later comes
// later in that order.
inline std::vector<std::string> OrderColumns(ReadOnly &db, const std::string &table) {
    bool withRowid = true;
    db.Each("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = " + Literal(table) +
                " AND sql LIKE '%WITHOUT ROWID%'",
            [&](sqlite3_stmt *) { withRowid = false; });
    if (withRowid)
        return {"rowid"};
    std::map<int, std::string> key; // by position in the key
    db.Each("SELECT name, pk FROM pragma_table_info(" + Literal(table) + ") WHERE pk > 0",
            [&](sqlite3_stmt *row) {
                key[sqlite3_column_int(row, 1)] =
                    reinterpret_cast<const char *>(sqlite3_column_text(row, 0));
            });
    std::vector<std::string> columns;
    for (const auto &[position, name] : key)
        columns.push_back(name);
    return columns;
}

// The columns as a row value, "(a, b)", each followed by `suffix` (" DESC") when listed for ORDER
// BY.
inline std::string ColumnList(const std::vector<std::string> &columns, const char *suffix = "") {
    std::string list;
    for (const std::string &column : columns)
        list += (list.empty() ? "" : ", ") + Quote(column) + suffix;
    return list;
}

// Where a table's rows stood at a moment: the key of its last row, in SQL ("(5, 2)"), or "" when
// it had none.
inline std::string LastKey(ReadOnly &db, const std::string &table,
                           const std::vector<std::string> &order) {
    std::string last;
    db.Each("SELECT " + ColumnList(order) + " FROM " + Quote(table) + " ORDER BY " +
                ColumnList(order, " DESC") + " LIMIT 1",
            [&](sqlite3_stmt *row) {
                for (int i = 0; i < sqlite3_column_count(row); ++i)
                    last += (i ? ", " : "(") + ValueLiteral(row, i);
                last += ")";
            });
    return last;
}

// The rows of `table` in `db` in the table's own order, appended: those past the key `after` (""
// from the first) up to the key `upTo` ("" to the last).
inline void ReadRows(ReadOnly &db, StoredTable &table, const std::string &after = "",
                     const std::string &upTo = "") {
    const std::vector<std::string> order = OrderColumns(db, table.name);
    const std::string key = "(" + ColumnList(order) + ")";
    std::string sql = "SELECT * FROM " + Quote(table.name);
    if (!after.empty())
        sql += " WHERE " + key + " > " + after;
    if (!upTo.empty())
        sql += (after.empty() ? " WHERE " : " AND ") + key + " <= " + upTo;
    db.Each(sql + " ORDER BY " + ColumnList(order), [&](sqlite3_stmt *row) {
        const int columns = sqlite3_column_count(row);
        if (table.columns.empty())
            for (int i = 0; i < columns; ++i)
                table.columns.emplace_back(sqlite3_column_name(row, i));
        std::vector<std::string> values;
        for (int i = 0; i < columns; ++i)
            values.push_back(ValueText(row, i));
        table.rows.push_back(std::move(values));
    });
}

} // namespace detail

class WrittenRows {
public:
    // One row the store inserted: the file and table it went to, and every column's value.
    struct Row {
        int table = 0;
        std::vector<sqlite3_value *> values;
    };
    // The rows of one of the store's transactions.
    using Group = std::vector<Row>;

    WrittenRows() {
        s_current = this;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&WrittenRows::Install));
    }
    ~WrittenRows() {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&WrittenRows::Install));
        s_current = nullptr;
        for (Group &group : groups_)
            Free(group);
        for (auto &[db, group] : open_)
            Free(group);
    }
    WrittenRows(const WrittenRows &) = delete;
    WrittenRows &operator=(const WrittenRows &) = delete;

    // Rows inserted from now on are kept, grouped by the transaction that commits them.
    void Start() { capturing_ = true; }
    void Stop() { capturing_ = false; }

    const std::vector<Group> &Groups() const { return groups_; }
    // (file, table) of each table a row went to, by Row::table.
    const std::vector<std::pair<std::string, std::string>> &Tables() const { return tables_; }

    // What was changed besides inserts (updates and deletes, which the baseline does not repeat),
    // by "op table".
    const std::map<std::string, long> &OtherChanges() const { return other_; }

    // Whether the store also updated or deleted rows of `table` (its id counters): such a table's
    // rows are not the inserts alone, so they are not compared row for row.
    bool ChangedInPlace(const std::string &table) const {
        for (const auto &[what, n] : other_)
            if (what.substr(what.find(' ') + 1) == table)
                return true;
        return false;
    }

    // Prints the rows per transaction by table, and the other changes.
    void Describe(const char *who) const {
        std::map<std::string, long> rows;
        for (const Group &group : groups_)
            for (const Row &row : group)
                ++rows[tables_[static_cast<size_t>(row.table)].second];
        const double count = groups_.empty() ? 1.0 : static_cast<double>(groups_.size());
        std::printf("%s: %zu transactions watched; rows inserted per transaction:", who,
                    groups_.size());
        for (const auto &[table, n] : rows)
            std::printf(" %s %.2f", table.c_str(), static_cast<double>(n) / count);
        std::printf("\n");
        if (!other_.empty()) {
            std::printf("%s: other changes per transaction:", who);
            for (const auto &[what, n] : other_)
                std::printf(" %s %.3f", what.c_str(), static_cast<double>(n) / count);
            std::printf("\n");
        }
    }

private:
    static int Install(sqlite3 *db, char **, const void *) {
        sqlite3_preupdate_hook(db, &WrittenRows::Changed, nullptr);
        sqlite3_commit_hook(db, &WrittenRows::Committing, db);
        sqlite3_rollback_hook(db, &WrittenRows::RolledBack, db);
        return SQLITE_OK;
    }

    static void RolledBack(void *db) {
        if (WrittenRows *self = s_current) {
            auto open = self->open_.find(static_cast<sqlite3 *>(db));
            if (open != self->open_.end()) {
                Free(open->second);
                self->open_.erase(open);
            }
        }
    }

    static void Free(Group &group) {
        for (Row &row : group)
            for (sqlite3_value *value : row.values)
                sqlite3_value_free(value);
        group.clear();
    }

    static void Changed(void *, sqlite3 *db, int op, const char *schema, const char *table,
                        sqlite3_int64, sqlite3_int64) {
        WrittenRows *self = s_current;
        if (!self || !self->capturing_)
            return;
        const std::string file =
            sqlite3_db_filename(db, schema) ? sqlite3_db_filename(db, schema) : std::string();
        if (op != SQLITE_INSERT) {
            ++self->other_[std::string(op == SQLITE_UPDATE ? "update " : "delete ") + table];
            return;
        }
        Row row;
        row.table = self->TableIndex(file, table);
        const int columns = sqlite3_preupdate_count(db);
        for (int i = 0; i < columns; ++i) {
            sqlite3_value *value = nullptr;
            sqlite3_preupdate_new(db, i, &value);
            row.values.push_back(sqlite3_value_dup(value));
        }
        self->open_[db].push_back(std::move(row));
    }

    static int Committing(void *db) {
        WrittenRows *self = s_current;
        if (self && self->capturing_) {
            auto open = self->open_.find(static_cast<sqlite3 *>(db));
            if (open != self->open_.end() && !open->second.empty()) {
                self->groups_.push_back(std::move(open->second));
                self->open_.erase(open);
            }
        }
        return 0;
    }

    int TableIndex(const std::string &file, const std::string &table) {
        for (size_t i = 0; i < tables_.size(); ++i)
            if (tables_[i].first == file && tables_[i].second == table)
                return static_cast<int>(i);
        tables_.emplace_back(file, table);
        return static_cast<int>(tables_.size() - 1);
    }

    static inline WrittenRows *s_current = nullptr;
    bool capturing_ = false;
    std::map<sqlite3 *, Group> open_;
    std::vector<Group> groups_;
    std::vector<std::pair<std::string, std::string>> tables_;
    std::map<std::string, long> other_;
};

// The rows one measured loop wrote into the watched tables, read back from the store's files
// after the rounds: the rows past each table's last row (in the table's own order) when a section
// of the loop began, up to its last row when the section ended. The marks are taken outside the
// clock, each by one step down the table's key over a connection kept for the purpose, not by
// counting the table.
class LoopRows {
public:
    explicit LoopRows(const WrittenRows &written) : written_(written) {}

    void Begin() { begin_ = Marks(); }
    void End() { spans_.emplace_back(begin_, Marks()); }

    // Every table's rows, in the order of WrittenRows::Tables().
    std::vector<StoredTable> Read() const {
        std::vector<StoredTable> tables;
        for (size_t t = 0; t < written_.Tables().size(); ++t) {
            StoredTable table;
            table.name = written_.Tables()[t].second;
            for (const auto &[from, to] : spans_)
                if (!to[t].empty() && from[t] != to[t])
                    detail::ReadRows(Connection(written_.Tables()[t].first), table, from[t], to[t]);
            tables.push_back(std::move(table));
        }
        return tables;
    }

private:
    detail::ReadOnly &Connection(const std::string &file) const {
        std::unique_ptr<detail::ReadOnly> &db = connections_[file];
        if (!db)
            db = std::make_unique<detail::ReadOnly>(file);
        return *db;
    }

    std::vector<std::string> Marks() const {
        std::vector<std::string> marks;
        for (const auto &[file, table] : written_.Tables()) {
            detail::ReadOnly &db = Connection(file);
            std::vector<std::string> &order = order_[file + '\n' + table];
            if (order.empty())
                order = detail::OrderColumns(db, table);
            marks.push_back(detail::LastKey(db, table, order));
        }
        return marks;
    }

    const WrittenRows &written_;
    mutable std::map<std::string, std::unique_ptr<detail::ReadOnly>> connections_;
    mutable std::map<std::string, std::vector<std::string>> order_; // by file and table
    std::vector<std::string> begin_;
    std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> spans_;
};

// The first difference between the rows the baseline wrote and the rows a measured loop wrote,
// table by table and row for row, or "" when they are the same rows. The measured loop writes the
// same records again, so each value must be the same, except in the columns `renumbered` names:
// the numbers and ids the store gives each record, which must differ consistently (one value of
// the baseline stands for one value of the loop throughout, in whichever table), and those
// `stamped` names, the time the store wrote the row, which must only have the same form. Tables
// the store also changes in place (WrittenRows::ChangedInPlace) are left out.
inline std::string FirstDifference(const WrittenRows &written,
                                   const std::vector<StoredTable> &baseline,
                                   const std::vector<StoredTable> &measured,
                                   const std::set<std::string> &renumbered,
                                   const std::set<std::string> &stamped = {}) {
    std::map<std::string, std::string> forward, backward;
    if (baseline.size() != measured.size())
        return "the tables differ";
    for (size_t t = 0; t < baseline.size(); ++t) {
        const StoredTable &a = baseline[t];
        const StoredTable &b = measured[t];
        if (written.ChangedInPlace(a.name))
            continue;
        if (a.rows.size() != b.rows.size())
            return a.name + ": " + std::to_string(a.rows.size()) + " rows in the baseline, " +
                   std::to_string(b.rows.size()) + " measured";
        for (size_t r = 0; r < a.rows.size(); ++r) {
            if (a.rows[r].size() != b.rows[r].size())
                return a.name + " row " + std::to_string(r) + ": the columns differ";
            for (size_t c = 0; c < a.rows[r].size(); ++c) {
                const std::string &x = a.rows[r][c];
                const std::string &y = b.rows[r][c];
                const std::string where = a.name + " row " + std::to_string(r) + " column " +
                                          a.columns.at(c) + ": baseline '" + x + "', measured '" +
                                          y + "'";
                if (stamped.count(a.columns.at(c))) {
                    if (x.size() != y.size() || x[0] != y[0])
                        return where + " (not a time of the same form)";
                    continue;
                }
                if (!renumbered.count(a.columns.at(c))) {
                    if (x != y)
                        return where;
                    continue;
                }
                auto there = forward.emplace(x, y).first;
                auto back = backward.emplace(y, x).first;
                if (there->second != y || back->second != x)
                    return where + " (numbered inconsistently)";
            }
        }
    }
    return "";
}

// Plain SQLite writing the watched rows again: one fresh file per file of the store, holding the
// written tables with their indexes as the store's file declares them, WAL and synchronous=NORMAL
// (as the store's connections), each group in one BEGIN IMMEDIATE ... COMMIT.
class PlainReplay {
public:
    PlainReplay(const WrittenRows &rows, const std::filesystem::path &folder) : rows_(rows) {
        std::map<std::string, sqlite3 *> byFile;
        for (const auto &[file, table] : rows.Tables()) {
            sqlite3 *&db = byFile[file];
            if (!db) {
                const std::string path =
                    (folder / ("plain-" + std::to_string(byFile.size()) + ".db")).string();
                Check(sqlite3_open(path.c_str(), &db), db, "open");
                Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL");
                databases_.push_back(db);
            }
            CopySchema(file, table, db);
            // Every column in declaration order, as the pre-update hook gives them. The store
            // replaces a few rows (its record-id counters: a delete, then an insert), which the
            // baseline, with no deletes of its own, writes as one replacing insert.
            sqlite3_stmt *count = nullptr;
            const std::string quoted = Quote(table);
            Check(sqlite3_prepare_v2(db, ("SELECT * FROM " + quoted).c_str(), -1, &count, nullptr),
                  db, "columns");
            std::string sql = "INSERT OR REPLACE INTO " + quoted + " VALUES (";
            for (int i = 0; i < sqlite3_column_count(count); ++i)
                sql += (i ? ", ?" : "?") + std::to_string(i + 1);
            sqlite3_finalize(count);
            sqlite3_stmt *insert = nullptr;
            Check(sqlite3_prepare_v2(db, (sql + ")").c_str(), -1, &insert, nullptr), db, "insert");
            inserts_.push_back(insert);
            tableDb_.push_back(db);
        }
        for (sqlite3 *db : databases_) {
            sqlite3_stmt *begin = nullptr, *commit = nullptr;
            Check(sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr), db, "begin");
            Check(sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr), db, "commit");
            begin_[db] = begin;
            commit_[db] = commit;
        }
    }
    ~PlainReplay() {
        for (sqlite3_stmt *insert : inserts_)
            sqlite3_finalize(insert);
        for (auto &[db, statement] : begin_)
            sqlite3_finalize(statement);
        for (auto &[db, statement] : commit_)
            sqlite3_finalize(statement);
        for (sqlite3 *db : databases_)
            sqlite3_close(db);
    }
    PlainReplay(const PlainReplay &) = delete;
    PlainReplay &operator=(const PlainReplay &) = delete;

    // Writes part `part` of `parts` equal parts of the watched transactions, in their order: what
    // the store wrote for as many records, its own occasional transactions (such as reserving
    // record ids) included.
    void WritePart(int part, int parts) {
        const size_t count = rows_.Groups().size();
        const size_t first = count * static_cast<size_t>(part) / static_cast<size_t>(parts);
        const size_t last = count * static_cast<size_t>(part + 1) / static_cast<size_t>(parts);
        for (size_t index = first; index < last; ++index)
            Write(index);
    }

    // Writes group `index` of the watched rows in one transaction (out of line, so that a profile
    // names it).
    [[gnu::noinline]] void Write(size_t index) {
        const WrittenRows::Group &group = rows_.Groups().at(index);
        sqlite3 *db = tableDb_[static_cast<size_t>(group.front().table)];
        Step(begin_[db], db);
        for (const WrittenRows::Row &row : group) {
            sqlite3_stmt *insert = inserts_[static_cast<size_t>(row.table)];
            for (size_t i = 0; i < row.values.size(); ++i)
                sqlite3_bind_value(insert, static_cast<int>(i) + 1, row.values[i]);
            Step(insert, db);
        }
        Step(commit_[db], db);
    }

    // Every row the baseline wrote, read back from its files, in the order of
    // WrittenRows::Tables().
    std::vector<StoredTable> Rows() const {
        std::vector<StoredTable> tables;
        for (size_t t = 0; t < rows_.Tables().size(); ++t) {
            StoredTable table;
            table.name = rows_.Tables()[t].second;
            detail::ReadOnly db(sqlite3_db_filename(tableDb_[t], "main"));
            detail::ReadRows(db, table);
            tables.push_back(std::move(table));
        }
        return tables;
    }

private:
    static std::string Quote(const std::string &name) { return detail::Quote(name); }
    static void Check(int rc, sqlite3 *db, const char *what) {
        if (rc != SQLITE_OK) {
            std::fprintf(stderr, "plain baseline: %s: %s\n", what,
                         db ? sqlite3_errmsg(db) : "no database");
            std::exit(2);
        }
    }
    static void Exec(sqlite3 *db, const std::string &sql) {
        Check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db, sql.c_str());
    }
    static void Step(sqlite3_stmt *statement, sqlite3 *db) {
        if (sqlite3_step(statement) != SQLITE_DONE) {
            std::fprintf(stderr, "plain baseline: %s\n", sqlite3_errmsg(db));
            std::exit(2);
        }
        sqlite3_reset(statement);
    }
    // The table and its indexes as the store's file declares them (the automatic indexes of
    // UNIQUE and PRIMARY KEY come with the table itself).
    static void CopySchema(const std::string &file, const std::string &table, sqlite3 *to) {
        sqlite3 *from = nullptr;
        Check(sqlite3_open_v2(file.c_str(), &from, SQLITE_OPEN_READONLY, nullptr), from, "store");
        sqlite3_stmt *schema = nullptr;
        Check(sqlite3_prepare_v2(from,
                                 "SELECT sql FROM sqlite_master WHERE tbl_name = ?1 AND sql IS NOT "
                                 "NULL ORDER BY type = 'table' DESC",
                                 -1, &schema, nullptr),
              from, "schema");
        sqlite3_bind_text(schema, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(schema) == SQLITE_ROW)
            Exec(to, reinterpret_cast<const char *>(sqlite3_column_text(schema, 0)));
        sqlite3_finalize(schema);
        sqlite3_close(from);
    }

    const WrittenRows &rows_;
    std::vector<sqlite3 *> databases_;
    std::vector<sqlite3_stmt *> inserts_;
    std::vector<sqlite3 *> tableDb_;
    std::map<sqlite3 *, sqlite3_stmt *> begin_;
    std::map<sqlite3 *, sqlite3_stmt *> commit_;
};

} // namespace lumarc::bench
