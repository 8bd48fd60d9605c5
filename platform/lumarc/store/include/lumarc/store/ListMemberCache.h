// The members of the choice lists a session has checked values against, so that setting and
// validating a list field does not query the user database for every value. The cache answers
// only inside a store write transaction, where no other connection can change the lists, and
// only while the connection has seen no change from elsewhere; outside, every question goes to
// the database as before.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace lumarc::store {

class Connection;

class ListMemberCache {
public:
    bool Contains(Connection &db, long listId, const std::wstring &value);
    // After the session changed a list: forgets everything, and trusts nothing read during the
    // rest of the current transaction (it may still roll back).
    void Invalidate(Connection &db);

private:
    static bool QueryMember(Connection &db, long listId, const std::wstring &value);

    std::unordered_map<long, std::unordered_set<std::string>> lists_;
    uint64_t stamp_ = UINT64_MAX;
    uint64_t untrustedSerial_ = UINT64_MAX;
};

} // namespace lumarc::store
