// The copy of a repository user (and of the groups it belongs to) kept as a record of the
// system record type "users" in each user database.
#pragma once

#include "lumarc/store/Repository.h"

#include <optional>
#include <string>
#include <vector>

namespace lumarc::store {

class Session;

struct MirroredUser {
    long dbid = 0;
    long mastershipReplicaId = 0;
};

// The user's record in the session's user database, if it has one.
std::optional<MirroredUser> FindMirroredUser(Session &session, const std::wstring &login);

// Creates or refreshes the user's record (with `groups`, the user's groups) and makes sure every
// group of the repository has its record, in one transaction. A record
// mastered at another site is refused (kMasteredElsewhere). Nothing when the schema has no
// users type.
std::optional<MirroredUser> MirrorMasterUser(Session &session, const UserAccount &user,
                                             const std::vector<GroupAccount> &groups);

} // namespace lumarc::store
