// The User Profile page of the options sheet, used by bob through Tools > Options as a person uses
// it: what the page shows (no current-password box: the store logs on as the session user), what a
// store writes on bob's master user in the repository and on his copy in the user database (both
// read with the sqlite3 shell), a new password proved by logging on with it and used by the next
// store, each refusal with its message and nothing written, the schema session always logged off,
// the cache of the values last stored, a user mastered at another site, and no password in any
// window, message or file.
#include "DeskClientFixture.h"

#include "DeskClientFrame.h"
#include "DeskpanesStrings.h"
#include "LMOptionsSheet.h"
#include "LMUserProfilePage.h"

#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/Repository.h"
#include "lumarc/store/SampleInstallation.h"
#include "lumarc/store/testing/StoreTestSupport.h"

#include <AdSession.h>
#include <lumarc/mfc/property_sheet.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/text.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace profile_test {
namespace {

namespace sample = lumarc::store::sample;
namespace fs = std::filesystem;
using lumarc::mfc::ClickButton;
using lumarc::mfc::TypeText;
using lumarc::store::testing::DatabaseFile;
using lumarc::store::testing::RepositoryFile;
using lumarc::store::testing::Sqlite3;

using Page = LMUserProfilePage;

constexpr int kProfileTab = LMOptionsSheet::kUserProfilePage;

// Bob's master user in the repository, and his copy in the user database, as the sqlite3 shell
// prints each value.
struct MasterRow {
    std::string fullName, email, phone, passwordHash;
    bool operator==(const MasterRow &other) const {
        return std::tie(fullName, email, phone, passwordHash) ==
               std::tie(other.fullName, other.email, other.phone, other.passwordHash);
    }
};
struct CopyRow {
    std::string fullName, email, phone;
    bool operator==(const CopyRow &other) const {
        return std::tie(fullName, email, phone) ==
               std::tie(other.fullName, other.email, other.phone);
    }
};

std::ostream &operator<<(std::ostream &out, const MasterRow &row) {
    return out << row.fullName << row.email << row.phone << "(hash)";
}
std::ostream &operator<<(std::ostream &out, const CopyRow &row) {
    return out << row.fullName << row.email << row.phone;
}

std::string InRepository(const std::string &column) {
    return Sqlite3(RepositoryFile(), "SELECT " + column + " FROM users WHERE login_name = 'bob';");
}
std::string InUserDatabase(const std::string &column) {
    return Sqlite3(DatabaseFile(sample::kDatabase),
                   "SELECT " + column + " FROM users WHERE id = 'bob';");
}
MasterRow StoredBob() {
    return {InRepository("fullname"), InRepository("email"), InRepository("phone"),
            InRepository("password_hash")};
}
CopyRow CopiedBob() {
    return {InUserDatabase("full_name"), InUserDatabase("email"), InUserDatabase("phone_number")};
}

// What a person types on the page; a box left out is not touched.
struct Typing {
    std::optional<std::wstring> name, password, confirm, email, phone;

    Typing Name(std::wstring text) const { return With(&Typing::name, std::move(text)); }
    Typing Password(std::wstring text) const { return With(&Typing::password, std::move(text)); }
    Typing Confirm(std::wstring text) const { return With(&Typing::confirm, std::move(text)); }
    Typing Email(std::wstring text) const { return With(&Typing::email, std::move(text)); }
    Typing Phone(std::wstring text) const { return With(&Typing::phone, std::move(text)); }

private:
    Typing With(std::optional<std::wstring> Typing::*box, std::wstring text) const {
        Typing typed = *this;
        typed.*box = std::move(text);
        return typed;
    }
};

class ProfilePageTest : public deskclient::testing::DeskClientTest {
protected:
    void SetUp() override {
        DeskClientTest::SetUp();
        if (HasFatalFailure())
            return;
        // The cache lives as long as the library: every test starts as a fresh process would.
        LMOptionsSheet::ResetSessionDependentValues();
        ASSERT_TRUE(LogOn(L"bob"));
        // The logon's own messages (the workspace pane of a fresh installation, where bob may
        // not make the public top-level folder) are not the page's: the tests judge what follows.
        m_driver.messageBoxes.clear();
    }
    void TearDown() override {
        lumarc::store::ClearInjectedFaults();
        LMOptionsSheet::ResetSessionDependentValues();
        DeskClientTest::TearDown();
    }

