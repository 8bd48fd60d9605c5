// Writes nested in a write transaction: what a whole-or-nothing transaction keeps when a nested
// write fails, and that what the engine learned earlier in a transaction (a validation that found
// nothing, the record it just wrote) is trusted only while the file is as it was then, rolled-back
// savepoints included. The files are read back with the sqlite3 shell.
#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/Record.h"
#include "lumarc/store/Session.h"
#include "lumarc/store/Sqlite.h"
#include "lumarc/store/StoreError.h"
#include "lumarc/store/testing/StoreTestSupport.h"
#include "lumarc/text.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace lumarc::store {
namespace {

const wchar_t kNestedWritesSet[] = L"NESTEDWRITES";

class NestedWrites : public ::testing::Test {
protected:
    void SetUp() override {
        // A connection set of its own: these tests change the sample's lists.
        testing::SampleStore(kNestedWritesSet);
        LogonRequest request{SessionKind::User, L"alice", L"alice-secret", L"SAMPL",
                             kNestedWritesSet};
        session_ = Session::Open(request);
        SetListMembers(*session_, L"Severities", {L"1-Critical", L"2-Major"});
    }
    void TearDown() override { ClearInjectedFaults(); }

    // A defect with its mandatory values set, made before any transaction (record ids are
    // reserved on their own).
    std::unique_ptr<Record> NewDefect(const std::wstring &headline) {
        std::unique_ptr<Record> record =
            Record::CreateImported(*session_, *session_->Model().FindType(L"Defect"), L"");
        EXPECT_FALSE(record->SetText(Field(*record, L"headline"), headline));
        EXPECT_FALSE(record->SetText(Field(*record, L"severity"), L"1-Critical"));
        return record;
    }

    static const FieldDef &Field(const Record &record, const wchar_t *name) {
        return *record.Type().FindField(name);
    }

    // The defects of the file whose headline starts with `prefix`, as the sqlite3 shell reads
    // them: "headline|severity" lines in headline order.
    static std::string Stored(const std::string &prefix) {
        return testing::Sqlite3(testing::DatabaseFile(L"SAMPL", kNestedWritesSet),
                                "SELECT headline, severity FROM \"Defect\" WHERE headline LIKE '" +
                                    prefix + "%' ORDER BY headline");
    }

    Connection &Db() { return session_->DataDb(); }

