// The session's memory of choice lists must never let a value through (or keep one out) after the
// list changed: not when another session changed it, not when this session changed it, and not
// when this session's change was rolled back.
#include "lumarc/store/Record.h"
#include "lumarc/store/Session.h"
#include "lumarc/store/Sqlite.h"
#include "lumarc/store/StoreError.h"
#include "lumarc/store/testing/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace lumarc::store {
namespace {

class ChoiceListChecks : public ::testing::Test {
protected:
    void SetUp() override {
        // A connection set of its own: these tests change the sample's lists.
        testing::SampleStore(L"LISTCACHE");
        LogonRequest request{SessionKind::User, L"alice", L"alice-secret", L"SAMPL", L"LISTCACHE"};
        session_ = Session::Open(request);
        other_ = Session::Open(request);
        SetListMembers(*other_, L"Severities", {L"1-Critical", L"2-Major"});
    }

    // A record of the session to set values on; made before any transaction, as record ids are
    // reserved on their own.
    std::unique_ptr<Record> NewDefect() {
        return Record::CreateImported(*session_, *session_->Model().FindType(L"Defect"), L"");
    }

    // Whether the record takes the severity; inside a write transaction of the session the list
    // may be answered from memory.
    static bool Accepts(Record &record, const std::wstring &severity) {
        std::optional<Problem> problem =
            record.SetText(*record.Type().FindField(L"severity"), severity);
        if (problem) {
            EXPECT_EQ(problem->message, msg::kNotInChoiceList);
        }
        return !problem;
    }

    std::unique_ptr<Session> session_;
    std::unique_ptr<Session> other_;
};

TEST_F(ChoiceListChecks, AnotherSessionsChangeIsSeenByTheNextTransaction) {
    std::unique_ptr<Record> record = NewDefect();
    {
        Transaction transaction(session_->DataDb());
        EXPECT_TRUE(Accepts(*record, L"2-Major"));
        EXPECT_FALSE(Accepts(*record, L"5-Trivial"));
        transaction.Commit();
    }
    SetListMembers(*other_, L"Severities", {L"5-Trivial"});
    for (int round = 0; round < 2; ++round) {
        Transaction transaction(session_->DataDb());
        EXPECT_FALSE(Accepts(*record, L"2-Major")) << round;
        EXPECT_TRUE(Accepts(*record, L"5-Trivial")) << round;
    }
    // Outside a transaction the answer comes from the file as well.
    SetListMembers(*other_, L"Severities", {L"2-Major"});
    EXPECT_TRUE(Accepts(*record, L"2-Major"));
    EXPECT_FALSE(Accepts(*record, L"5-Trivial"));
}

TEST_F(ChoiceListChecks, OwnChangesCountAtOnceAndRolledBackOnesNotAtAll) {
    std::unique_ptr<Record> record = NewDefect();
    {
        Transaction transaction(session_->DataDb());
        EXPECT_TRUE(Accepts(*record, L"1-Critical"));
        SetListMembers(*session_, L"Severities", {L"9-Wish"});
        EXPECT_TRUE(Accepts(*record, L"9-Wish"));
        EXPECT_FALSE(Accepts(*record, L"1-Critical"));
        // Not committed: the list stays as it was.
    }
    {
        Transaction transaction(session_->DataDb());
        EXPECT_TRUE(Accepts(*record, L"1-Critical"));
        EXPECT_FALSE(Accepts(*record, L"9-Wish"));
    }
    SetListMembers(*session_, L"Severities", {L"9-Wish"});
    Transaction transaction(session_->DataDb());
    EXPECT_TRUE(Accepts(*record, L"9-Wish"));
    EXPECT_FALSE(Accepts(*record, L"1-Critical"));
}

// Validation at commit, inside the write transaction, checks against the list as it stands then,
// even when the value was taken while the list still held it.
TEST_F(ChoiceListChecks, CommitRefusesAValueRemovedSinceItWasSet) {
    const RecordTypeDef &defect = *session_->Model().FindType(L"Defect");
    const FieldDef &severity = *defect.FindField(L"severity");
    std::unique_ptr<Record> record = Record::Create(*session_, defect, nullptr);
    {
        std::unique_ptr<Record> probe = NewDefect();
        Transaction transaction(session_->DataDb());
        EXPECT_TRUE(Accepts(*probe, L"2-Major")); // the list is in the session's memory now
        transaction.Commit();
    }
    ASSERT_FALSE(record->SetText(*defect.FindField(L"headline"), L"Removed severity"));
    ASSERT_FALSE(record->SetText(severity, L"2-Major"));
    SetListMembers(*other_, L"Severities", {L"1-Critical"});
    std::vector<Problem> problems = record->Commit();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].message, msg::kNotInChoiceList);
    EXPECT_EQ(testing::Sqlite3(testing::DatabaseFile(L"SAMPL", L"LISTCACHE"),
                               "SELECT count(*) FROM \"Defect\" WHERE dbid = " +
                                   std::to_string(record->DbId())),
              "0\n");
}

} // namespace
} // namespace lumarc::store
