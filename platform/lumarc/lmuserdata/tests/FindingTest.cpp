// Finding records across record types (the record manager) and the users and groups access
// control knows.
#include "RecordFixture.h"

#include <AdAccessControl.h>

namespace lumarc::userdata::testing {
namespace {

// Checks the way from an identifier to a record: a lookup by display name or dbid yields the dbid
// of the record type, and a fetch takes that dbid with the same identifier to get the record. A
// family then stands in for its member type. The last test asks the session's access control
// manager for groups and users, and builds a permission set from a group found there.
class Finding : public RecordTest {};

TEST_F(Finding, DisplayIdsAndDbidsLeadToTheirRecordType) {
    AdEntityMgr *records = AdEntityMgr::Get(session_);
    ASSERT_EQ(records, AdEntityMgr::Get(session_));
    // The list stays empty and so restricts nothing, while a filled list limits the lookup to the
    // types it names.
    CStringArray all, onlyCustomers;
    onlyCustomers.Add(L"customer");
    const std::wstring &crash = installation_->crashDefect;

    long handle = records->LookupByDisplayName(crash.c_str(), all);
    EXPECT_EQ(handle, defects_->GetDbId());
    // A defect's id outside the listed types gives 0, the same answer as an id that no record has.
    EXPECT_EQ(records->LookupByDisplayName(crash.c_str(), onlyCustomers), 0);
    EXPECT_EQ(records->LookupByDisplayName(L"SAMPL99999999", all), 0);
    AdEntityPtr record = records->FetchByDisplayName(handle, crash.c_str());
    ASSERT_TRUE(record != NULL);
    EXPECT_EQ(record->GetDisplayName(), CString(crash.c_str()));

    long byDbid = records->LookupByDbId(record->GetDbId(), all);
    EXPECT_EQ(byDbid, defects_->GetDbId());
    EXPECT_EQ(records->FetchByDbId(byDbid, record->GetDbId())->GetDbId(), record->GetDbId());
    // A family name in the list admits its member types, yet the result is the dbid of the member
    // type, not of the family.
    CStringArray family;
    family.Add(L"WorkItems");
    EXPECT_EQ(records->LookupByDbId(record->GetDbId(), family), defects_->GetDbId());

    long customer = records->LookupByDisplayName(L"Acme Corp", all);
    EXPECT_EQ(customer, GetEntityDef(session_, L"Customer")->GetDbId());
    EXPECT_EQ(AdMetadataMgr::DbIdToStringId(
                  session_, records->FetchByDisplayName(customer, L"Acme Corp")->GetDbId()),
              CString(L"Acme Corp"));
    EXPECT_GT(records->GetEntityDefsForSubmit()->GetLength(), 2);
}

TEST_F(Finding, RecordsOfAFamilyAreFoundThroughIt) {
    AdEntityDef *family = GetEntityDefFamily(session_, L"WorkItems");
    AdEntityPtr record = GetEntity(session_, family, installation_->typoDefect.c_str());
    EXPECT_EQ(record->GetEntityDef(), defects_);
    EXPECT_EQ(GetEntityById(session_, family, record->GetDbId())->GetDisplayName(),
              CString(installation_->typoDefect.c_str()));
}

TEST_F(Finding, AccessControlKnowsTheDatabasesUsersAndGroups) {
    AdAccessControlMgr *access = AdAccessControlMgr::Get(session_);
    CArray<long, long> ids;
    CStringArray names;
    access->GetAllKnownGroups(ids, names, 1, 3);
    ASSERT_EQ(names.GetSize(), 3);
    EXPECT_EQ(names[0], CString(L"Engineering"));
    // The name matches whatever its case: "qa" finds the group "QA".
    AdGroup *qa = access->GetGroupByName(L"qa");
    EXPECT_EQ(qa->GetName(), CString(L"QA"));
    EXPECT_EQ(access->LookupGroupByDbId(qa->GetDbId()), qa);
    // An unknown dbid gives null, but an unknown name is a failure.
    EXPECT_EQ(access->LookupGroupByDbId(12345), nullptr);
    EXPECT_FALSE(FailureOf([&] { access->GetGroupByName(L"Nobody"); }).empty());

    access->GetAllKnownUsers(ids, names, 1, 3);
    EXPECT_GE(names.GetSize(), 3);
    AdSessionPtr bob = metadata::testing::LogOn(sample::kBob);
    CArray<long, long> groups;
    access->GetAllGroupsForUser(bob->GetSessionUserId(), groups);
    ASSERT_EQ(groups.GetSize(), 2);
    EXPECT_EQ(groups[1], qa->GetDbId());

    AdPermissionPtr permission = access->BuildPermission();
    permission->SetGroup(qa);
    permission->SetKind(AD_PERMISSION_READ_ONLY);
    permission->SetObjectType(2);
    AdPermissionSetPtr set = access->BuildPermissionSet(&permission, 1);
    ASSERT_EQ(set->GetLength(), 1);
    EXPECT_EQ(set->GetItem(0)->GetGroupName(3), CString(L"QA"));
}

} // namespace
} // namespace lumarc::userdata::testing
