// Duplicate links (no link to itself, no cycles) and mastership across two sites.
#include "RecordFixture.h"

#include "lumarc/store/SampleInstallation.h"

namespace lumarc::userdata::testing {
namespace {

// Tests two sets of rules on sample defects: how duplicate links behave, and which site may change
// a record. The Duplicates cases mark, commit and unmark records in one session and check both the
// objects and the stored rows. The Mastership cases add a second site with a session of its own,
// so that a record can be tried both where it is mastered and where it is not. Refused calls go
// through FailureOf and are recognised by a part of their message.
class Duplicates : public RecordTest {
protected:
    void MarkAndCommit(const AdEntityPtr &duplicate, const AdEntityPtr &original) {
        // ASSERT_EQ leaves only the function it stands in, so a failed commit is reported here but
        // the calling test goes on.
        MarkEntityAsDuplicate(session_, duplicate, original, Action(L"Duplicate"), 0);
        ASSERT_EQ(duplicate->Commit(), CString());
    }
};

TEST_F(Duplicates, MarkingLinksTheRecordAndMovesItToTheDuplicateState) {
    AdEntityPtr original = SubmitDefect(L"The original");
    AdEntityPtr copy = SubmitDefect(L"The copy");
    // The last argument is 1 here and 0 in the other calls; MarkEntityAsDuplicate ignores it.
    MarkEntityAsDuplicate(session_, copy, original, defects_->LookupActionDef(4), 1);
    // Marking opens an action on the copy, and the object already counts as a duplicate before the
    // commit. The stored state and the link are checked only after it.
    EXPECT_TRUE(copy->IsEditable());
    EXPECT_TRUE(copy->IsDuplicate());
    ASSERT_EQ(copy->Commit(), CString());
    EXPECT_EQ(StoredState(copy), "Duplicate\n");
    EXPECT_EQ(copy->GetOriginalId(), original->GetDisplayName());

    AdLinkSetPtr links = AdLinkMgr::Get(session_)->GetChildLinks(original, 2);
    ASSERT_EQ(links->GetLength(), 1);
    EXPECT_EQ(links->GetItem(0)->GetChildEntityId(), copy->GetDbId());
    // The row should hold link type 2, the number also passed to GetChildLinks, and equal parent
    // and child types, as both records are defects. The comparison yields 1, hence 2|1.
    EXPECT_EQ(Sqlite3(database_, "SELECT link_type_enum, parent_entitydef_id = child_entitydef_id "
                                 "FROM parent_child_links WHERE child_dbid = " +
                                     std::to_string(copy->GetDbId()) + ";"),
              "2|1\n");

    // Unmarking is an action too and needs its own commit before the stored state changes and the
    // link is gone.
    UnmarkEntityAsDuplicate(session_, copy, defects_->LookupActionDef(5));
    ASSERT_EQ(copy->Commit(), CString());
    EXPECT_FALSE(copy->IsDuplicate());
    EXPECT_EQ(StoredState(copy), "Opened\n");
    EXPECT_EQ(AdLinkMgr::Get(session_)->GetChildLinks(original, 2)->GetLength(), 0);
}

TEST_F(Duplicates, ARecordCannotDuplicateItselfNorCloseACycle) {
    AdEntityPtr a = SubmitDefect(L"A");
    AdEntityPtr b = SubmitDefect(L"B");
    AdEntityPtr c = SubmitDefect(L"C");
    // No action is named, which ActionOf allows, so the refusal comes from the link to itself and
    // not from a missing action.
    EXPECT_TRUE(Contains(FailureOf([&] { MarkEntityAsDuplicate(session_, a, a, nullptr, 0); }),
                         L"cannot be a duplicate of itself"));
    // Both links are committed, so that the chain from c through b to a exists before a is tried
    // as a duplicate of c.
    MarkAndCommit(b, a);
    MarkAndCommit(c, b);
    // a <- b <- c: a as a duplicate of c would close the circle.
    std::wstring cycle = FailureOf([&] { MarkEntityAsDuplicate(session_, a, c, nullptr, 0); });
    EXPECT_TRUE(Contains(cycle, L"already, directly or through others, a duplicate of"))
        << Narrow(cycle.c_str());
    // A refused mark must leave a as it was, with neither an open action nor a link.
    EXPECT_FALSE(a->IsEditable());
    EXPECT_FALSE(a->IsDuplicate());
    EXPECT_TRUE(Contains(FailureOf([&] { UnmarkEntityAsDuplicate(session_, a, nullptr); }),
                         L"is not a duplicate"));
    // A duplicate cannot be marked again until it is unmarked.
    AdEntityPtr d = SubmitDefect(L"D");
    EXPECT_TRUE(Contains(FailureOf([&] { MarkEntityAsDuplicate(session_, b, d, nullptr, 0); }),
                         L"cannot be run"));
}

// Here session_ works at the main site and east_ at the second one, and the tests compare what
// each may do with the same record.
class Mastership : public RecordTest {
protected:
    void SetUp() override {
        // The base fixture goes first: the second site is added to the installation it prepares,
        // and the logon needs that site to exist.
        RecordTest::SetUp();
        store::sample::BuildSecondSite(L"default", L"east");
        east_ = metadata::testing::LogOn(sample::kAlice, sample::kDatabase, L"east");
    }

