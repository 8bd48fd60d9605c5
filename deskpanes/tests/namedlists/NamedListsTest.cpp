// The named-list dialog as a person meets it: Tools > Named Lists > a list opens it over the
// stored members; entries are added, inserted, changed and deleted with the list's own gestures;
// OK stores them (read back with the sqlite3 shell) or refuses duplicates in any case of
// letters; who may change a list is the store's rule (alice owns "Severities", "Platforms" is
// for superusers); failed reads and writes are shown without losing or overwriting anything.
#include "CListSetupDlg.h"
#include "DeskClientFixture.h"
#include "DeskClientFrame.h"

#include <AdUserDataFunctions.h>
#include <lumarc/ctrl/editlist_actions.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/store/FaultInjection.h>
#include <lumarc/text.h>

#include <functional>
#include <string>
#include <vector>

namespace deskclient::testing {
namespace {

using lumarc::ctrl::AddListEntry;
using lumarc::ctrl::AddListEntryBelow;
using lumarc::ctrl::DeleteListEntry;
using lumarc::ctrl::EditListEntry;
using lumarc::ctrl::EditListEntryByDoubleClick;
using lumarc::ctrl::InsertListEntry;
using lumarc::mfc::ClickButton;
using lumarc::mfc::DialogRequest;
using lumarc::mfc::PressKey;

const std::vector<std::wstring> kSeverities = {L"1-Critical", L"2-Major", L"3-Average", L"4-Minor"};

class NamedListsTest : public DeskClientTest {
protected:
    void TearDown() override {
        lumarc::store::ClearInjectedFaults();
        DeskClientTest::TearDown();
    }

    // Picks Tools > Named Lists > `list` from the menu bar; `person` acts on the dialog while it
    // is shown (it is cancelled when still open after that). The dialog's answer, or 0 when the
    // item was not there.
    INT_PTR OpenFromMenu(const std::wstring &list, const std::function<void(HWND)> &person) {
        const UINT command = lumarc::mfc::MenuCommandByText(::GetMenu(Frame().m_hWnd), list);
        if (command < kFirstNamedListCommand ||
            command >= kFirstNamedListCommand + kMaxNamedLists) {
            ADD_FAILURE() << "no named list " << lumarc::text::ToUtf8(list);
            return 0;
        }
        Answer(person);
        Frame().m_lastToolResult = 0;
        if (!PickFromMenuBar(command))
            return 0;
        return Frame().m_lastToolResult;
    }

    void Answer(const std::function<void(HWND)> &person) {
        m_driver.dialogActions.push_back([this, person](const DialogRequest &request) {
            EXPECT_EQ(request.templateId, static_cast<UINT>(IDD_NAMED_LIST));
            m_caption = request.caption;
            person(request.dialog);
            if (::IsWindowVisible(request.dialog))
                ClickButton(request.dialog, IDCANCEL);
        });
    }

    static HWND List(HWND dialog) { return ::GetDlgItem(dialog, IDC_NAMED_LIST_ENTRIES); }

    // The entries the dialog's list shows, in order.
    static std::vector<std::wstring> Entries(HWND dialog) {
        std::vector<std::wstring> entries;
        HWND list = List(dialog);
        const int count = static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            std::wstring text(
                static_cast<size_t>(::SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0)),
                L'\0');
            ::SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i),
                           reinterpret_cast<LPARAM>(text.data()));
            entries.push_back(text);
        }
        return entries;
    }

    // The stored members of the list, in their order, as the sqlite3 shell reads them.
    static std::vector<std::wstring> StoredMembers(const std::string &list) {
        const std::string out =
            Stored("SELECT member FROM list_member WHERE listdef_id = (SELECT id FROM listdef "
                   "WHERE name = '" +
                   list + "' LIMIT 1) ORDER BY seq;");
        std::vector<std::wstring> members;
        size_t start = 0;
        while (start < out.size()) {
            const size_t end = out.find('\n', start);
            members.push_back(lumarc::text::FromUtf8(out.substr(start, end - start)));
            start = end == std::string::npos ? out.size() : end + 1;
        }
        return members;
    }

    // The text of the platform failure `body` throws (empty when it throws none).
    static std::wstring FailureText(const std::function<void()> &body) {
        try {
            body();
        } catch (CException *caught) {
            wchar_t text[1024] = {};
            caught->GetErrorMessage(text, 1023);
            caught->Delete();
            return text;
        }
        return L"";
    }

    // The one message box shown so far names the store operation that failed.
    void ExpectOneBoxNaming(const std::wstring &operation) const {
        const std::vector<std::wstring> boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find(L"\"" + operation + L"\""), std::wstring::npos)
            << lumarc::text::ToUtf8(boxes[0]);
    }

    std::wstring m_caption;
};

