// Groups, users and permissions as access control sees them. In a user database, users and
// groups are the records of the system record types "users" and "groups" (their ids are those
// records' dbids); on the schema repository they are the repository's own accounts.
#include "AdAccessControl.h"

#include "AdSession.h"

#include "lumarc/metadata/SessionState.h"
#include "lumarc/metadata/StoreCall.h"
#include "lumarc/store/FolderAccess.h"
#include "lumarc/store/Record.h"

#include <algorithm>

using lumarc::metadata::EngineOf;
using lumarc::metadata::Text;
using lumarc::metadata::Wide;
namespace store = lumarc::store;

// Answers questions about groups and users from the engine at the time of the call, keeping no
// list of its own. Known supplies id and name pairs, either from the repository's accounts or from
// the records of a system record type, and the names, listings and lookups here are all searched
// out of that list. Group objects come from the session state, so one id leads to one object
// within a session. Permissions are plain holders of values, gathered into sets that keep them
// alive.
IMPLEMENT_DYNAMIC(AdGroup, AdDataObject)
IMPLEMENT_DYNAMIC(AdPermission, AdRefCountObject)

namespace {

// The id and name of every group (or user) the session's database knows, ordered by name.
std::vector<std::pair<long, std::wstring>> Known(store::Session &engine, int systemKind) {
    std::vector<std::pair<long, std::wstring>> known;
    if (engine.OnRepository()) {
        // On the repository, any kind other than kGroupsType is answered with the user accounts,
        // listed by login.
        if (systemKind == store::kGroupsType) {
            for (const store::GroupAccount &group : engine.Repo().Groups())
                known.emplace_back(group.dbid, group.name);
        } else {
            for (const store::UserAccount &user : engine.Repo().Users())
                known.emplace_back(user.dbid, user.login);
        }
        return known;
    }
    // A model without this system type gives an empty list, not a failure.
    const store::RecordTypeDef *type = engine.Model().FindSystemType(systemKind);
    if (type)
        known = store::RecordKeys(engine, *type);
    return known;
}

} // namespace

AdGroup::AdGroup(AdSession *owner, long dbid) {
    AttachToOwner(owner);
    m_dbId = dbid;
}

AdGroup::~AdGroup() = default;

CString AdGroup::GetName() const {
    return AdStoreCall([&] {
        // The name is searched by id on each call, so a renamed group answers with its present
        // name, and an id no longer known gives an empty string.
        for (const auto &[id, name] : Known(EngineOf(SessionOf()), store::kGroupsType)) {
            if (id == m_dbId)
                return Text(name);
        }
        return CString();
    });
}

AdPermission::AdPermission() = default;

AdPermission::~AdPermission() = default;

AdPermissionKind_t AdPermission::GetKind() const { return m_kind; }

void AdPermission::SetKind(AdPermissionKind_t kind) { m_kind = kind; }

// Copies the group's id and name now and keeps no pointer to the group, so a later rename does not
// show here. A null group resets the permission to id 0 and an empty name. GetName reads the
// store, so this call can throw.
void AdPermission::SetGroup(AdGroup *group) {
    m_groupId = group ? group->GetDbId() : 0;
    m_groupName = group ? group->GetName() : CString();
}

long AdPermission::GetGroupId() const { return m_groupId; }

CString AdPermission::GetGroupName(int) const { return m_groupName; }

void AdPermission::SetObjectType(int type) { m_objectType = type; }

int AdPermission::GetObjectType() const { return m_objectType; }

void AdPermission::SetObjectId(long id) { m_objectId = id; }

long AdPermission::GetObjectId() const { return m_objectId; }

AdAccessControlMgr::AdAccessControlMgr(AdSession *owner) : m_owner(owner) {}

AdAccessControlMgr::~AdAccessControlMgr() = default;

AdAccessControlMgr *AdAccessControlMgr::Get(AdSessionPtr session) {
    if (!session)
        return nullptr;
    return AdStoreCall([&] {
        // Called only for its check: a session that has been logged off fails here instead of
        // handing out its manager.
        EngineOf(session.get());
        return session->State().AccessControlMgr();
    });
}

void AdAccessControlMgr::GetAllKnownGroups(CArray<long, long> &ids, CStringArray &names, int,
                                           int) const {
    // Both arrays are emptied before the store is read, so a failing read leaves no old entries
    // behind. Afterwards ids[i] and names[i] describe the same group.
    ids.RemoveAll();
    names.RemoveAll();
    AdStoreCall([&] {
        for (const auto &[id, name] : Known(EngineOf(m_owner), store::kGroupsType)) {
            ids.Add(id);
            names.Add(Text(name));
        }
    });
}

// Fills the arrays as GetAllKnownGroups does, with index i naming the same user in both.
void AdAccessControlMgr::GetAllKnownUsers(CArray<long, long> &ids, CStringArray &names, int,
                                          int) const {
    ids.RemoveAll();
    names.RemoveAll();
    AdStoreCall([&] {
        for (const auto &[id, name] : Known(EngineOf(m_owner), store::kUsersType)) {
            ids.Add(id);
            names.Add(Text(name));
        }
    });
}

void AdAccessControlMgr::GetAllGroupsForUser(long userId, CArray<long, long> &ids) const {
    ids.RemoveAll();
    AdStoreCall([&] {
        store::Session &engine = EngineOf(m_owner);
        // The meaning of userId follows the database: an account's dbid on the repository, the
        // dbid of a users record elsewhere.
        if (engine.OnRepository()) {
            for (const store::GroupAccount &group : engine.Repo().GroupsOf(userId))
                ids.Add(group.dbid);
            return;
        }
        for (long id : store::UserGroupIds(engine, userId))
            ids.Add(id);
    });
}

AdGroup *AdAccessControlMgr::LookupGroupByDbId(long id) const {
    return AdStoreCall([&]() -> AdGroup * {
        // The id is checked against the known groups first, so a number that is no group gives
        // null and no group object is asked for.
        for (const auto &[known, name] : Known(EngineOf(m_owner), store::kGroupsType)) {
            if (known == id)
                return m_owner->State().Group(id);
        }
        return nullptr;
    });
}

// Unlike LookupGroupByDbId, an unknown name is a failure, raised as kUnknownGroup with the name
// asked for. Names are compared by the store's own rule, and a null name is looked up as empty
// text.
AdGroup *AdAccessControlMgr::GetGroupByName(const wchar_t *name) const {
    return AdStoreCall([&] {
        for (const auto &[id, known] : Known(EngineOf(m_owner), store::kGroupsType)) {
            if (store::NamesEqual(known, Wide(name)))
                return m_owner->State().Group(id);
        }
        store::Fail(store::msg::kUnknownGroup, {{L"group", Wide(name)}});
    });
}

AdPermissionPtr AdAccessControlMgr::BuildPermission() const {
    return AdPermissionPtr(new AdPermission());
}

AdPermissionSetPtr AdAccessControlMgr::BuildPermissionSet(AdPermissionPtr *permissions,
                                                          int count) const {
    AdPermissionSetPtr set(new AdPermissionSet());
    // A null array or a count of 0 or less gives an empty set. AddHeld takes its own references,
    // so the caller's array may go afterwards. Null entries keep their place: for {a, null, b} the
    // length is 3 and GetItem(1) returns null.
    for (int i = 0; permissions && i < count; ++i)
        set->AddHeld(permissions[i].get());
    return set;
}