    // The session is a parameter so that one id can be looked up at either site. GetEntity fails
    // on an unknown id, so the result needs no null check.
    AdEntityPtr Find(const AdSessionPtr &session, const std::wstring &id) {
        return GetEntity(session, GetEntityDef(session, L"Defect"), id.c_str());
    }

    AdSessionPtr east_;
};

TEST_F(Mastership, EachSiteChangesOnlyTheRecordsItMasters) {
    EXPECT_EQ(east_->GetLocalReplica()->GetName(), CString(L"EAST"));
    EXPECT_EQ(session_->GetLocalReplica()->GetName(), CString(L"SAMPL"));

    AdEntityPtr eastHere = Find(session_, installation_->eastDefect);
    AdEntityPtr crashHere = Find(session_, installation_->crashDefect);
    EXPECT_FALSE(eastHere->SiteHasMastership());
    EXPECT_EQ(eastHere->GetMastership()->GetName(), CString(L"EAST"));
    EXPECT_EQ(Value(eastHere, L"vlmr_mastership"), CString(L"EAST"));
    EXPECT_TRUE(crashHere->SiteHasMastership());
    // The refusal comes when the action begins, before any field is changed or committed.
    std::wstring refused = FailureOf([&] { EditEntity(session_, eastHere, Action(L"Open")); });
    EXPECT_TRUE(Contains(refused, L"mastered at the site \"East site\""))
        << Narrow(refused.c_str());

    AdEntityDef *eastDefects = GetEntityDef(east_, L"Defect");
    AdEntityPtr eastThere = Find(east_, installation_->eastDefect);
    EXPECT_TRUE(eastThere->SiteHasMastership());
    // The action refused at the main site goes through here, up to the commit. crashDefect below
    // is the reverse case, mastered at the main site and refused in the east.
    EditEntity(east_, eastThere, eastDefects->LookupActionDef(L"Open"));
    EXPECT_EQ(eastThere->Commit(), CString());
    AdEntityPtr crashThere = Find(east_, installation_->crashDefect);
    EXPECT_TRUE(Contains(
        FailureOf([&] { EditEntity(east_, crashThere, eastDefects->LookupActionDef(L"Reopen")); }),
        L"mastered at the site \"Sample main site\""));
}

// A record script runs wherever the record is read; only writing what it changed needs the
// site that masters the record.
TEST_F(Mastership, ARecordScriptRunsEverywhereButWritesOnlyWhereTheRecordIsMastered) {
    const std::string storedPriority = "SELECT ifnull(priority, 'none') FROM Defect WHERE id = '" +
                                       Narrow(installation_->eastDefect.c_str()) + "';";
    const std::string before = Sqlite3(database_, storedPriority);
    // Guards the test itself: with a stored priority of 1, the script's change could not be told
    // from no change.
    ASSERT_NE(before, "1\n");

    AdEntityPtr eastHere = Find(session_, installation_->eastDefect);
    CString message, error;
    FireRecordHookAlias(session_, eastHere, Action(L"Escalate"), message, error);
    EXPECT_EQ(message, CString(L"Escalated to priority 1")) << "the script ran";
    EXPECT_TRUE(Contains(std::wstring(error.GetString()), L"mastered at the site \"East site\""))
        << Narrow(error);
    EXPECT_FALSE(eastHere->IsEditable()) << "the refused change left no action behind";
    // Compared with a freshly loaded copy, so a new priority left behind in the eastHere object
    // alone would be noticed.
    EXPECT_EQ(Value(eastHere, L"priority"),
              Value(Find(session_, installation_->eastDefect), L"priority"));
    EXPECT_EQ(Sqlite3(database_, storedPriority), before);

    AdEntityPtr eastThere = Find(east_, installation_->eastDefect);
    FireRecordHookAlias(east_, eastThere,
                        GetEntityDef(east_, L"Defect")->LookupActionDef(L"Escalate"), message,
                        error);
    EXPECT_EQ(error, CString());
    // Find loads the record again, so the 1 comes from the store and not from the object the
    // script ran on.
    EXPECT_EQ(Value(Find(east_, installation_->eastDefect), L"priority"), CString(L"1"));
}

TEST_F(Mastership, RecordsMadeAtASiteCarryItsNameAndAreMasteredThere) {
    AdEntityPtr made = BuildEntity(east_, GetEntityDef(east_, L"Defect"));
    made->SetFieldValue(L"headline", L"Made in the east");
    ASSERT_EQ(made->Commit(), CString());
    // Only a part of the id is matched, so the test does not depend on the exact number given to
    // the new record.
    EXPECT_TRUE(Contains(made->GetDisplayName(), L"EAST000000"));
    EXPECT_EQ(made->GetMastership()->GetName(), CString(L"EAST"));
    EXPECT_EQ(AdMetadataMgr::DbIdToStringId(east_, made->GetDbId()), made->GetDisplayName());
    // The main site's file is another copy: the record is not there.
    EXPECT_EQ(GetEntityById(session_, defects_, made->GetDbId()), nullptr);
}

} // namespace
} // namespace lumarc::userdata::testing
