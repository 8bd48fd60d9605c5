// Logons and what a session tells about its user, rights, database, sites and code page.
#include "lmmetadata.h"

#include <KeMsgException.h>
#include <PdDatabase.h>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>

#include "lumarc/metadata/SessionState.h"
#include "lumarc/metadata/testing/PlatformTestSupport.h"
#include "lumarc/store/SampleInstallation.h"
#include "lumarc/store/testing/StoreTestSupport.h"
#include "testing/private_home.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace sample = lumarc::store::sample;

using lumarc::metadata::testing::FailureOf;
using lumarc::metadata::testing::LogOn;

// Exercises logons and sessions against the sample installation, which the fixture sets up before
// each test. The tests log on as sample users, then compare what the session reports with the
// sample's known accounts, databases and sites. Failures are captured as text by FailureOf and
// searched for a telling phrase. Sessions are held by counted pointers, so several tests depend on
// exactly when a pointer is dropped or logged off.
class Logon : public ::testing::Test {
protected:
    void SetUp() override { lumarc::store::testing::SampleStore(); }
};

TEST_F(Logon, RightPasswordOpensASessionOfThatUser) {
    AdSessionPtr session = LogOn(sample::kAlice);
    ASSERT_TRUE(session != NULL);
    EXPECT_EQ(session->GetSessionUserLoginName(), CString(L"alice"));
    EXPECT_EQ(session->GetSessionUserFullName(), CString(L"Alice Archer"));
    EXPECT_EQ(session->GetSessionUserEmail(), CString(L"alice@example.com"));
    EXPECT_EQ(session->GetSessionUserPassword(), CString(L"alice-secret"));
    EXPECT_EQ(session->GetSessionDbSetName(), CString(L"default"));
    EXPECT_EQ(session->GetSessionDatabase()->GetName(), CString(L"SAMPL"));
    EXPECT_EQ(session->GetSessionDatabase()->GetDbSetName(), CString(L"default"));
}

TEST_F(Logon, SessionEndsWithItsLastPointer) {
    // SQLite removes a WAL file when the last connection to its database closes.
    std::filesystem::path wal = lumarc::store::testing::DatabaseFile(L"SAMPL");
    // Appends to the file name itself; the / operator would have made a path below the database
    // file.
    wal += "-wal";
    AdSessionPtr first = LogOn(sample::kAlice);
    AdSessionPtr second = first;
    EXPECT_TRUE(std::filesystem::exists(wal));
    // The second pointer still holds the session, so its connection, and with it the WAL file,
    // must remain.
    first = nullptr;
    EXPECT_TRUE(std::filesystem::exists(wal));
    second = nullptr;
    EXPECT_FALSE(std::filesystem::exists(wal));
}

// A wrong password and an unknown login must read the same. MASTR is refused here as nonexistent
// although designer logons open it, because these are user logons.
TEST_F(Logon, RefusalsNameTheirReason) {
    struct Case {
        sample::Account account;
        const wchar_t *database;
        const wchar_t *expected;
    };
    const Case cases[] = {
        {{L"alice", L"wrong"}, sample::kDatabase, L"logon of \"alice\" was refused"},
        {{L"nobody", L"alice-secret"}, sample::kDatabase, L"logon of \"nobody\" was refused"},
        {{L"ALICE", L""}, sample::kDatabase, L"logon of \"ALICE\" was refused"},
        {sample::kCarol, sample::kDatabase, L"logon of \"carol\" was refused"},
        {sample::kDave, sample::kDatabase, L"\"dave\" may not use the database \"SAMPL\""},
        {sample::kAlice, L"NOSUCH", L"database \"NOSUCH\" does not exist"},
        {sample::kAlice, L"MASTR", L"database \"MASTR\" does not exist"},
    };
    for (const Case &c : cases) {
        std::wstring failure = FailureOf([&] { LogOn(c.account, c.database); });
        // Only a part of the text is compared, so wording around the reason may change.
        EXPECT_NE(failure.find(c.expected), std::wstring::npos)
            << std::string(failure.begin(), failure.end());
    }
}

