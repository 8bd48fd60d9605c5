// The mark-as-duplicate dialog as a person uses it on the sample installation's records: the
// lookup of a typed id (display id, database id, a short number, another record type), the
// refusals (itself, an unknown id, no id), following a duplicate to its original, Return in the
// id field, the remembered check box (read back from the registry file with the sqlite3 shell),
// the form of the found record and help; and the store's refusal of the duplicate cycle that the
// dialog's answer would close.
#include "DialogsFixture.h"

#include "CDupAction.h"
#include "DeskClientFormMgr.h"
#include "DeskpanesStrings.h"

#include <AdMetadataFunctions.h>
#include <AdUserDataFunctions.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>
#include <testing/test_support.h>

#include <string>
#include <vector>

namespace recorddialogs_test {
namespace {

using lumarc::mfc::ClickButton;
using lumarc::mfc::PressKey;
using lumarc::mfc::TypeText;
using lumarc::store::sample::SampleInstallation;

// Each test builds a CDupAction over a record and runs it modally, with a lambda playing the
// person while the window exists. Control texts and states are checked inside that lambda, because
// the window is gone once RunModal returns; the result, m_original and the message boxes are
// checked afterwards. A lambda that ends without closing the dialog gets IDCANCEL, which is how
// the tests prove that OK or Return left it open. Stored effects are read with the sqlite3 shell,
// not through the dialog or the session. The last test goes on to hand the dialog's answer to
// MarkEntityAsDuplicate and Commit.
class DupActionTest : public RecordDialogsTest {
protected:
    // The record being marked: the typo defect unless a test says otherwise.
    AdEntityPtr Marked() { return Record(L"Defect", Sample().typoDefect); }

