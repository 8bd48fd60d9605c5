// Copying repository users and their groups into a user database as records.
#include "lumarc/store/UserMirror.h"

#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/Record.h"
#include "lumarc/store/Session.h"

namespace lumarc::store {
namespace {

// Finds or writes the record that stands for a repository user in a user database. The write first
// prepares the missing group records and the user's record, then commits them all in one
// transaction, so a failure part way leaves none of them committed. The helpers turn a field or
// commit problem into a thrown StoreError, which skips that final commit. A field the record type
// lacks is passed over, so schemas without it still work.
void SetOrFail(Record &record, const wchar_t *fieldName, const std::wstring &value) {
    const FieldDef *field = record.Type().FindField(fieldName);
    if (!field)
        return;
    if (std::optional<Problem> problem = record.SetText(*field, value))
        throw StoreError(problem->message, problem->params);
}

// Only the first problem reaches the caller; the others are dropped.
void CommitOrFail(Record &record) {
    std::vector<Problem> problems = record.Commit();
    if (!problems.empty())
        throw StoreError(problems.front().message, problems.front().params);
}

} // namespace

// The result is empty both when the model has no users type and when the login has no record.
std::optional<MirroredUser> FindMirroredUser(Session &session, const std::wstring &login) {
    const RecordTypeDef *users = session.Model().FindSystemType(kUsersType);
    if (!users)
        return std::nullopt;
    long dbid = FindRecordDbId(session, *users, login);
    if (!dbid)
        return std::nullopt;
    std::unique_ptr<Record> record = Record::Load(session, *users, dbid);
    if (!record)
        return std::nullopt;
    return MirroredUser{dbid, record->MasteringReplicaId()};
}

std::optional<MirroredUser> MirrorMasterUser(Session &session, const UserAccount &user,
                                             const std::vector<GroupAccount> &groups) {
    const RecordTypeDef *users = session.Model().FindSystemType(kUsersType);
    const RecordTypeDef *groupType = session.Model().FindSystemType(kGroupsType);
    if (!users)
        return std::nullopt;

    // Every record is made (and gets its id) before the one transaction that writes them all.
    std::vector<std::unique_ptr<Record>> newGroups;
    std::wstring groupNames;
    for (const GroupAccount &group : groups) {
        // The names are joined by line breaks, with none before the first or after the last.
        if (!groupNames.empty())
            groupNames += L'\n';
        groupNames += group.name;
    }
    // Every group of the repository has its record, so that access control knows them all.
    for (const GroupAccount &group : session.Repo().Groups()) {
        // A group that already has a record is left as it is, its is_active value included.
        if (!groupType || FindRecordDbId(session, *groupType, group.name))
            continue;
        std::unique_ptr<Record> record = Record::CreateImported(session, *groupType, L"");
        SetOrFail(*record, L"name", group.name);
        SetOrFail(*record, L"is_active", group.active ? L"1" : L"0");
        newGroups.push_back(std::move(record));
    }
    std::unique_ptr<Record> userRecord;
    if (long dbid = FindRecordDbId(session, *users, user.login)) {
        userRecord = Record::Load(session, *users, dbid);
        // A user mastered at another site stops the call here, before anything is written.
        if (userRecord && !userRecord->SiteHasMastership()) {
            const ReplicaEntry *site = session.ReplicaByDbId(userRecord->MasteringReplicaId());
            Fail(msg::kMasteredElsewhere,
                 {{L"record", user.login}, {L"site", site ? site->displayName : L""}});
        }
    }
    // An existing record is changed in place and so keeps its id.
    if (userRecord)
        userRecord->BeginImport();
    else
        userRecord = Record::CreateImported(session, *users, L"");

    // Opened only now because UserDatabase::ReserveObjectNumbers refuses to run inside a
    // transaction.
    Transaction transaction(session.DataDb());
    // Groups go first, so the names in the user's groups field belong to records already written.
    for (std::unique_ptr<Record> &group : newGroups)
        CommitOrFail(*group);
    SetOrFail(*userRecord, L"login", user.login);
    SetOrFail(*userRecord, L"full_name", user.fullName);
    SetOrFail(*userRecord, L"email", user.email);
    SetOrFail(*userRecord, L"phone_number", user.phone);
    SetOrFail(*userRecord, L"is_active", user.active ? L"1" : L"0");
    SetOrFail(*userRecord, L"groups", groupNames);
    CommitOrFail(*userRecord);
    FaultPoint("UpgradeMasterUser");
    transaction.Commit();
    return MirroredUser{userRecord->DbId(), userRecord->MasteringReplicaId()};
}

} // namespace lumarc::store