TEST_F(NamedListsTest, AliceEditsHerListWithEveryGestureAndOkStoresItInOrder) {
    ASSERT_TRUE(LogOn(L"alice"));
    std::vector<std::wstring> shown, after;
    bool enabled = false;
    const INT_PTR result = OpenFromMenu(L"Severities", [&](HWND dialog) {
        HWND list = List(dialog);
        shown = Entries(dialog);
        enabled = ::IsWindowEnabled(list) != FALSE;
        EXPECT_TRUE(AddListEntry(list, L"5-Trivial"));              // Down past the last entry
        EXPECT_TRUE(InsertListEntry(list, 0, L"0-Blocker"));        // Insert before the first
        EXPECT_TRUE(EditListEntry(list, 2, L"2-Serious"));          // F2 on "2-Major"
        EXPECT_TRUE(EditListEntryByDoubleClick(list, 3, L"3-Avg")); // double click
        EXPECT_TRUE(EditListEntry(list, 4, L"ignored", false));     // Escape keeps the text
        EXPECT_TRUE(DeleteListEntry(list, 1));                      // "1-Critical"
        after = Entries(dialog);
        EXPECT_TRUE(ClickButton(dialog, IDOK));
        EXPECT_FALSE(::IsWindowVisible(dialog));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(m_caption, L"Edit Severities");
    EXPECT_TRUE(enabled);
    EXPECT_EQ(shown, kSeverities);
    const std::vector<std::wstring> expected = {L"0-Blocker", L"2-Serious", L"3-Avg", L"4-Minor",
                                                L"5-Trivial"};
    EXPECT_EQ(after, expected);
    EXPECT_EQ(StoredMembers("Severities"), expected);
    EXPECT_TRUE(Boxes().empty());
}

// Entries that differ only in letter case are refused whichever gesture made them: the dialog
// stays open with the entries, nothing is stored, and Cancel leaves the list as it was.
TEST_F(NamedListsTest, CaseOnlyDuplicatesAreRefusedAndNothingIsStored) {
    struct Case {
        const char *name;
        std::function<BOOL(HWND)> gesture;
    };
    const Case cases[] = {
        {"added", [](HWND list) { return AddListEntry(list, L"2-MAJOR"); }},
        {"inserted", [](HWND list) { return InsertListEntry(list, 0, L"4-minor"); }},
        {"changed", [](HWND list) { return EditListEntry(list, 3, L"1-critical"); }},
    };
    ASSERT_TRUE(LogOn(L"alice"));
    for (const Case &c : cases) {
        m_driver.messageBoxes.clear();
        bool stayed = false;
        size_t entries = 0;
        const INT_PTR result = OpenFromMenu(L"Severities", [&](HWND dialog) {
            ASSERT_TRUE(c.gesture(List(dialog)));
            EXPECT_TRUE(ClickButton(dialog, IDOK));
            stayed = ::IsWindowVisible(dialog) != FALSE;
            if (stayed)
                entries = Entries(dialog).size();
        });
        EXPECT_EQ(result, IDCANCEL) << c.name;
        EXPECT_TRUE(stayed) << c.name;
        EXPECT_EQ(entries, c.name == std::string("changed") ? 4u : 5u) << c.name;
        EXPECT_EQ(BoxIds(), std::vector<UINT>{1832}) << c.name;
        EXPECT_EQ(Boxes(), std::vector<std::wstring>{Text(1832)}) << c.name;
        EXPECT_EQ(StoredMembers("Severities"), kSeverities) << c.name;
    }
}

// OK on a list whose entries are the ones it opened with writes nothing - not even the same
// members again: a write would meet the armed failure and be shown.
TEST_F(NamedListsTest, UnchangedEntriesAreNotWrittenBack) {
    ASSERT_TRUE(LogOn(L"alice"));
    lumarc::store::FailOnCall("SetListMembers", 1);
    EXPECT_EQ(OpenFromMenu(L"Severities", [](HWND dialog) { ClickButton(dialog, IDOK); }), IDOK);
    // Changed and put back (same texts, same order) is unchanged too.
    EXPECT_EQ(OpenFromMenu(L"Severities",
                           [](HWND dialog) {
                               HWND list = List(dialog);
                               EXPECT_TRUE(EditListEntry(list, 1, L"2-Moderate"));
                               EXPECT_TRUE(EditListEntry(list, 1, L"2-Major"));
                               ClickButton(dialog, IDOK);
                           }),
              IDOK);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(StoredMembers("Severities"), kSeverities);
    // The armed failure is still waiting: the next write meets it.
    CStringArray members;
    members.Add(L"only");
    EXPECT_NE(FailureText([&] { SetListMembers(m_app->GetSession(), L"Severities", members); }),
              L"");
}

// Who may change which list, as the menu opens it: the list is enabled exactly for the owner and
// superusers; for anyone else it is disabled, OK writes nothing and the store refuses a direct
// write.
TEST_F(NamedListsTest, OnlyTheOwnerAndSuperusersMayChangeAList) {
    struct Case {
        const wchar_t *login;
        const wchar_t *list;
        bool may;
    };
    const Case cases[] = {
        {L"alice", L"Severities", true}, {L"alice", L"Platforms", false},
        {L"bob", L"Severities", false},  {L"bob", L"Platforms", false},
        {L"admin", L"Severities", true}, {L"admin", L"Platforms", true},
    };
    for (const Case &c : cases) {
        const std::string what =
            lumarc::text::ToUtf8(c.login) + " on " + lumarc::text::ToUtf8(c.list);
        m_app->LogOff();
        ASSERT_TRUE(LogOn(c.login)) << what;
        m_driver.messageBoxes.clear();
        const std::vector<std::wstring> before = StoredMembers(lumarc::text::ToUtf8(c.list));
        bool enabled = !c.may;
        bool added = !c.may;
        const INT_PTR result = OpenFromMenu(c.list, [&](HWND dialog) {
            EXPECT_EQ(Entries(dialog), before) << what;
            enabled = ::IsWindowEnabled(List(dialog)) != FALSE;
            added = AddListEntry(List(dialog), std::wstring(L"by ") + c.login) != FALSE;
            ClickButton(dialog, IDOK);
        });
        EXPECT_EQ(result, IDOK) << what;
        EXPECT_EQ(enabled, c.may) << what;
        EXPECT_EQ(added, c.may) << what;
        EXPECT_TRUE(Boxes().empty()) << what;
        std::vector<std::wstring> expected = before;
        if (c.may)
            expected.push_back(std::wstring(L"by ") + c.login);
        EXPECT_EQ(StoredMembers(lumarc::text::ToUtf8(c.list)), expected) << what;

        // The store gives the same answer to a direct write.
        CStringArray members;
        members.Add(L"direct");
        const std::wstring refusal =
            FailureText([&] { SetListMembers(m_app->GetSession(), c.list, members); });
        EXPECT_EQ(refusal.find(L"has no right to do this") != std::wstring::npos, !c.may)
            << what << ": " << lumarc::text::ToUtf8(refusal);
        if (c.may)
            EXPECT_EQ(StoredMembers(lumarc::text::ToUtf8(c.list)),
                      std::vector<std::wstring>{L"direct"})
                << what;
        else
            EXPECT_EQ(StoredMembers(lumarc::text::ToUtf8(c.list)), expected) << what;
    }
}

// A failed write is shown; the dialog stays open with the person's edits, and a second OK stores
// them.
TEST_F(NamedListsTest, AFailedWriteIsShownAndTheEditsStayForASecondOk) {
    ASSERT_TRUE(LogOn(L"alice"));
    lumarc::store::FailOnCall("SetListMembers", 1);
    std::vector<std::wstring> afterFailure;
    bool stayed = false;
    const INT_PTR result = OpenFromMenu(L"Severities", [&](HWND dialog) {
        EXPECT_TRUE(AddListEntry(List(dialog), L"5-Trivial"));
        EXPECT_TRUE(ClickButton(dialog, IDOK));
        stayed = ::IsWindowVisible(dialog) != FALSE;
        if (!stayed)
            return;
        afterFailure = Entries(dialog);
        EXPECT_EQ(StoredMembers("Severities"), kSeverities);
        EXPECT_TRUE(ClickButton(dialog, IDOK));
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(result, IDOK);
    std::vector<std::wstring> expected = kSeverities;
    expected.push_back(L"5-Trivial");
    EXPECT_EQ(afterFailure, expected);
    ExpectOneBoxNaming(L"SetListMembers");
    EXPECT_EQ(StoredMembers("Severities"), expected);
}

// A list that could not be read opens empty and read-only: OK cannot write the empty list over
// the stored one.
TEST_F(NamedListsTest, AFailedReadIsShownAndTheDialogOpensEmptyAndReadOnly) {
    ASSERT_TRUE(LogOn(L"alice"));
    lumarc::store::FailOnCall("ListMembers", 1);
    size_t entries = 1;
    bool enabled = true;
    const INT_PTR result = OpenFromMenu(L"Severities", [&](HWND dialog) {
        entries = Entries(dialog).size();
        enabled = ::IsWindowEnabled(List(dialog)) != FALSE;
        EXPECT_TRUE(ClickButton(dialog, IDOK));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(entries, 0u);
    EXPECT_FALSE(enabled);
    ExpectOneBoxNaming(L"ListMembers");
    EXPECT_EQ(StoredMembers("Severities"), kSeverities);
}

TEST_F(NamedListsTest, ADialogWithoutANameStartsEmptyAndStoresNothing) {
    ASSERT_TRUE(LogOn(L"alice"));
    const std::string everything = "SELECT listdef_id, seq, member FROM list_member;";
    const std::string before = Stored(everything);
    CListSetupDlg dialog(m_app->GetSession(), L"", &Frame());
    std::vector<std::wstring> shown = {L"not read"};
    std::vector<std::wstring> added;
    Answer([&](HWND window) {
        shown = Entries(window);
        EXPECT_TRUE(AddListEntry(List(window), L"first"));       // double click in the empty box
        EXPECT_TRUE(AddListEntryBelow(List(window), L"second")); // double click below it
        added = Entries(window);
        EXPECT_TRUE(ClickButton(window, IDOK));
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(m_caption, L"Edit ");
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(added, (std::vector<std::wstring>{L"first", L"second"}));
    EXPECT_EQ(Stored(everything), before);
}

// The dialog's help: the Help button and F1 show its topic; the application's help is asked for
// the template's help context.
class HelpOfTheDialog : public CListSetupDlg {
public:
    using CListSetupDlg::CListSetupDlg;
    using CListSetupDlg::OnEnumeditorhelp;
};

TEST_F(NamedListsTest, HelpButtonAndF1ShowTheTopicAndTheAppIsAskedForTheContext) {
    ASSERT_TRUE(LogOn(L"alice"));
    EXPECT_EQ(OpenFromMenu(L"Severities",
                           [](HWND dialog) {
                               EXPECT_TRUE(ClickButton(dialog, IDC_NAMED_LIST_HELP));
                               HWND list = List(dialog);
                               ::SetFocus(list);
                               PressKey(list, VK_F1);
                           }),
              IDCANCEL);
    ASSERT_EQ(m_driver.helpCalls.size(), 2u);
    for (const auto &call : m_driver.helpCalls)
        EXPECT_EQ(call.file, L"lm_native_client/edit_named_list_dlg.htm");

    HelpOfTheDialog dialog(m_app->GetSession(), L"Severities", &Frame());
    dialog.OnEnumeditorhelp();
    ASSERT_EQ(m_driver.helpCalls.size(), 3u);
    EXPECT_EQ(m_driver.helpCalls[2].command, static_cast<UINT>(HELP_CONTEXT));
    EXPECT_EQ(m_driver.helpCalls[2].data, static_cast<ULONG_PTR>(131174));
}

} // namespace
} // namespace deskclient::testing
