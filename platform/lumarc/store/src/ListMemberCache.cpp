// Choice-list membership kept per session, trusted only while the connection proves that nobody
// else has written since it was read.
#include "lumarc/store/ListMemberCache.h"

#include "lumarc/store/Sqlite.h"

#include "lumarc/text.h"

namespace lumarc::store {

bool ListMemberCache::QueryMember(Connection &db, long listId, const std::wstring &value) {
    auto row = db.Cached("SELECT 1 FROM list_member WHERE listdef_id = ?1 AND member = ?2");
    row->Bind(1, static_cast<int64_t>(listId)).Bind(2, value);
    return row->Step();
}

bool ListMemberCache::Contains(Connection &db, long listId, const std::wstring &value) {
    if (!db.InStoreTransaction() || db.TransactionSerial() == untrustedSerial_)
        return QueryMember(db, listId, value);
    if (stamp_ != db.ForeignChanges()) {
        lists_.clear();
        stamp_ = db.ForeignChanges();
    }
    auto found = lists_.find(listId);
    if (found == lists_.end()) {
        // Kept as stored (UTF-8) and compared as SQLite compares them: byte for byte.
        std::unordered_set<std::string> members;
        auto rows = db.Cached("SELECT member FROM list_member WHERE listdef_id = ?1");
        rows->Bind(1, static_cast<int64_t>(listId));
        while (rows->Step())
            members.insert(rows->Utf8(0));
        found = lists_.emplace(listId, std::move(members)).first;
    }
    return found->second.count(text::ToUtf8(value)) != 0;
}

void ListMemberCache::Invalidate(Connection &db) {
    lists_.clear();
    stamp_ = UINT64_MAX;
    untrustedSerial_ = db.InStoreTransaction() ? db.TransactionSerial() : UINT64_MAX;
}

} // namespace lumarc::store
