// Who changes a named list: superusers, the list's owner and set-up sessions; anyone else is
// refused by the store itself and the stored members stay as they were. The owners live in the
// user database (also in a file made before they existed), read back with the sqlite3 shell.
#include "lumarc/store/Record.h"
#include "lumarc/store/Session.h"
#include "lumarc/store/StoreError.h"
#include "lumarc/store/UserDatabase.h"
#include "lumarc/store/testing/StoreTestSupport.h"

#include <lumarc/text.h>
#include <testing/test_support.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace lumarc::store {
namespace {

namespace fs = std::filesystem;

// A connection set of its own, since these tests change the sample's members and owners.
constexpr wchar_t kSet[] = L"LISTOWNER";

// The tests act through store sessions but compare with what the sqlite3 shell reads from the
// file, so a change or a refusal counts only as far as the stored rows bear it out.
class ListOwners : public ::testing::Test {
protected:
    void SetUp() override { testing::SampleStore(kSet); }

    static std::unique_ptr<Session> Open(const sample::Account &account) {
        return Session::Open(
            {SessionKind::User, account.login, account.password, sample::kDatabase, kSet});
    }
    static std::unique_ptr<Session> System() {
        return Session::Open({SessionKind::System, L"", L"", sample::kDatabase, kSet});
    }
    // The stored members of a list, one a line, in their order.
    static std::string Stored(const std::wstring &list) {
        // The name is pasted into the SQL between single quotes, so it must hold none itself. A
        // list without members gives an empty string.
        return testing::Sqlite3(testing::DatabaseFile(sample::kDatabase, kSet),
                                "SELECT m.member FROM list_member m JOIN listdef d ON d.id = "
                                "m.listdef_id WHERE d.name = '" +
                                    text::ToUtf8(list) + "' ORDER BY m.seq;");
    }
    // One "name|dbid" line for each owned list, by name. The inner join leaves out a list with no
    // row in list_owner, so an unowned list is simply absent.
    static std::string Owners() {
        return testing::Sqlite3(testing::DatabaseFile(sample::kDatabase, kSet),
                                "SELECT d.name, o.owner_dbid FROM list_owner o JOIN listdef d ON "
                                "d.id = o.listdef_id ORDER BY d.name;");
    }
    // The account must exist, as the result is dereferenced unchecked. The temporary system
    // session lives until the whole return expression is evaluated, so the id is read while the
    // session is still open.
    static long AccountId(const sample::Account &account) {
        return System()->Repo().FindUser(account.login)->dbid;
    }
    // The message the store refused with (0 when it did not).
    template <class F> static int Refusal(F &&body) {
        // Only StoreError is turned into a number; another exception leaves the helper and fails
        // the test.
        try {
            body();
        } catch (const StoreError &error) {
            return error.Message();
        }
        return 0;
    }
};

TEST_F(ListOwners, TheSampleGivesTheSeveritiesToAliceAndThePlatformsToNobody) {
    // Comparing the whole output also shows that no second list has an owner.
    EXPECT_EQ(Owners(), "Severities|" + std::to_string(AccountId(sample::kAlice)) + "\n");
    EXPECT_EQ(ListOwner(*System(), L"Platforms"), 0);
}

TEST_F(ListOwners, OnlySuperusersOwnersAndSetUpChangeMembers) {
    struct Case {
        const sample::Account *account; // null: a set-up (system) session
        const wchar_t *list;
        bool may;
    };
    // Severities is Alice's and Platforms is nobody's, so Alice's two rows show that owning one
    // list gives no right to another, and Bob's that an ordinary account has neither.
    const Case cases[] = {
        {&sample::kAdmin, L"Platforms", true},  {&sample::kAdmin, L"Severities", true},
        {&sample::kAlice, L"Severities", true}, {&sample::kAlice, L"Platforms", false},
        {&sample::kBob, L"Severities", false},  {&sample::kBob, L"Platforms", false},
        {nullptr, L"Platforms", true},          {nullptr, L"Severities", true},
    };
    for (const Case &c : cases) {
        const std::string what =
            text::ToUtf8(c.account ? c.account->login : L"system") + " on " + text::ToUtf8(c.list);
        std::unique_ptr<Session> session = c.account ? Open(*c.account) : System();
        // The question and the write are checked apart: the answer given beforehand must agree
        // with what SetListMembers then does.
        EXPECT_EQ(MayChangeListMembers(*session, c.list), c.may) << what;
        // Read anew for each case, because the cases share one store and earlier permitted ones
        // have already replaced the members.
        const std::string before = Stored(c.list);
        // The login in the member keeps a row left by another account's case from passing for this
        // one's write.
        const std::wstring changed = L"changed by " + session->Account().login;
        const int refusal = Refusal([&] {
            SetListMembers(*session, c.list, {changed, L"second"});
        });
        if (c.may) {
            EXPECT_EQ(refusal, 0) << what;
            EXPECT_EQ(Stored(c.list), text::ToUtf8(changed) + "\nsecond\n") << what;
        } else {
            EXPECT_EQ(refusal, static_cast<int>(msg::kNotPermitted)) << what;
            EXPECT_EQ(Stored(c.list), before) << what;
        }
    }
}

TEST_F(ListOwners, OwnersAreGivenBySuperusersOnly) {
    const long bob = AccountId(sample::kBob);
    // Alice owns this list, yet owning it lets her change its members, not hand it on.
    std::unique_ptr<Session> alice = Open(sample::kAlice);
    EXPECT_EQ(Refusal([&] { SetListOwner(*alice, L"Severities", bob); }),
              static_cast<int>(msg::kNotPermitted));
    EXPECT_EQ(ListOwner(*alice, L"Severities"), AccountId(sample::kAlice));

    std::unique_ptr<Session> admin = Open(sample::kAdmin);
    SetListOwner(*admin, L"Platforms", bob);
    std::unique_ptr<Session> bobs = Open(sample::kBob);
    EXPECT_TRUE(MayChangeListMembers(*bobs, L"Platforms"));
    SetListMembers(*bobs, L"Platforms", {L"Plan 9"});
    EXPECT_EQ(Stored(L"Platforms"), "Plan 9\n");

    // Taking the owner away leaves the list to superusers again.
    SetListOwner(*admin, L"Platforms", 0);
    // Bob's session has stayed open since he was the owner, so the right is not fixed at logon.
    EXPECT_FALSE(MayChangeListMembers(*bobs, L"Platforms"));
    // An empty list would wipe the members if it got through, so the "Plan 9" read next shows that
    // nothing was deleted before the refusal.
    EXPECT_EQ(Refusal([&] { SetListMembers(*bobs, L"Platforms", {}); }),
              static_cast<int>(msg::kNotPermitted));
    EXPECT_EQ(Stored(L"Platforms"), "Plan 9\n");
    // Asked as a superuser, so a missing permission cannot be what refuses the unknown name.
    EXPECT_EQ(Refusal([&] { SetListOwner(*admin, L"Colours", bob); }),
              static_cast<int>(msg::kUnknownList));
    // An unknown list throws here too, rather than giving a plain false.
    EXPECT_EQ(Refusal([&] { MayChangeListMembers(*admin, L"Colours"); }),
              static_cast<int>(msg::kUnknownList));
}

TEST_F(ListOwners, AFileWithoutTheOwnersTableGetsItWhenOpened) {
    fs::path copy = fs::path(lumarc::testing::MakeScratchDir("list-owner")) / "OLD.db";
    fs::copy_file(testing::DatabaseFile(sample::kDatabase, kSet), copy);
    lumarc::testing::ProcessResult dropped =
        lumarc::testing::RunProcess({"sqlite3", copy.string(), "DROP TABLE list_owner;"});
    ASSERT_EQ(dropped.status, 0) << dropped.err;
    const std::string table = "SELECT name FROM sqlite_master WHERE name = 'list_owner';";
    // Makes sure the table is really gone; otherwise the check after reopening would prove
    // nothing.
    ASSERT_EQ(testing::Sqlite3(copy, table), "");
    { UserDatabase reopened(copy); }
    // Constructing the UserDatabase is enough to add the table, and its block has ended, so the
    // shell reads what stayed in the file.
    EXPECT_EQ(testing::Sqlite3(copy, table), "list_owner\n");
    // The table comes back empty: the owner dropped with the old one is not restored.
    EXPECT_EQ(testing::Sqlite3(copy, "SELECT count(*) FROM list_owner;"), "0\n");
}

} // namespace
} // namespace lumarc::store