// Each library hangs its own object on a session the first time a thread of it asks; threads of
// one session asking at once, for one library's object and for others', each get the one made
// first: none is made twice (the second would free the first while a thread uses it), none lost.
TEST_F(Logon, ThreadsAskingForALibrarysSessionObjectAtOnceGetTheOneMadeFirst) {
    struct Counted : lumarc::metadata::SessionExtension {
        // Counts constructions, so an object made and then thrown away is noticed too.
        explicit Counted(std::atomic<int> &made) { ++made; }
    };
    constexpr int kThreads = 16;
    constexpr int kLibraries = 8;
    // Only the addresses serve as keys, and array elements have distinct ones. The contents don't
    // matter.
    static const char keys[kLibraries] = {};
    // Every round uses a fresh session, because the race exists only while an object hasn't been
    // made yet.
    for (int round = 0; round < 20; ++round) {
        AdSessionPtr session = LogOn(sample::kAlice);
        lumarc::metadata::SessionState &state = session->State();
        std::atomic<int> made[kLibraries] = {};
        std::vector<std::set<const void *>> got(kLibraries);
        std::mutex gotMutex;
        std::condition_variable allThere;
        int there = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                {
                    std::unique_lock<std::mutex> lock(gotMutex);
                    ++there;
                    allThere.notify_all();
                    // Holds every thread until all 16 have arrived, so that they start asking as
                    // close together as possible.
                    allThere.wait(lock, [&] { return there == kThreads; });
                }
                for (int k = 0; k < kLibraries; ++k) {
                    // Thread 3 asks for libraries 3 to 7 and then 0 to 2, and thread 11 does the
                    // same. Each library is thus asked for first by two threads while others ask
                    // for different ones.
                    const int library = (t + k) % kLibraries;
                    Counted &object = state.ExtensionOf<Counted>(&keys[library], [&] {
                        return std::make_unique<Counted>(made[library]);
                    });
                    // Locked only after the object has been obtained, so the test's own mutex
                    // isn't held during the call under test.
                    std::lock_guard<std::mutex> lock(gotMutex);
                    got[static_cast<size_t>(library)].insert(&object);
                }
            });
        for (std::thread &thread : threads)
            thread.join();
        for (int library = 0; library < kLibraries; ++library) {
            // Both checks are needed: a replaced object could reappear at the same address, which
            // only the construction count would show.
            EXPECT_EQ(made[library].load(), 1) << "round " << round << ", library " << library;
            EXPECT_EQ(got[static_cast<size_t>(library)].size(), 1u)
                << "round " << round << ", library " << library;
        }
    }
}

TEST_F(Logon, LoginNamesCompareWithoutCase) {
    AdSessionPtr session = LogOn({L"ALICE", L"alice-secret"});
    // The session reports the login as the account stores it, not as it was typed.
    EXPECT_EQ(session->GetSessionUserLoginName(), CString(L"alice"));
}

TEST_F(Logon, RightsFollowTheAccount) {
    struct Case {
        sample::Account account;
        BOOL superUser, securityAdmin, publicFolderAdmin;
        std::vector<std::wstring> groups;
    };
    const Case cases[] = {
        {sample::kAdmin, TRUE, TRUE, TRUE, {}},
        {sample::kAlice, FALSE, FALSE, TRUE, {L"Engineering"}},
        {sample::kBob, FALSE, FALSE, FALSE, {L"Engineering", L"QA"}},
    };
    for (const Case &c : cases) {
        AdSessionPtr session = LogOn(c.account);
        EXPECT_EQ(session->IsSuperUser(), c.superUser);
        EXPECT_EQ(session->IsSecurityAdmin(), c.securityAdmin);
        EXPECT_EQ(session->IsPublicFolderAdmin(), c.publicFolderAdmin);
        CStringArray groups;
        session->GetSessionUserGroups(groups);
        // Stops the test on a wrong number, since the loop below indexes the array by the expected
        // size. The order of the groups is compared as well.
        ASSERT_EQ(static_cast<size_t>(groups.GetSize()), c.groups.size());
        for (size_t i = 0; i < c.groups.size(); ++i)
            EXPECT_EQ(groups[static_cast<INT_PTR>(i)], CString(c.groups[i].c_str()));
    }
}

// Logging on as a designer is open to alice, who is no superuser; it is the check-out that is
// refused, and it must leave the schema untouched.
TEST_F(Logon, OnlySuperusersCheckSchemasOut) {
    AdSessionPtr alice = AdSessionMgr::DesignerLogon(L"alice", L"alice-secret", L"MASTR", L"");
    AdSchema *schema = GetSchema(alice, L"Sample");
    std::wstring refused = FailureOf([&] { schema->CheckOut(L"try"); });
    EXPECT_NE(refused.find(L"\"alice\" has no right"), std::wstring::npos);
    EXPECT_FALSE(schema->IsCheckedOut());
}

TEST_F(Logon, SystemLogonNeedsNoCredentialsAndGivesAConnection) {
    AdSessionPtr system = AdSessionMgr::UserSystemLogon(L"SAMPL", L"", 1);
    PdDatabase *connection = system->GetDbConn();
    ASSERT_NE(connection, nullptr);
    long count = 0;
    connection->FetchLong(L"SELECT count(*) FROM Defect", &count);
    EXPECT_EQ(count, 4);
    // Log-off destroys the connection, so the pointer obtained above must not be used after this
    // line. The session pointer itself stays valid.
    AdSessionMgr::UserLogoff(system);
    std::wstring after = FailureOf([&] { system->GetDbConn(); });
    EXPECT_NE(after.find(L"logged off"), std::wstring::npos);
}