    // Opens Tools > Options; the person goes to the User Profile tab and acts there. The sheet's
    // answer.
    INT_PTR OnProfilePage(const std::function<void(HWND sheet, HWND page)> &act) {
        m_driver.dialogActions.push_back([act](const lumarc::mfc::DialogRequest &request) {
            ASSERT_TRUE(request.propertySheet);
            ShowTab(request.dialog, kProfileTab);
            HWND page = CurrentPage(request.dialog);
            ASSERT_NE(page, nullptr);
            act(request.dialog, page);
        });
        EXPECT_TRUE(PickFromMenuBar(kOptionsCommand));
        return Frame().m_lastToolResult;
    }
    static void ShowTab(HWND sheet, int index) {
        ::SendMessageW(sheet, PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
    static HWND CurrentPage(HWND sheet) {
        return reinterpret_cast<HWND>(::SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    }
    static void Type(HWND page, const Typing &typing) {
        const std::pair<int, const std::optional<std::wstring> *> boxes[] = {
            {Page::IDC_PROFILE_NAME, &typing.name},
            {Page::IDC_PROFILE_PASSWORD, &typing.password},
            {Page::IDC_PROFILE_CONFIRM, &typing.confirm},
            {Page::IDC_PROFILE_EMAIL, &typing.email},
            {Page::IDC_PROFILE_PHONE, &typing.phone},
        };
        for (const auto &[id, text] : boxes) {
            if (*text) {
                EXPECT_TRUE(TypeText(::GetDlgItem(page, id), **text)) << "box " << id;
            }
        }
    }
    static bool CanLogOn(const wchar_t *password) {
        try {
            AdSessionPtr session =
                AdSessionMgr::UserLogon(L"bob", password, sample::kDatabase, 1, L"");
            AdSessionMgr::UserLogoff(session);
            return true;
        } catch (CException *refused) {
            refused->Delete();
            return false;
        }
    }
    // The ids of the page's edit boxes, in the page's order.
    static std::vector<int> EditBoxes(HWND page) {
        std::vector<int> ids;
        for (HWND child = ::GetWindow(page, GW_CHILD); child != nullptr;
             child = ::GetWindow(child, GW_HWNDNEXT)) {
            wchar_t className[32] = {0};
            ::GetClassNameW(child, className, 31);
            if (std::wstring(className) == L"Edit")
                ids.push_back(::GetDlgCtrlID(child));
        }
        return ids;
    }
    // Whether any window of the sheet holds the text.
    static bool AnyWindowHolds(HWND sheet, const std::wstring &text) {
        bool found = false;
        std::function<void(HWND)> search = [&](HWND parent) {
            for (HWND child = ::GetWindow(parent, GW_CHILD); child != nullptr;
                 child = ::GetWindow(child, GW_HWNDNEXT)) {
                const int length = ::GetWindowTextLengthW(child);
                std::wstring held(static_cast<size_t>(length) + 1, L'\0');
                ::GetWindowTextW(child, held.data(), length + 1);
                found = found || held.find(text) != std::wstring::npos;
                search(child);
            }
        };
        search(sheet);
        return found;
    }
    bool ProfileStored() {
        return (Frame().m_lastOptionsMask & LMOptionsSheet::kUserProfileStored) != 0;
    }

    // The secret is in no message shown and in no file of the test's home folder (the stores,
    // the registry store), neither as UTF-8 nor as UTF-16.
    void ExpectNowhere(const std::wstring &secret) {
        for (const auto &box : m_driver.messageBoxes)
            EXPECT_EQ(box.text.find(secret), std::wstring::npos) << "shown in a message box";
        for (const std::wstring &status : m_driver.statusTexts)
            EXPECT_EQ(status.find(secret), std::wstring::npos) << "shown on the status line";
        const std::string utf8 = lumarc::text::ToUtf8(secret);
        std::string utf16;
        for (wchar_t c : secret) {
            utf16 += static_cast<char>(c & 0xFF);
            utf16 += static_cast<char>((c >> 8) & 0xFF);
        }
        const char *home = std::getenv("LUMARC_HOME");
        ASSERT_NE(home, nullptr);
        int files = 0;
        for (const fs::directory_entry &entry : fs::recursive_directory_iterator(home)) {
            if (!entry.is_regular_file())
                continue;
            ++files;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
            EXPECT_EQ(bytes.find(utf8), std::string::npos) << entry.path();
            EXPECT_EQ(bytes.find(utf16), std::string::npos) << entry.path();
        }
        EXPECT_GT(files, 0) << "the home folder holds no file to search";
    }
};

const std::wstring kBobPassword = sample::kBob.password;

TEST_F(ProfilePageTest, ShowsTheSessionsProfileWithTheLoginReadOnlyAndNoPassword) {
    AdSessionPtr session = m_app->GetSession();
    const INT_PTR answer = OnProfilePage([&](HWND sheet, HWND page) {
        // The login, name, the new password and its confirmation, e-mail and phone: no box asks
        // for the current password.
        EXPECT_EQ(EditBoxes(page),
                  (std::vector<int>{Page::IDC_PROFILE_LOGIN, Page::IDC_PROFILE_NAME,
                                    Page::IDC_PROFILE_PASSWORD, Page::IDC_PROFILE_CONFIRM,
                                    Page::IDC_PROFILE_EMAIL, Page::IDC_PROFILE_PHONE}));
        EXPECT_FALSE(AnyWindowHolds(sheet, kBobPassword)) << "the session's password is shown";
        EXPECT_EQ(ControlText(page, Page::IDC_PROFILE_LOGIN), L"bob");
        EXPECT_FALSE(TypeText(::GetDlgItem(page, Page::IDC_PROFILE_LOGIN), L"alice"));
        EXPECT_EQ(ControlText(page, Page::IDC_PROFILE_NAME),
                  std::wstring(session->GetSessionUserFullName()));
        EXPECT_EQ(ControlText(page, Page::IDC_PROFILE_EMAIL),
                  std::wstring(session->GetSessionUserEmail()));
        EXPECT_EQ(ControlText(page, Page::IDC_PROFILE_PHONE),
                  std::wstring(session->GetSessionUserPhone()));
        for (int id : {Page::IDC_PROFILE_PASSWORD, Page::IDC_PROFILE_CONFIRM}) {
            EXPECT_EQ(ControlText(page, id), L"") << "box " << id;
            EXPECT_NE(::GetWindowLongW(::GetDlgItem(page, id), GWL_STYLE) & ES_PASSWORD, 0)
                << "box " << id << " shows what is typed";
        }
        lumarc::mfc::PressKey(::GetDlgItem(page, Page::IDC_PROFILE_NAME), VK_F1);
    });
    EXPECT_EQ(answer, IDCANCEL);
    EXPECT_NE(session->GetSessionUserFullName(), CString(L""));
    ASSERT_EQ(m_driver.helpCalls.size(), 1u);
    EXPECT_EQ(m_driver.helpCalls[0].file, Page::kHelpTopic);
    EXPECT_EQ(m_driver.helpCalls[0].command, 1u);
    EXPECT_TRUE(m_driver.messageBoxes.empty());
}

// No password is typed: the store logs on as the session user.
TEST_F(ProfilePageTest, ChangingOnlyThePhoneWritesOnlyThePhoneHereAndInTheUserDatabase) {
    const MasterRow before = StoredBob();
    const CopyRow copyBefore = CopiedBob();
    ASSERT_NE(before.phone, "+1 555 0142\n");
    const long sessions = AdSessionMgr::LoggedOnSessionCount();
    const INT_PTR answer = OnProfilePage([&](HWND sheet, HWND page) {
        Type(page, Typing().Phone(L"+1 555 0142"));
        // Another tab and back: what was typed still counts as typed.
        ShowTab(sheet, 0);
        ShowTab(sheet, kProfileTab);
        EXPECT_TRUE(ClickButton(sheet, IDOK));
    });
    EXPECT_EQ(answer, IDOK);
    EXPECT_TRUE(ProfileStored());
    EXPECT_TRUE(m_driver.messageBoxes.empty());
    EXPECT_EQ(AdSessionMgr::LoggedOnSessionCount(), sessions);

    // Only the phone differs, in the repository and in the database's copy.
    MasterRow expected = before;
    expected.phone = "+1 555 0142\n";
    EXPECT_EQ(StoredBob(), expected);
    CopyRow copied = copyBefore;
    copied.phone = "+1 555 0142\n";
    EXPECT_EQ(CopiedBob(), copied);
    EXPECT_TRUE(CanLogOn(kBobPassword.c_str()));
}

// The session still carries the password of its logon; the stores that follow the change log on
// with the new one - in the same sheet and in the next.
TEST_F(ProfilePageTest, ANewPasswordOpensTheNextLogonAndTheOldOneNoLonger) {
    const MasterRow before = StoredBob();
    const std::wstring newPassword = L"Bob-n3w-passphrase";
    const INT_PTR answer = OnProfilePage([&](HWND sheet, HWND page) {
        Type(page, Typing().Password(newPassword).Confirm(newPassword));
        EXPECT_TRUE(ClickButton(sheet, ID_APPLY_NOW));
        EXPECT_EQ(ControlText(page, Page::IDC_PROFILE_PASSWORD), newPassword)
            << "what the person typed stays typed";
        EXPECT_TRUE(ClickButton(sheet, IDOK));
    });
    EXPECT_EQ(answer, IDOK);
    EXPECT_TRUE(ProfileStored());
    EXPECT_TRUE(m_driver.messageBoxes.empty());
    MasterRow after = StoredBob();
    EXPECT_NE(after.passwordHash, before.passwordHash);
    after.passwordHash = before.passwordHash;
    EXPECT_EQ(after, before) << "only the password was to change";
    EXPECT_TRUE(CanLogOn(newPassword.c_str()));
    EXPECT_FALSE(CanLogOn(kBobPassword.c_str()));

    struct Step {
        const char *what;
        bool sameSheet;
        std::string phone;
    };
    for (const Step &step : {Step{"the same sheet after Apply", true, "+1 555 0161"},
                             Step{"the next sheet", false, "+1 555 0162"}}) {
        SCOPED_TRACE(step.what);
        const std::wstring phone = lumarc::text::FromUtf8(step.phone);
        const INT_PTR closed = OnProfilePage([&](HWND sheet, HWND page) {
            if (step.sameSheet) {
                Type(page,
                     Typing().Password(L"Bob-other-passphrase").Confirm(L"Bob-other-passphrase"));
                EXPECT_TRUE(ClickButton(sheet, ID_APPLY_NOW));
            }
            Type(page, Typing().Phone(phone));
            EXPECT_TRUE(ClickButton(sheet, IDOK));
        });
        EXPECT_EQ(closed, IDOK) << "the store was refused";
        EXPECT_TRUE(m_driver.messageBoxes.empty())
            << lumarc::text::ToUtf8(m_driver.messageBoxes.front().text);
        EXPECT_EQ(InRepository("phone"), step.phone + "\n");
    }
    EXPECT_TRUE(CanLogOn(L"Bob-other-passphrase"));
    ExpectNowhere(newPassword);
    ExpectNowhere(L"Bob-other-passphrase");
    ExpectNowhere(kBobPassword);
}

// The repository no longer takes the password the session logged on with (an administrator
// changed it meanwhile): the refused logon is shown and nothing is written.
TEST_F(ProfilePageTest, APasswordChangedElsewhereRefusesTheStoreWithTheLogonsMessage) {
    {
        lumarc::store::Repository repository(RepositoryFile());
        std::optional<lumarc::store::UserAccount> bob = repository.FindUser(L"bob");
        ASSERT_TRUE(bob);
        repository.UpdateUser(*bob, std::wstring(L"set-by-the-administrator"));
    }
    const MasterRow before = StoredBob();
    const long sessions = AdSessionMgr::LoggedOnSessionCount();
    const INT_PTR answer = OnProfilePage([&](HWND sheet, HWND page) {
        Type(page, Typing().Phone(L"+1 555 0100"));
        EXPECT_TRUE(ClickButton(sheet, IDOK));
        EXPECT_TRUE(::IsWindow(sheet)) << "the sheet closed";
    });
    EXPECT_EQ(answer, IDCANCEL);
    EXPECT_FALSE(ProfileStored());
    ASSERT_EQ(m_driver.messageBoxes.size(), 1u);
    EXPECT_NE(m_driver.messageBoxes[0].text.find(L"The logon of \"bob\" was refused"),
              std::wstring::npos)
        << lumarc::text::ToUtf8(m_driver.messageBoxes[0].text);
    EXPECT_EQ(StoredBob(), before);
    EXPECT_EQ(AdSessionMgr::LoggedOnSessionCount(), sessions);
    ExpectNowhere(kBobPassword);
}

// A store the page refuses: what is typed, the message shown (its string, or a part of the
// platform's text), the box that then has the focus (0: not checked), and the store operation
// armed to fail (null: none).
struct Refusal {
    const char *name;
    Typing typing;
    UINT messageId;
    const wchar_t *messagePart;
    int focus;
    const char *fault;
};

void PrintTo(const Refusal &c, std::ostream *out) { *out << c.name; }

class RefusedStore : public ProfilePageTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedStore, ShowsWhyWritesNothingKeepsTheSheetOpenAndLogsOff) {
    const Refusal &c = GetParam();
    const MasterRow before = StoredBob();
    const CopyRow copyBefore = CopiedBob();
    if (c.fault != nullptr)
        lumarc::store::FailOnCall(c.fault, 1);
    const INT_PTR answer = OnProfilePage([&](HWND sheet, HWND page) {
        Type(page, c.typing);
        const long sessions = AdSessionMgr::LoggedOnSessionCount();
        EXPECT_TRUE(ClickButton(sheet, IDOK));
        EXPECT_TRUE(::IsWindow(sheet)) << "the sheet closed";
        EXPECT_EQ(AdSessionMgr::LoggedOnSessionCount(), sessions)
            << "the schema session was not logged off";
        if (c.focus != 0) {
            EXPECT_EQ(::GetFocus(), ::GetDlgItem(page, c.focus));
        }
    });
    EXPECT_EQ(answer, IDCANCEL);
    EXPECT_FALSE(ProfileStored());
    ASSERT_FALSE(m_driver.messageBoxes.empty());
    const auto &box = m_driver.messageBoxes.front();
    if (c.messageId != 0) {
        EXPECT_EQ(box.stringId, c.messageId) << lumarc::text::ToUtf8(box.text);
    } else {
        EXPECT_NE(box.text.find(c.messagePart), std::wstring::npos)
            << lumarc::text::ToUtf8(box.text);
    }
    EXPECT_EQ(m_driver.messageBoxes.size(), 1u);
    EXPECT_EQ(StoredBob(), before);
    EXPECT_EQ(CopiedBob(), copyBefore);
    EXPECT_TRUE(CanLogOn(kBobPassword.c_str()));
    if (c.typing.password && !c.typing.password->empty())
        ExpectNowhere(*c.typing.password);
    ExpectNowhere(kBobPassword);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedStore,
    ::testing::Values(
        Refusal{"PasswordAndConfirmationDiffer",
                Typing().Password(L"first-try").Confirm(L"First-try"),
                IDS_PROFILE_PASSWORD_MISMATCH, nullptr, Page::IDC_PROFILE_PASSWORD, nullptr},
        Refusal{"OnlyTheConfirmationTyped", Typing().Confirm(L"lonely-secret"),
                IDS_PROFILE_PASSWORD_MISMATCH, nullptr, Page::IDC_PROFILE_PASSWORD, nullptr},
        Refusal{"LogonFails", Typing().Phone(L"+1 555 0100"), 0, L"\"Logon\" failed", 0, "Logon"},
        Refusal{"InvalidEmail", Typing().Email(L"bob at example"), 0,
                L"\"bob at example\" is not an e-mail address", 0, nullptr},
        Refusal{"EmptiedPassword", Typing().Password(L"").Confirm(L""), 0,
                L"A password is required.", 0, nullptr},
        Refusal{"CommitFails", Typing().Name(L"Robert Baker").Phone(L"+1 555 0100"), 0,
                L"\"CommitMasterUser\" failed", 0, "CommitMasterUser"}),
    [](const ::testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

TEST_F(ProfilePageTest, DatabasesThatCannotTakeTheChangeAreNamedAndTheStoreStands) {
    // Two more databases bob may reach, whose files are not there: A and B come before SAMPL.
    {
        lumarc::store::Repository repository(RepositoryFile());
        const std::optional<lumarc::store::UserAccount> bob = repository.FindUser(L"bob");
        ASSERT_TRUE(bob);
        for (const wchar_t *name : {L"B", L"A"}) {
            lumarc::store::DatabaseEntry entry;
            entry.name = name;
            entry.path = fs::path(std::getenv("LUMARC_HOME")) / "offline" / "missing.db";
            entry.schemaId = repository.FindDatabase(sample::kDatabase)->schemaId;
            repository.GrantDatabaseToUser(repository.AddDatabase(entry), bob->dbid);
        }
    }
    AdSessionPtr session = m_app->GetSession();
    const CString phoneAtLogon = session->GetSessionUserPhone();
    const long sessions = AdSessionMgr::LoggedOnSessionCount();
    const INT_PTR answer = OnProfilePage([&](HWND sheet, HWND page) {
        Type(page, Typing().Phone(L"+1 555 0177"));
        EXPECT_TRUE(ClickButton(sheet, IDOK));
    });
    EXPECT_EQ(answer, IDOK);
    EXPECT_TRUE(ProfileStored());
    ASSERT_EQ(m_driver.messageBoxes.size(), 1u);
    EXPECT_EQ(m_driver.messageBoxes[0].text,
              L"Database \"A\", \"B\" not upgradeable now; notify administrator to upgrade it "
              L"later.");
    EXPECT_EQ(AdSessionMgr::LoggedOnSessionCount(), sessions);
    EXPECT_EQ(InRepository("phone"), "+1 555 0177\n");
    EXPECT_EQ(InUserDatabase("phone_number"), "+1 555 0177\n");

    // The running session keeps what it had; the page shows what was stored until the host
    // resets the values that depend on the session.
    EXPECT_EQ(session->GetSessionUserPhone(), phoneAtLogon);
    auto phoneShown = [&] {
        std::wstring shown;
        OnProfilePage([&](HWND, HWND page) { shown = ControlText(page, Page::IDC_PROFILE_PHONE); });
        return shown;
    };
    EXPECT_EQ(phoneShown(), L"+1 555 0177");
    LMOptionsSheet::ResetSessionDependentValues();
    EXPECT_EQ(phoneShown(), std::wstring(phoneAtLogon));
}

TEST_F(ProfilePageTest, AUserMasteredAtAnotherSiteChangesNothing) {
    // bob logged on at the main site, so his record there is mastered there; at EAST it is not.
    sample::BuildSecondSite(lumarc::store::testing::SampleStore().connectionSet, L"EASTSET");
    m_app->LogOff();
    ASSERT_TRUE(m_app->LogOn(L"bob", kBobPassword.c_str(), sample::kDatabase, L"EASTSET"));
    const size_t logonBoxes = m_driver.messageBoxes.size();
    const auto eastRepository = RepositoryFile(L"EASTSET");
    const std::string before = Sqlite3(eastRepository, "SELECT * FROM users ORDER BY dbid;");
    const INT_PTR answer = OnProfilePage([&](HWND sheet, HWND page) {
        EXPECT_EQ(ControlText(page, Page::IDC_PROFILE_LOGIN), L"bob");
        for (int id :
             {Page::IDC_PROFILE_NAME, Page::IDC_PROFILE_PASSWORD, Page::IDC_PROFILE_CONFIRM,
              Page::IDC_PROFILE_EMAIL, Page::IDC_PROFILE_PHONE}) {
            EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page, id))) << "box " << id;
            EXPECT_FALSE(TypeText(::GetDlgItem(page, id), L"typed")) << "box " << id;
        }
        EXPECT_TRUE(ClickButton(sheet, IDOK));
    });
    EXPECT_EQ(answer, IDOK);
    EXPECT_FALSE(ProfileStored());
    EXPECT_EQ(m_driver.messageBoxes.size(), logonBoxes)
        << lumarc::text::ToUtf8(m_driver.messageBoxes.back().text);
    EXPECT_EQ(Sqlite3(eastRepository, "SELECT * FROM users ORDER BY dbid;"), before);
}

} // namespace
} // namespace profile_test
