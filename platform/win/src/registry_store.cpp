// The registry's SQLite schema and the key and value operations on it.
#include "registry_store.h"

#include "lumarc/text.h"

#include <chrono>
#include <thread>

namespace lumarc::win::detail {
namespace {

// Key ids are never reused (AUTOINCREMENT), so an open handle to a deleted key cannot come to
// name a newer key that happens to get the same id.
constexpr const char *kSchema = R"(
CREATE TABLE IF NOT EXISTS key(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    parent_id INTEGER NOT NULL,
    name TEXT NOT NULL,
    name_fold TEXT NOT NULL,
    UNIQUE(parent_id, name_fold));
CREATE TABLE IF NOT EXISTS value(
    key_id INTEGER NOT NULL,
    name TEXT NOT NULL,
    name_fold TEXT NOT NULL,
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    PRIMARY KEY(key_id, name_fold)) WITHOUT ROWID;
)";

constexpr const char *kRootNames[RegistryStore::kRootCount] = {
    "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS"};

std::string Utf8(const std::wstring &text) { return lumarc::text::ToUtf8(text); }
std::string Folded(const std::wstring &name) {
    return lumarc::text::ToUtf8(lumarc::text::FoldCase(name));
}

} // namespace

RegistryStore::RegistryStore(const std::string &path) : path_(path), db_(path) {
    // Another process may hold the write lock; wait for it rather than fail.
    sqlite3_busy_timeout(db_.get(), 10000);
    // Switching a new file to WAL needs it to ourselves, and SQLite does not wait for that
    // with the busy handler: processes that create the file together take turns here.
    for (int attempt = 0;; ++attempt) {
        try {
            db_.Execute("PRAGMA journal_mode=WAL");
            break;
        } catch (const SqliteError &error) {
            if (error.code() != SQLITE_BUSY || attempt == 500)
                throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    db_.Execute("PRAGMA synchronous=NORMAL");
    Transaction transaction(db_, Transaction::Kind::write);
    db_.Execute(kSchema);
    // Roots are keys under the pseudo-parent 0.
    for (int root = 0; root < kRootCount; ++root) {
        Statement insert(db_, "INSERT OR IGNORE INTO key(parent_id, name, name_fold) "
                              "VALUES(0, ?1, ?1)");
        insert.BindText(1, kRootNames[root]).Step();
        Statement select(db_, "SELECT id FROM key WHERE parent_id = 0 AND name_fold = ?1");
        select.BindText(1, kRootNames[root]);
        if (!select.Step())
            throw SqliteError(SQLITE_CORRUPT, "registry root missing");
        rootIds_[root] = select.Int(0);
    }
    transaction.Commit();
}

bool RegistryStore::IsRoot(int64_t id) const {
    for (int64_t root : rootIds_)
        if (root == id)
            return true;
    return false;
}

bool RegistryStore::KeyExists(int64_t id) {
    Statement select(db_, "SELECT 1 FROM key WHERE id = ?1");
    return select.Bind(1, id).Step();
}

int64_t RegistryStore::FindChild(int64_t parent, const std::wstring &name) {
    Statement select(db_, "SELECT id FROM key WHERE parent_id = ?1 AND name_fold = ?2");
    select.Bind(1, parent).BindText(2, Folded(name));
    return select.Step() ? select.Int(0) : 0;
}

int64_t RegistryStore::CreateChild(int64_t parent, const std::wstring &name) {
    Statement insert(db_, "INSERT INTO key(parent_id, name, name_fold) VALUES(?1, ?2, ?3)");
    insert.Bind(1, parent).BindText(2, Utf8(name)).BindText(3, Folded(name)).Step();
    return sqlite3_last_insert_rowid(db_.get());
}

bool RegistryStore::HasChildren(int64_t id) {
    Statement select(db_, "SELECT 1 FROM key WHERE parent_id = ?1 LIMIT 1");
    return select.Bind(1, id).Step();
}

std::optional<std::wstring> RegistryStore::ChildName(int64_t parent, uint32_t index) {
    Statement select(db_, "SELECT name FROM key WHERE parent_id = ?1 ORDER BY name_fold "
                          "LIMIT 1 OFFSET ?2");
    select.Bind(1, parent).Bind(2, index);
    if (!select.Step())
        return std::nullopt;
    return lumarc::text::FromUtf8(select.Text(0));
}

void RegistryStore::DeleteTree(int64_t id, bool includeSelf) {
    // SQLite gathers the subquery's rows before it deletes any, so the recursion sees the whole
    // subtree both times.
    constexpr const char *kSubtree = "(WITH RECURSIVE subtree(id) AS ("
                                     " SELECT ?1 UNION SELECT key.id FROM key JOIN subtree"
                                     " ON key.parent_id = subtree.id) SELECT id FROM subtree)";
    Statement values(db_, (std::string("DELETE FROM value WHERE key_id IN ") + kSubtree).c_str());
    values.Bind(1, id).Step();
    Statement keys(db_, (std::string("DELETE FROM key WHERE id IN ") + kSubtree +
                         (includeSelf ? "" : " AND id <> ?1"))
                            .c_str());
    keys.Bind(1, id).Step();
}

std::optional<RegistryStore::Value> RegistryStore::GetValue(int64_t key, const std::wstring &name) {
    Statement select(db_, "SELECT name, type, data FROM value WHERE key_id = ?1 AND "
                          "name_fold = ?2");
    select.Bind(1, key).BindText(2, Folded(name));
    if (!select.Step())
        return std::nullopt;
    return Value{lumarc::text::FromUtf8(select.Text(0)), static_cast<DWORD>(select.Int(1)),
                 select.Blob(2)};
}

std::optional<RegistryStore::Value> RegistryStore::ValueAt(int64_t key, uint32_t index) {
    Statement select(db_, "SELECT name, type, data FROM value WHERE key_id = ?1 "
                          "ORDER BY name_fold LIMIT 1 OFFSET ?2");
    select.Bind(1, key).Bind(2, index);
    if (!select.Step())
        return std::nullopt;
    return Value{lumarc::text::FromUtf8(select.Text(0)), static_cast<DWORD>(select.Int(1)),
                 select.Blob(2)};
}

void RegistryStore::SetValue(int64_t key, const std::wstring &name, DWORD type,
                             const std::string &data) {
    // An existing value keeps the spelling of its name, as Windows keeps it.
    Statement update(db_, "UPDATE value SET type = ?3, data = ?4 WHERE key_id = ?1 AND "
                          "name_fold = ?2");
    update.Bind(1, key).BindText(2, Folded(name)).Bind(3, type).BindBlob(4, data).Step();
    if (sqlite3_changes(db_.get()) > 0)
        return;
    Statement insert(db_, "INSERT INTO value(key_id, name, name_fold, type, data) "
                          "VALUES(?1, ?2, ?3, ?4, ?5)");
    insert.Bind(1, key).BindText(2, Utf8(name)).BindText(3, Folded(name)).Bind(4, type);
    insert.BindBlob(5, data).Step();
}

bool RegistryStore::DeleteValue(int64_t key, const std::wstring &name) {
    Statement remove(db_, "DELETE FROM value WHERE key_id = ?1 AND name_fold = ?2");
    remove.Bind(1, key).BindText(2, Folded(name)).Step();
    return sqlite3_changes(db_.get()) > 0;
}

} // namespace lumarc::win::detail