TEST_F(Logon, SessionsCountAsLoggedOnUntilTheirLogoffEvenWhenReleased) {
    // The count covers the whole process and other tests release sessions without logging off, so
    // only differences from this value mean anything.
    const long before = AdSessionMgr::LoggedOnSessionCount();
    AdSessionPtr schema = AdSessionMgr::DesignerLogon(L"bob", L"bob-secret", L"MASTR", L"");
    AdSessionPtr user = LogOn(sample::kAlice);
    // From here the count goes to before + 1 with the designer's log-off, back to before with the
    // user's, and up to before + 1 again with the released session.
    EXPECT_EQ(AdSessionMgr::LoggedOnSessionCount(), before + 2);
    AdSessionMgr::DesignerLogoff(schema);
    EXPECT_TRUE(schema == NULL);
    EXPECT_EQ(AdSessionMgr::LoggedOnSessionCount(), before + 1);
    // A refused logon opens nothing, and its message does not carry the password; a second
    // log-off counts nothing.
    std::wstring refused =
        FailureOf([] { AdSessionMgr::DesignerLogon(L"bob", L"Zq7-never-shown", L"MASTR", L""); });
    EXPECT_NE(refused.find(L"was refused"), std::wstring::npos);
    EXPECT_EQ(refused.find(L"Zq7-never-shown"), std::wstring::npos);
    AdSessionMgr::UserLogoff(user);
    AdSessionMgr::UserLogoff(user);
    EXPECT_EQ(AdSessionMgr::LoggedOnSessionCount(), before);
    // Released without a log-off, a session stays counted.
    LogOn(sample::kBob);
    EXPECT_EQ(AdSessionMgr::LoggedOnSessionCount(), before + 1);
}

TEST_F(Logon, SystemConnectionRunsSqlInRecordIdsItReserves) {
    AdSessionPtr system = AdSessionMgr::UserSystemLogon(L"SAMPL", L"", 1);
    PdDatabase *connection = system->GetDbConn();
    connection->SetAutoCommit(0);
    connection->SetReadUncommitted(1);
    long site = 0, object = 0;
    // Reserves five ids in a row and returns the site and the first object number, so the block
    // runs from first to first + 4.
    AdDbIdMgr::GenerateAuxEntityIds(connection, 5, site, object);
    long first = AdDbIdMgr::BuildDbIdFromSiteAndObjectId(site, object);
    EXPECT_EQ(site, 1);
    CString insert;
    insert.Format(L"INSERT INTO Customer (dbid, id, vlmr_mastership, name) VALUES "
                  L"(%ld, 'Umbrella', 1, 'Umbrella')",
                  first);
    // The result is the number of rows the statement changed.
    EXPECT_EQ(connection->ExecuteSQL(insert), 1);
    long found = 0;
    connection->FetchLong(L"SELECT dbid FROM Customer WHERE name = 'Umbrella'", &found);
    EXPECT_EQ(found, first);
    // Ids handed out afterwards never fall into the reserved block.
    AdSessionPtr alice = LogOn(sample::kAlice);
    long next = alice->GetSessionUserId();
    for (int i = 0; i < 3; ++i) {
        AdDbIdMgr::GenerateAuxEntityIds(connection, 1, site, object);
        next = AdDbIdMgr::BuildDbIdFromSiteAndObjectId(site, object);
        EXPECT_GE(next, first + 5);
    }
    // A different session has to find the row that was inserted by plain SQL under the reserved
    // id.
    EXPECT_EQ(AdMetadataMgr::DbIdToStringId(alice, first), CString(L"Umbrella"));
}

TEST_F(Logon, TheEnvironmentChoosesTheConnectionSetWhenNoneIsNamed) {
    lumarc::store::testing::SampleStore(L"second");
    AdSessionPtr session = [] {
        // The variable is set only while the lambda runs. The session must therefore have settled
        // its connection set at logon and not read the environment again later.
        lumarc::testing::ScopedEnvironmentVariable set("MK_TEST_DBSET_NAME", "second");
        return LogOn(sample::kAlice);
    }();
    EXPECT_EQ(session->GetSessionDbSetName(), CString(L"second"));
    AdSessionPtr named =
        AdSessionMgr::UserLogon(L"alice", L"alice-secret", L"SAMPL", 1, L"default");
    EXPECT_EQ(named->GetSessionDbSetName(), CString(L"default"));
    // Set names compare without case (administrators' tools upper-case them).
    AdSessionPtr upper =
        AdSessionMgr::UserLogon(L"alice", L"alice-secret", L"SAMPL", 1, L"DEFAULT");
    EXPECT_EQ(upper->GetSessionUserLoginName(), CString(L"alice"));
    std::wstring missing = FailureOf(
        [&] { AdSessionMgr::UserLogon(L"alice", L"alice-secret", L"SAMPL", 1, L"nowhere"); });
    EXPECT_NE(missing.find(L"connection set \"nowhere\" does not exist"), std::wstring::npos);
}