    static HWND Control(HWND dialog, int id) { return GetDlgItem(dialog, id); }
    // IsWindowVisible also looks at the parent windows, so this is meaningful only while the
    // dialog itself is on the screen.
    static bool Shown(HWND dialog, int id) { return IsWindowVisible(Control(dialog, id)) != FALSE; }
    static bool Enabled(HWND dialog, int id) {
        return IsWindowEnabled(Control(dialog, id)) != FALSE;
    }
    // Types the id and clicks Find, as a person does.
    static void Find(HWND dialog, const std::wstring &id) {
        // A failed assertion here returns from Find alone; the lambda that called it carries on,
        // so its later checks may fail as a consequence.
        ASSERT_TRUE(TypeText(Control(dialog, IDC_DUP_ID), id));
        ASSERT_TRUE(ClickButton(dialog, IDC_DUP_FIND));
    }
    // The registry file's "EditAfterMarkDup" under "Forms" of the client's settings, as hex bytes
    // ("" when absent).
    static std::string StoredEditAfterMarkDup() {
        const char *query = "SELECT hex(v.data) FROM value v JOIN key k ON k.id = v.key_id "
                            "WHERE k.name = 'Forms' AND v.name = 'EditAfterMarkDup';";
        // A separate process reads the registry file, so a value counts only once it has been
        // written there and not merely kept in the client's memory.
        auto result = lumarc::testing::RunProcess(
            {"sqlite3", lumarc::testing::TestHome() + "/registry.db", query});
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(result.status, 0) << result.err;
        std::string out = result.out;
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
    size_t BoxCount() const { return m_driver.messageBoxes.size(); }
};

TEST_F(DupActionTest, TheDialogOpensTitledWithTheRecordAndReadyForAnId) {
    CDupAction dialog(FormDoc(), Marked(), FormView());
    RunModal(dialog, [&](HWND window) {
        EXPECT_EQ(ControlText(window, IDC_DUP_TITLE),
                  Text(IDS_MARK_DUPLICATE_TITLE, Sample().typoDefect.c_str()));
        // The template's placeholders never show.
        EXPECT_EQ(ControlText(window, IDC_DUP_HEADLINE), L"");
        EXPECT_EQ(ControlText(window, IDC_DUP_STATE), L"");
        EXPECT_EQ(ControlText(window, IDC_DUP_STATUS), L"");
        EXPECT_FALSE(Enabled(window, IDC_DUP_FIND));
        EXPECT_FALSE(Enabled(window, IDC_DUP_DETAILS));
        EXPECT_FALSE(Shown(window, IDC_DUP_LINK));
        EXPECT_EQ(GetFocus(), Control(window, IDC_DUP_ID)) << "the id field takes the keys";
        ASSERT_TRUE(TypeText(Control(window, IDC_DUP_ID), L"12"));
        EXPECT_TRUE(Enabled(window, IDC_DUP_FIND));
        // Typing an empty text replaces the "12" and leaves the field blank, which must disable
        // Find again: the button follows the field's content at each change, not just the first
        // one.
        ASSERT_TRUE(TypeText(Control(window, IDC_DUP_ID), L""));
        EXPECT_FALSE(Enabled(window, IDC_DUP_FIND));
    });
    EXPECT_TRUE(m_driver.messageBoxes.empty());
}

TEST_F(DupActionTest, TheRecordItselfIsRefusedByItsIdAndByItsDatabaseId) {
    const std::wstring own = Sample().typoDefect;
    const long ownDbId = StoredDbId(L"Defect", own);
    // StoredDbId gives 0 when no row matches; without this stop the second round would type "0"
    // and test something else.
    ASSERT_GT(ownDbId, 0);
    for (const std::wstring &typed : {own, std::to_wstring(ownDbId)}) {
        SCOPED_TRACE(lumarc::text::ToUtf8(typed));
        // The driver keeps its boxes across both rounds, so they are cleared for the exact list
        // below to hold for one round alone.
        m_driver.messageBoxes.clear();
        CDupAction dialog(FormDoc(), Marked(), FormView());
        const int result = RunModal(dialog, [&](HWND window) {
            Find(window, typed);
            // In the second round the field held the database id, so this also shows that the
            // search rewrites it to the display id, even for a record it refuses.
            EXPECT_EQ(ControlText(window, IDC_DUP_ID), own) << "the id shows the record found";
            EXPECT_FALSE(Enabled(window, IDC_DUP_DETAILS));
            ASSERT_TRUE(ClickButton(window, IDOK));
        });
        EXPECT_EQ(result, IDCANCEL) << "OK does not close without an original";
        EXPECT_FALSE(dialog.m_original);
        // Two refusals per round: one from Find, and one from OK, which does not accept the record
        // either.
        ASSERT_EQ(BoxIds(), (std::vector<UINT>{IDS_LINK_TO_ITSELF, IDS_LINK_TO_ITSELF}));
        EXPECT_NE(m_driver.messageBoxes[0].type & MB_ICONSTOP, 0u);
    }
}

TEST_F(DupActionTest, AnUnknownIdIsReportedOnceBySearchAndOkKeepsTheDialog) {
    CDupAction dialog(FormDoc(), Marked(), FormView());
    const int result = RunModal(dialog, [&](HWND window) {
        Find(window, L"NOSUCH-77");
        // Checked before OK is pressed, so that this one box is known to come from Find and the
        // second one below from OK.
        EXPECT_EQ(Boxes(),
                  (std::vector<std::wstring>{Text(IDS_RECORD_ID_NOT_FOUND, L"NOSUCH-77")}));
        EXPECT_EQ(ControlText(window, IDC_DUP_ID), L"NOSUCH-77");
        EXPECT_EQ(ControlText(window, IDC_DUP_HEADLINE), L"");
        ASSERT_TRUE(ClickButton(window, IDOK));
    });
    EXPECT_EQ(result, IDCANCEL);
    // OK searched once more and said only that; never the empty-id text.
    EXPECT_EQ(Boxes(), (std::vector<std::wstring>{Text(IDS_RECORD_ID_NOT_FOUND, L"NOSUCH-77"),
                                                  Text(IDS_RECORD_ID_NOT_FOUND, L"NOSUCH-77")}));
}

TEST_F(DupActionTest, OkWithoutAnIdAsksForOneAndStillStoresTheCheckBox) {
    CDupAction dialog(FormDoc(), Marked(), FormView());
    const int result = RunModal(dialog, [&](HWND window) {
        ASSERT_TRUE(ClickButton(window, IDC_DUP_ALLOW_UPDATE));
        ASSERT_TRUE(ClickButton(window, IDOK));
    });
    // OK left the window open, and RunModal's cancel closed it afterwards. The check box value
    // below was therefore written by the refused OK, as a cancel writes nothing.
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(BoxIds(), (std::vector<UINT>{IDS_SPECIFY_RECORD_ID}));
    // The value 1 as four bytes, lowest byte first, printed in hex.
    EXPECT_EQ(StoredEditAfterMarkDup(), "01000000");
}

TEST_F(DupActionTest, ADuplicateOffersItsOriginalAndTheLinkFollowsIt) {
    const SampleInstallation &sample = Sample();
    CDupAction dialog(FormDoc(), Marked(), FormView());
    const int result = RunModal(dialog, [&](HWND window) {
        // The search stops at the duplicate itself and only names its original in the status;
        // moving on to the original is left to the link.
        Find(window, sample.duplicateDefect);
        EXPECT_EQ(ControlText(window, IDC_DUP_ID), sample.duplicateDefect);
        EXPECT_EQ(ControlText(window, IDC_DUP_HEADLINE), L"Crash on save (again)");
        EXPECT_EQ(ControlText(window, IDC_DUP_STATE), L"Duplicate");
        EXPECT_EQ(ControlText(window, IDC_DUP_STATUS),
                  Text(IDS_RECORD_IS_DUPLICATE, sample.crashDefect.c_str()));
        EXPECT_TRUE(Shown(window, IDC_DUP_LINK));
        EXPECT_TRUE(Enabled(window, IDC_DUP_DETAILS));

        // The link replaces the found record: id, headline, state and status all change to those
        // of the crash defect, and the link hides because that record has no original of its own.
        ASSERT_TRUE(ClickButton(window, IDC_DUP_LINK));
        EXPECT_EQ(ControlText(window, IDC_DUP_ID), sample.crashDefect);
        EXPECT_EQ(ControlText(window, IDC_DUP_HEADLINE), L"Crash when saving a file");
        EXPECT_EQ(ControlText(window, IDC_DUP_STATE), L"Resolved");
        EXPECT_EQ(ControlText(window, IDC_DUP_STATUS), Text(IDS_RECORD_NOT_DUPLICATE));
        EXPECT_FALSE(Shown(window, IDC_DUP_LINK));
        ASSERT_TRUE(ClickButton(window, IDOK));
    });
    EXPECT_EQ(result, IDOK);
    ASSERT_TRUE(dialog.m_original);
    // Compared by database id with the stored row, which proves that OK hands over the original
    // reached by the link and not the duplicate that was typed.
    EXPECT_EQ(dialog.m_original->GetDbId(), StoredDbId(L"Defect", sample.crashDefect));
    EXPECT_TRUE(m_driver.messageBoxes.empty());
}

TEST_F(DupActionTest, ReturnInTheIdFieldSearchesAndDoesNotClose) {
    CDupAction dialog(FormDoc(), Marked(), FormView());
    const int result = RunModal(dialog, [&](HWND window) {
        HWND id = Control(window, IDC_DUP_ID);
        ASSERT_TRUE(TypeText(id, Sample().crashDefect));
        // Return in a dialog normally presses the default button; here it has to act as Find, or a
        // person would close the window before seeing what was found.
        PressKey(id, VK_RETURN);
        EXPECT_TRUE(IsWindow(window));
        EXPECT_EQ(ControlText(window, IDC_DUP_HEADLINE), L"Crash when saving a file");
        EXPECT_TRUE(Enabled(window, IDC_DUP_DETAILS));
    });
    EXPECT_EQ(result, IDCANCEL) << "Return pressed no OK";
    // m_original is set by the search and survives a cancel, so a caller must look at DoModal's
    // result before using it.
    EXPECT_TRUE(dialog.m_original) << "the search held what it found";
}

TEST_F(DupActionTest, AShortNumberIsCompletedToTheFullId) {
    const std::wstring crash = Sample().crashDefect;
    // The digits after the site prefix and the leading zeros, as a person types them.
    const size_t digits = crash.find_first_not_of(L"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // For an id like "ABC00000012" the first character that is no capital letter is at 3, which
    // leaves "00000012".
    std::wstring number = crash.substr(digits);
    // Cuts the leading zeros, so "00000012" becomes "12". A text of zeros alone would be erased
    // completely, which the next assertion catches.
    number.erase(0, number.find_first_not_of(L'0'));
    ASSERT_FALSE(number.empty());
    // A record whose database id is that number would be found first; the sample has none.
    ASSERT_EQ(StoredValue(
                  "SELECT count(*) FROM Defect WHERE dbid = " + lumarc::text::ToUtf8(number) + ";"),
              "0");
    CDupAction dialog(FormDoc(), Marked(), FormView());
    RunModal(dialog, [&](HWND window) {
        // Only the short number is typed; the full id in the field afterwards shows that the
        // search completed it.
        Find(window, number);
        EXPECT_EQ(ControlText(window, IDC_DUP_ID), crash);
        EXPECT_EQ(ControlText(window, IDC_DUP_HEADLINE), L"Crash when saving a file");
    });
    EXPECT_TRUE(m_driver.messageBoxes.empty());
}

TEST_F(DupActionTest, AnIdOfAnotherRecordTypeIsFoundThroughTheOtherTypes) {
    const std::wstring thread = Sample().openThread;
    CDupAction dialog(FormDoc(), Marked(), FormView());
    const int result = RunModal(dialog, [&](HWND window) {
        Find(window, thread);
        EXPECT_EQ(ControlText(window, IDC_DUP_ID), thread);
        EXPECT_EQ(ControlText(window, IDC_DUP_HEADLINE), L"") << "a thread has no headline";
        EXPECT_EQ(ControlText(window, IDC_DUP_STATE), L"Open");
        EXPECT_EQ(ControlText(window, IDC_DUP_STATUS), Text(IDS_RECORD_NOT_DUPLICATE));
        ASSERT_TRUE(ClickButton(window, IDOK));
    });
    // The dialog accepts a thread as the original of a defect: it does not require both records to
    // be of one type.
    EXPECT_EQ(result, IDOK);
    ASSERT_TRUE(dialog.m_original);
    EXPECT_EQ(dialog.m_original->GetDbId(), StoredDbId(L"Thread", thread));
    EXPECT_TRUE(m_driver.messageBoxes.empty());
}

TEST_F(DupActionTest, AnIdChangedAfterASearchIsSearchedAgainBeforeOkCloses) {
    CDupAction dialog(FormDoc(), Marked(), FormView());
    const int result = RunModal(dialog, [&](HWND window) {
        Find(window, Sample().crashDefect);
        ASSERT_TRUE(Enabled(window, IDC_DUP_DETAILS));
        // The person types another id and presses OK without searching.
        ASSERT_TRUE(TypeText(Control(window, IDC_DUP_ID), L"NOSUCH-5"));
        // Typing alone drops the earlier result, before any new search, so the details button
        // cannot open a record that the field no longer names.
        EXPECT_FALSE(Enabled(window, IDC_DUP_DETAILS));
        ASSERT_TRUE(ClickButton(window, IDOK));
    });
    EXPECT_EQ(result, IDCANCEL) << "the crash defect is no longer what the id names";
    // The failed search on OK must leave no original behind; a leftover crash defect would be
    // marked although the person had typed something else.
    EXPECT_FALSE(dialog.m_original);
    EXPECT_EQ(Boxes(), (std::vector<std::wstring>{Text(IDS_RECORD_ID_NOT_FOUND, L"NOSUCH-5")}));
}

// Three dialogs run one after another, each starting from what the store holds: checked and
// confirmed stores 1, unchecked and cancelled keeps 1, unchecked and confirmed stores 0. The
// blocks end each dialog's life before the next is built, and their order matters.
TEST_F(DupActionTest, TheCheckBoxIsRememberedOnOkAndNotOnCancel) {
    const std::wstring crash = Sample().crashDefect;
    {
        CDupAction dialog(FormDoc(), Marked(), FormView());
        const int result = RunModal(dialog, [&](HWND window) {
            EXPECT_EQ(IsDlgButtonChecked(window, IDC_DUP_ALLOW_UPDATE), BST_UNCHECKED);
            ASSERT_TRUE(ClickButton(window, IDC_DUP_ALLOW_UPDATE));
            Find(window, crash);
            ASSERT_TRUE(ClickButton(window, IDOK));
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(dialog.m_allowUpdate, 1);
    }
    EXPECT_EQ(StoredEditAfterMarkDup(), "01000000");
    {
        CDupAction dialog(FormDoc(), Marked(), FormView());
        const int result = RunModal(dialog, [&](HWND window) {
            // A new dialog object starts checked, so the state came from the stored value and not
            // from a member of the first dialog.
            EXPECT_EQ(IsDlgButtonChecked(window, IDC_DUP_ALLOW_UPDATE), BST_CHECKED);
            ASSERT_TRUE(ClickButton(window, IDC_DUP_ALLOW_UPDATE));
            ASSERT_TRUE(ClickButton(window, IDCANCEL));
        });
        EXPECT_EQ(result, IDCANCEL);
    }
    EXPECT_EQ(StoredEditAfterMarkDup(), "01000000") << "Cancel writes nothing";
    {
        CDupAction dialog(FormDoc(), Marked(), FormView());
        RunModal(dialog, [&](HWND window) {
            // The box opens checked because the cancelled dialog stored nothing, so this click
            // clears it.
            ASSERT_TRUE(ClickButton(window, IDC_DUP_ALLOW_UPDATE));
            Find(window, crash);
            ASSERT_TRUE(ClickButton(window, IDOK));
        });
        EXPECT_EQ(dialog.m_allowUpdate, 0);
    }
    EXPECT_EQ(StoredEditAfterMarkDup(), "00000000");
}

TEST_F(DupActionTest, ShowMoreDetailsOpensTheFoundRecordInAFormWindow) {
    const std::wstring thread = Sample().openThread;
    // Held by reference, so that the call recorded during the dialog is seen here; a copy would
    // keep the old list.
    auto &forms = m_app->m_formMgr;
    CDupAction dialog(FormDoc(), Marked(), FormView());
    RunModal(dialog, [&](HWND window) {
        Find(window, thread);
        // Counted just before the click, because forms opened earlier may already be in the list.
        const size_t before = forms.m_calls.size();
        ASSERT_TRUE(ClickButton(window, IDC_DUP_DETAILS));
        // Fatal, because the next line reads the last entry, which must be the one this click
        // made.
        ASSERT_EQ(forms.m_calls.size(), before + 1);
        const CDeskClientFormMgr::Call &call = forms.m_calls.back();
        EXPECT_TRUE(call.ownWindow);
        ASSERT_TRUE(IsWindow(call.made));
        // The form is of the found record's own type.
        wchar_t title[256] = {};
        GetWindowTextW(call.made, title, 255);
        EXPECT_EQ(std::wstring(title), L"Thread " + thread);
    });
    EXPECT_TRUE(m_driver.messageBoxes.empty());
}

TEST_F(DupActionTest, HelpShowsTheDialogsTopicFromTheButtonAndF1) {
    CDupAction dialog(FormDoc(), Marked(), FormView());
    RunModal(dialog, [&](HWND window) {
        ASSERT_TRUE(ClickButton(window, IDC_DUP_HELP));
        // F1 is sent to the id field, where the focus normally is, so the key has to reach the
        // dialog's help from a child control.
        PressKey(Control(window, IDC_DUP_ID), VK_F1);
    });
    ASSERT_EQ(m_driver.helpCalls.size(), 2u);
    for (const auto &call : m_driver.helpCalls)
        EXPECT_EQ(call.file, L"lm_native_client/mark_as_duplicate_dlg.htm");
}

// The sample's duplicate defect already has the crash defect as its original, so marking the crash
// defect as its duplicate would close a loop of two. The first half expects the refusal when
// marking, as the existing link is stored; the second half expects it only at commit.
TEST_F(DupActionTest, TheStoreRefusesTheCycleThatMarkingAnOriginalAsItsDuplicateWouldClose) {
    const SampleInstallation &sample = Sample();
    AdEntityPtr crash = Record(L"Defect", sample.crashDefect);
    CDupAction dialog(FormDoc(), crash, FormView());
    const int result = RunModal(dialog, [&](HWND window) {
        Find(window, sample.duplicateDefect);
        ASSERT_TRUE(ClickButton(window, IDOK));
    });
    // The dialog only finds: the crash defect's own duplicate is a legal answer.
    ASSERT_EQ(result, IDOK);
    // Fatal, since the record is passed on to the marking call below.
    ASSERT_TRUE(dialog.m_original);
    CString refusal;
    try {
        // The refusal arrives as a thrown CException pointer. If nothing is thrown, `refusal`
        // stays empty, Find returns -1 and the check below fails.
        MarkEntityAsDuplicate(Session(), crash, dialog.m_original, nullptr, 0);
    } catch (CException *caught) {
        wchar_t text[1024] = {};
        // The text must be copied out before Delete, which may free the exception object.
        caught->GetErrorMessage(text, 1023);
        refusal = text;
        caught->Delete();
    }
    EXPECT_NE(refusal.Find(L"already, directly or through others, a duplicate of"), -1)
        << lumarc::text::ToUtf8(refusal.GetString());
    // The refused call must leave the record in memory unmarked too, not only the link table
    // without a row.
    EXPECT_FALSE(crash->IsDuplicate());
    const long crashDbId = StoredDbId(L"Defect", sample.crashDefect);
    // The marked record is the child of a link and its original the parent, so a count of 0 for
    // the crash defect means that no original was stored for it.
    EXPECT_EQ(StoredValue("SELECT count(*) FROM parent_child_links WHERE child_dbid = " +
                          std::to_string(crashDbId) + ";"),
              "0");

    // Two records marked as each other's duplicates before either is stored: the second commit
    // is refused.
    AdEntityPtr first = Record(L"Defect", Sample().typoDefect);
    const long otherDbId = AddDefect(L"the other half");
    AdEntityPtr second = GetEntityById(Session(), GetEntityDef(Session(), L"Defect"), otherDbId);
    // Neither link is stored yet when the other is made, so both calls pass without an exception.
    MarkEntityAsDuplicate(Session(), first, second, nullptr, 0);
    MarkEntityAsDuplicate(Session(), second, first, nullptr, 0);
    // Commit reports through its returned text, empty on success, where the marking call throws.
    // This commit stores the first link, which is what makes the second one a cycle.
    EXPECT_EQ(first->Commit(), CString());
    EXPECT_NE(second->Commit().Find(L"already, directly or through others"), -1);
    // After the refusal only the first direction may exist; the second record must not appear as a
    // child.
    EXPECT_EQ(StoredValue("SELECT count(*) FROM parent_child_links WHERE child_dbid = " +
                          std::to_string(otherDbId) + ";"),
              "0");
}

} // namespace
} // namespace recorddialogs_test