    std::unique_ptr<Session> session_;
};

// A record written, then one whose commit fails after its row was written: a transaction of
// savepoints keeps the first, a whole one keeps neither and says so at its commit. A nested
// transaction that wrote nothing spoils nothing.
TEST_F(NestedWrites, AWholeTransactionKeepsNothingOfAFailedNestedWrite) {
    struct Case {
        const char *name;
        Transaction::Nesting nesting;
        bool secondFails;
        bool commitThrows;
        std::string kept;
    };
    const Case cases[] = {
        {"savepoints", Transaction::Savepoints, true, false, "savepoints-1|1-Critical\n"},
        {"whole", Transaction::Whole, true, true, ""},
        {"whole-unwritten", Transaction::Whole, false, false, "whole-unwritten-1|1-Critical\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string prefix = c.name;
        std::unique_ptr<Record> first = NewDefect(text::FromUtf8(prefix + "-1"));
        std::unique_ptr<Record> second = NewDefect(text::FromUtf8(prefix + "-2"));
        bool threw = false;
        try {
            Transaction outer(Db(), c.nesting);
            EXPECT_TRUE(first->Commit().empty());
            if (c.secondFails) {
                // Its row and texts are written when the commit fails.
                FailOnCall("Commit", 1);
                EXPECT_THROW(second->Commit(), StoreError);
            } else {
                Transaction unwritten(Db());
            }
            outer.Commit();
        } catch (const StoreError &) {
            threw = true;
        }
        EXPECT_EQ(threw, c.commitThrows);
        EXPECT_EQ(Stored(prefix), c.kept);
        EXPECT_FALSE(Db().InTransaction());
    }
}

// A validation that found nothing is made again at commit when the file changed since, even
// inside the same transaction: here the value's list loses it, by this session's own write or by
// a rolled-back savepoint that had added it. When nothing changed the record is written.
TEST_F(NestedWrites, ACommitValidatesAgainWhenTheFileChangedSinceTheValidation) {
    enum class Between { Nothing, ListChanged, SavepointRolledBack };
    struct Case {
        const char *name;
        Between between;
        const wchar_t *severity;
        bool refused;
    };
    const Case cases[] = {
        {"unchanged", Between::Nothing, L"2-Major", false},
        {"list-changed", Between::ListChanged, L"2-Major", true},
        {"rolled-back", Between::SavepointRolledBack, L"7-Added", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetListMembers(*session_, L"Severities", {L"1-Critical", L"2-Major"});
        std::unique_ptr<Record> record = NewDefect(text::FromUtf8(std::string(c.name) + "-1"));
        Transaction transaction(Db());
        {
            Transaction added(Db());
            if (c.between == Between::SavepointRolledBack)
                SetListMembers(*session_, L"Severities", {L"1-Critical", L"7-Added"});
            EXPECT_FALSE(record->SetText(Field(*record, L"severity"), c.severity));
            EXPECT_TRUE(record->Validate().empty());
            if (c.between != Between::SavepointRolledBack)
                added.Commit();
        }
        if (c.between == Between::ListChanged)
            SetListMembers(*session_, L"Severities", {L"1-Critical"});
        std::vector<Problem> problems = record->Commit();
        ASSERT_EQ(problems.size(), c.refused ? 1u : 0u);
        if (c.refused) {
            EXPECT_EQ(problems.front().message, msg::kNotInChoiceList);
        }
        transaction.Commit();
        EXPECT_EQ(Stored(c.name), c.refused ? std::string() : std::string(c.name) + "-1|2-Major\n");
    }
}

// History lines staged for a record written in a savepoint that was then rolled back find no
// record: the engine's memory of the record it just wrote ends with the savepoint.
TEST_F(NestedWrites, HistoryOfARecordWhoseSavepointWasRolledBackIsRefused) {
    std::unique_ptr<Record> record = NewDefect(L"rolled-back-history");
    Transaction transaction(Db());
    {
        Transaction written(Db());
        ASSERT_TRUE(record->Commit().empty());
    }
    HistoryEntry line;
    line.recordDbId = record->DbId();
    line.recordTypeId = record->Type().id;
    line.actionTimestamp = L"2024-01-02 03:04:05";
    line.user = L"alice";
    line.action = L"Import";
    line.newState = L"Submitted";
    std::vector<int> refused;
    std::vector<Problem> problems = StageHistory(*session_, &line, 1, &refused);
    RevertStagedHistory(*session_);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems.front().message, msg::kUnknownRecord);
    EXPECT_EQ(refused, std::vector<int>{1});
    transaction.Commit();
    EXPECT_EQ(Stored("rolled-back-history"), "");
}

// A kept statement leased again while a reader still steps it (a walk that asks the same
// question of each row it reads) gets a statement of its own: rebinding the kept one would
// change the text the first reader's statement points into, or fail.
TEST(CachedStatements, ALeaseOfAStatementInUseGetsOneOfItsOwn) {
    Connection db(std::filesystem::path(lumarc::testing::MakeScratchDir("leases")) / "leases.db",
                  Connection::Mode::Create);
    static const char kSql[] = "SELECT ?1 || x FROM (SELECT 1 AS x UNION ALL SELECT 2) ORDER BY x";
    for (const bool byAddress : {true, false}) {
        SCOPED_TRACE(byAddress ? "kept text" : "text made at run time");
        auto lease = [&] { return byAddress ? db.Cached(kSql) : db.Cached(std::string(kSql)); };
        std::vector<std::string> read;
        {
            Connection::Lease outer = lease();
            outer->Bind(1, std::wstring(L"outer-text-"));
            while (outer->Step()) {
                read.push_back(outer->Utf8(0));
                Connection::Lease inner = lease();
                inner->Bind(1, std::wstring(L"inner, a longer text than the outer one-"));
                ASSERT_TRUE(inner->Step());
                read.push_back(inner->Utf8(0));
            }
        }
        EXPECT_EQ(read, (std::vector<std::string>{
                            "outer-text-1", "inner, a longer text than the outer one-1",
                            "outer-text-2", "inner, a longer text than the outer one-1"}));
        // The kept statement is ready again for the next lease.
        Connection::Lease again = lease();
        again->Bind(1, std::wstring(L"again-"));
        ASSERT_TRUE(again->Step());
        EXPECT_EQ(again->Utf8(0), "again-1");
    }
}

} // namespace
} // namespace lumarc::store