TEST_F(Logon, DataCodePageDecidesWhichTextsCanBeStored) {
    AdSessionPtr session = LogOn(sample::kAlice);
    EXPECT_EQ(session->GetDataCodePage(), 1252u);
    EXPECT_EQ(session->GetDataCharset().getCodePage(), 1252u);
    KeMessage message;
    // These characters lie outside ASCII but exist in code page 1252, so the answer comes from a
    // real conversion and not from the ASCII shortcut.
    EXPECT_TRUE(session->IsStringInDataCodePage(L"Gr\u00fc\u00dfe \u20ac", message, TRUE));
    // A positive answer must leave the message as it was.
    EXPECT_EQ(message.GetID(), 0);
    EXPECT_FALSE(session->IsStringInDataCodePage(L"\u65e5\u672c", message, TRUE));
    // The session can't know the field's name, so the caller supplies it and the text must pick it
    // up.
    message.SetParam(L"field", L"Headline");
    EXPECT_NE(std::wstring(message.GetFullMsg().GetString()).find(L"Headline"), std::wstring::npos);
}

TEST(XmlText, ParsesIntoADocumentOrNothing) {
    // The declared encoding agrees with the UTF-16 units the parser is given.
    XERCES_CPP_NAMESPACE::DOMDocument *document =
        LmParseStringToDOM(L"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a x=\"\u00e9\"><b/></a>");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->getDocumentElement()->getChildElementCount(), 1u);
    // The parser gave the document up, so the caller owns it and has to release it.
    document->release();
    // Malformed markup gives null, not an exception. So does the next text, whose entity points to
    // an outside file that must not be read.
    EXPECT_EQ(LmParseStringToDOM(L"<a><b></a>"), nullptr);
    EXPECT_EQ(LmParseStringToDOM(L"<!DOCTYPE a [<!ENTITY e SYSTEM \"/etc/passwd\">]><a>&e;</a>"),
              nullptr);
}

TEST_F(Logon, NamedValuesAndStringModeBelongToTheSession) {
    AdSessionPtr first = LogOn(sample::kAlice);
    AdSessionPtr second = LogOn(sample::kAlice);
    first->SetNameValue(L"vlmr_MultiModifyBatchMode", L"SAMPL00000001");
    EXPECT_TRUE(first->HasNameValue(L"vlmr_MultiModifyBatchMode"));
    EXPECT_EQ(first->GetNameValue(L"vlmr_MultiModifyBatchMode"), CString(L"SAMPL00000001"));
    // The second session belongs to the same user, which shows that values are kept per session
    // and not per account.
    EXPECT_FALSE(second->HasNameValue(L"vlmr_MultiModifyBatchMode"));
    first->ClearNameValues();
    EXPECT_FALSE(first->HasNameValue(L"vlmr_MultiModifyBatchMode"));
    // Each call returns the mode it replaces: 0 for a new session, then the 2 set just before.
    EXPECT_EQ(first->SetBasicReturnStringMode(2), 0);
    EXPECT_EQ(first->SetBasicReturnStringMode(1), 2);
}

TEST_F(Logon, SitesOfAReplicatedDatabase) {
    AdSessionPtr session = LogOn(sample::kAlice);
    EXPECT_TRUE(session->IsReplicated());
    AdReplicaSetPtr replicas = session->GetReplicas();
    ASSERT_EQ(replicas->GetLength(), 2);
    AdReplica *local = session->GetLocalReplica();
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->GetName(), CString(L"SAMPL"));
    // Compares pointers, not contents: callers may rely on one object per site within a session.
    EXPECT_EQ(local, replicas->GetItem(0));
    EXPECT_EQ(session->LookupReplicaByName(L"east", 1, 0), replicas->GetItem(1));
    // With ignoreCase at 0 the spelling has to match exactly, so the name found a line earlier is
    // no longer found.
    EXPECT_EQ(session->LookupReplicaByName(L"east", 0, 0), nullptr);
    EXPECT_EQ(session->LookupReplicaByUuid(local->GetUuid(), 0), local);
    EXPECT_EQ(session->GetSessionUserMastershipId(), local->GetDbId());
    EXPECT_EQ(AdMasterdataMgr::Get(session)->GetWorkingMasterUUID(), local->GetUuid());
    EXPECT_EQ(GetSiteName(session), CString(L"SAMPL"));
}

} // namespace
