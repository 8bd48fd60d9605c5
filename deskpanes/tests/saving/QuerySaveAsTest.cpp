// The save-as name check as a person meets it: refused names keep the dialog open with their
// message, an accepted name is trimmed and handed back with nothing stored; an existing name is
// replaced in place only by the item being saved and only when the existing item is of its kind
// (the stored item keeps its id; a failed write keeps its old definition); a folder or another
// kind of that name is refused and kept whole; the item itself is saved where it is. The stored
// items are read with the sqlite3 shell.
#include "SavingFixture.h"

#include "CPBuckets.h"
#include "CPTreeReportFormat.h"
#include "CQuerySaveAs.h"
#include "DeskpanesStrings.h"

#include <AdMetadataFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <lmcrdoc.h>

#include <lumarc/mfc/user_actions.h>
#include <lumarc/store/FaultInjection.h>

#include <functional>
#include <memory>

namespace saving_test {
namespace {

using lumarc::mfc::ClickButton;
using lumarc::mfc::DialogRequest;
using lumarc::mfc::PressKey;
using lumarc::mfc::TypeText;

// Drives the modal save-as dialog from inside its own DoModal. A test creates the dialog with
// Dialog, and Run queues an action that the driver performs on the open window, where names are
// typed, buttons clicked and the state in between checked. Answers to message boxes are queued in
// m_driver before Run, since those boxes come up while the action is still busy. Once DoModal has
// returned, the test compares its result, the replaced id and the stored rows. SetUp stores
// Target, the existing name that several tests collide with.
class QuerySaveAsTest : public SavingTest {
protected:
    void SetUp() override {
        SavingTest::SetUp();
        target_ = StoreQuery(L"Target");
    }
    // Runs the dialog for a name in the personal folder, the person acting with `act`.
    INT_PTR Run(CQuerySaveAs &dialog, std::function<void(HWND dialog)> act) {
        // Queued before DoModal, which does not return until the dialog has ended, so act has to
        // make its own checks of the open window. The lambda keeps a copy of act.
        m_driver.dialogActions.push_back([act](const DialogRequest &request) {
            EXPECT_EQ(request.templateId, static_cast<UINT>(IDD_QUERY_SAVE_AS));
            act(request.dialog);
        });
        return dialog.DoModal();
    }
    // A null item means that nothing is being saved. The id in given is the bucket handed to the
    // dialog, with 0 standing for the personal folder.
    std::unique_ptr<CQuerySaveAs> Dialog(CPTreeNode *saving, long given = 0) {
        return std::make_unique<CQuerySaveAs>(Session(),
                                              GetBucket(Session(), given != 0 ? given : personal_),
                                              label_, &Frame(), saving, nullptr);
    }
    // Types the name and presses OK.
    static void Offer(HWND dialog, const wchar_t *name) {
        // A failed ASSERT leaves only this helper; the calling action carries on with its next
        // statement.
        ASSERT_TRUE(TypeText(::GetDlgItem(dialog, IDC_SAVE_AS_NAME), name));
        ASSERT_TRUE(ClickButton(dialog, IDOK));
    }
    // A grid query made in memory, never stored, showing severity besides the headline.
    CPTreeQuery *NewQuery() { return new CPTreeQuery(GridQuery({L"severity"}), L"Draft", 0, 1); }
    // The overwrite question is one box whose text is two strings of the table joined, the first
    // naming the item and its folder.
    std::wstring Exists(const wchar_t *name) {
        return Text(IDS_QUERY_EXISTS, name, personalName_) + Text(IDS_OVERWRITE_QUESTION);
    }

    CString label_ = L"Chart Name:";
    long target_ = 0;
};

TEST_F(QuerySaveAsTest, RefusedNamesKeepTheDialogOpenAndAnAcceptedOneIsTrimmed) {
    struct Case {
        const wchar_t *typed;
        std::wstring message;
    };
    // Three blanks expect the same message as no text, so a name counts as empty after trimming.
    // Both kinds of slash share one message.
    const Case cases[] = {
        {L"", Text(IDS_NAME_EMPTY)},
        {L"   ", Text(IDS_NAME_EMPTY)},
        {L"Open/Closed", Text(IDS_NAME_HAS_SLASH)},
        {L"C:\\Defects", Text(IDS_NAME_HAS_SLASH)},
        {L"\u65e5\u672c", L"The value of  holds characters that the data code page of the "
                          L"database cannot store."},
    };
    auto dialog = Dialog(NewQuery());
    EXPECT_EQ(Run(*dialog,
                  [&](HWND window) {
                      EXPECT_EQ(TextOf(window, IDC_SAVE_AS_LABEL), L"Chart Name:");
                      for (const Case &c : cases) {
                          SCOPED_TRACE(testing::Message() << "typed \"" << c.typed << "\"");
                          // Counted before each offer, so that exactly one new box is required and
                          // back() is sure to be the one this case brought up.
                          const size_t shown = m_driver.messageBoxes.size();
                          Offer(window, c.typed);
                          ASSERT_EQ(m_driver.messageBoxes.size(), shown + 1);
                          EXPECT_EQ(m_driver.messageBoxes.back().text, c.message);
                          EXPECT_TRUE(::IsWindowVisible(window));
                      }
                      // The edit takes no more than 64 characters.
                      const std::wstring longName(70, L'x');
                      // Of the 70 characters typed the first 64 must remain.
                      ASSERT_TRUE(TypeText(::GetDlgItem(window, IDC_SAVE_AS_NAME), longName));
                      EXPECT_EQ(TextOf(window, IDC_SAVE_AS_NAME), longName.substr(0, 64));
                      // The typed text has to replace what the edit holds, because the 64
                      // characters left from the step above already fill it.
                      Offer(window, L"  Fresh Name  ");
                  }),
              IDOK);
    EXPECT_EQ(dialog->m_strName, L"Fresh Name");
    EXPECT_EQ(dialog->GetReplacedBucketID(), 0);
    // One box for each of the five refused names, so neither the overlong text nor the accepted
    // name brought one up.
    EXPECT_EQ(m_driver.messageBoxes.size(), std::size(cases));
    EXPECT_EQ(CountNamed(personal_, "Fresh Name"), "0\n") << "the caller stores the item";
}

TEST_F(QuerySaveAsTest, AnItemOfTheSameKindIsReplacedInPlaceAndKeepsItsId) {
    // Target starts with the headline only; without this check, finding severity later would not
    // prove that the definition was replaced.
    ASSERT_FALSE(StoredMentions(target_, "severity"));
    auto dialog = Dialog(NewQuery());
    // The answers are used in order: the first offer of Target gets No, the second gets Yes.
    m_driver.messageBoxAnswers = {IDNO, IDYES};
    EXPECT_EQ(Run(*dialog,
                  [&](HWND window) {
                      Offer(window, L"Target");
                      EXPECT_TRUE(::IsWindowVisible(window)) << "No keeps the dialog open";
                      EXPECT_FALSE(StoredMentions(target_, "severity"));
                      Offer(window, L"Target");
                  }),
              IDOK);
    // A replaced item is reported by its id, where a fresh name leaves 0 and the storing to the
    // caller.
    EXPECT_EQ(dialog->GetReplacedBucketID(), target_);
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[1], Exists(L"Target"));
    EXPECT_EQ(m_driver.messageBoxes[1].type, static_cast<UINT>(MB_YESNO));
    // The same stored item, now holding the new definition; no second item of the name.
    EXPECT_EQ(StoredOf(target_, "type || ' ' || name"), "1 Target\n");
    EXPECT_TRUE(StoredMentions(target_, "severity"));
    EXPECT_EQ(CountNamed(personal_, "Target"), "1\n");
}

TEST_F(QuerySaveAsTest, AReportFormatReplacesAReportFormatInPlace) {
    AdEntityDef *defects = GetEntityDef(Session(), L"Defect");
    // The formats differ only in their second field, so severity in the stored bytes tells the new
    // definition from the old one.
    auto Format = [&](const wchar_t *field) {
        CReportFormat *format = BuildReportFormat(defects, L"");
        format->AddField(L"id", AD_FIELD_DISPLAY_ID, 13, L"Id");
        format->AddField(field, AD_FIELD_TEXT, 40, L"");
        return format;
    };
    std::unique_ptr<CReportFormat> old(Format(L"headline"));
    CString name = L"Listing";
    AdBucketPtr stored = CPBuckets(Session()).BuildReportFormatBucket(personal_, name, old.get());
    ASSERT_TRUE(stored);
    const long listing = stored->GetDbId();
    ASSERT_FALSE(StoredMentions(listing, "severity"));

    auto *saving = new CPTreeReportFormat(Format(L"severity"), L"Draft", 0);
    auto dialog = Dialog(saving);
    m_driver.messageBoxAnswers = {IDYES};
    EXPECT_EQ(Run(*dialog, [&](HWND window) { Offer(window, L"Listing"); }), IDOK);
    EXPECT_EQ(dialog->GetReplacedBucketID(), listing);
    // The type is read along with the name to show that the replacement left both as they were.
    EXPECT_EQ(StoredOf(listing, "type || ' ' || name"), "512 Listing\n");
    EXPECT_TRUE(StoredMentions(listing, "severity"));
    EXPECT_EQ(CountNamed(personal_, "Listing"), "1\n");
}

TEST_F(QuerySaveAsTest, AFailedReplaceKeepsTheOldDefinitionAndTheDialogOpen) {
    // The whole definition is kept as hex text, so that even a partly written one would show up in
    // the comparison below.
    const std::string before = StoredOf(target_, "hex(data)");
    // Set after SetUp has stored Target, so the failure falls on the write that replaces it.
    // TearDown clears it.
    lumarc::store::FailOnCall("UpdateBucket", 1);
    auto dialog = Dialog(NewQuery());
    m_driver.messageBoxAnswers = {IDYES};
    EXPECT_EQ(Run(*dialog,
                  [&](HWND window) {
                      Offer(window, L"Target");
                      EXPECT_TRUE(::IsWindowVisible(window));
                      // The dialog is still open after the failed write and has to be ended here,
                      // hence the IDCANCEL expected from Run.
                      ASSERT_TRUE(ClickButton(window, IDCANCEL));
                  }),
              IDCANCEL);
    // Answering Yes is not enough: the id is reported only when the write succeeded.
    EXPECT_EQ(dialog->GetReplacedBucketID(), 0);
    // The question, then the store's own report of the failure.
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[0], Exists(L"Target"));
    EXPECT_EQ(StoredOf(target_, "hex(data)"), before);
    EXPECT_EQ(CountNamed(personal_, "Target"), "1\n");
}

TEST_F(QuerySaveAsTest, AFolderOrAnotherKindOfThatNameIsRefusedAndKeptWhole) {
    const long archive = StoreFolder(L"Archive");
    const long inside = StoreQuery(L"Inside", archive);
    // A chart in the personal folder: 0 selects that folder and true the chart, a different kind
    // from the grid query being saved.
    const long bars = StoreQuery(L"Bars", 0, true);
    const std::string barsBefore = StoredOf(bars, "hex(data)");
    auto dialog = Dialog(NewQuery());
    m_driver.messageBoxAnswers = {IDYES, IDYES}; // would agree, were the person asked
    EXPECT_EQ(Run(*dialog,
                  [&](HWND window) {
                      for (const wchar_t *name : {L"Archive", L"Bars"}) {
                          SCOPED_TRACE(testing::Message() << name);
                          Offer(window, name);
                          EXPECT_TRUE(::IsWindowVisible(window));
                          EXPECT_EQ(Boxes().back(),
                                    Text(IDS_CANNOT_REPLACE_KIND, name, personalName_));
                      }
                      ASSERT_TRUE(ClickButton(window, IDCANCEL));
                  }),
              IDCANCEL);
    // One refusal for each of the two names. An overwrite question would have added a box, and the
    // Yes waiting for it would have let the replacement go on.
    EXPECT_EQ(Boxes().size(), 2u) << "no overwrite question";
    EXPECT_EQ(StoredOf(archive, "type || ' ' || name"), "4 Archive\n");
    // The query inside must still have the folder as its parent, so the folder's contents are
    // checked as well as its own row.
    EXPECT_EQ(StoredOf(inside, "parent_dbid"), std::to_string(archive) + "\n");
    EXPECT_EQ(StoredOf(bars, "hex(data)"), barsBefore);
    EXPECT_EQ(dialog->GetReplacedBucketID(), 0);
}

TEST_F(QuerySaveAsTest, WithoutAnItemBeingSavedAnExistingNameCannotBeReplaced) {
    auto dialog = Dialog(nullptr);
    m_driver.messageBoxAnswers = {IDYES};
    EXPECT_EQ(Run(*dialog,
                  [&](HWND window) {
                      Offer(window, L"Target");
                      EXPECT_TRUE(::IsWindowVisible(window));
                      Offer(window, L"Another");
                  }),
              IDOK);
    // Two names were offered but only Target brought up a box; Another is free and is accepted
    // without a question.
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], Text(IDS_NOTHING_TO_REPLACE_WITH, L"Target", personalName_));
    EXPECT_EQ(dialog->m_strName, L"Another");
    EXPECT_EQ(CountNamed(personal_, "Target"), "1\n");
}

TEST_F(QuerySaveAsTest, TheItemItselfIsSavedWhereItIsAndTheCallerAddsNothing) {
    // The nodes have to be in the tree before Shown can find one; it gives null otherwise, which
    // Change reports as a failure.
    ShowPersonal();
    CPTreeQuery *item = Shown(L"Target");
    Change(item, L"severity");
    // Given the item itself: its folder is its parent.
    auto dialog = Dialog(item, target_);
    // Set before DoModal so that the edit opens with the name, and the action can press OK without
    // typing.
    dialog->m_strName = L"Target";
    m_driver.messageBoxAnswers = {IDYES};
    EXPECT_EQ(Run(*dialog,
                  [&](HWND window) {
                      EXPECT_EQ(TextOf(window, IDC_SAVE_AS_NAME), L"Target");
                      ASSERT_TRUE(ClickButton(window, IDOK));
                  }),
              IDCANCEL);
    // The dialog has already saved the item, so it ends with IDCANCEL and reports no replaced id,
    // leaving a caller that acts on IDOK nothing to store.
    EXPECT_EQ(dialog->GetReplacedBucketID(), 0);
    EXPECT_TRUE(StoredMentions(target_, "severity"));
    EXPECT_FALSE(item->IsModified());
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{Exists(L"Target")});
}

TEST_F(QuerySaveAsTest, F1AndTheHelpButtonShowTheSaveAsTopic) {
    auto dialog = Dialog(nullptr);
    Run(*dialog, [&](HWND window) {
        HWND name = ::GetDlgItem(window, IDC_SAVE_AS_NAME);
        ::SetFocus(name);
        PressKey(name, VK_F1);
        ASSERT_TRUE(ClickButton(window, IDC_SAVE_AS_HELP));
        EXPECT_TRUE(::IsWindowVisible(window));
    });
    // One call for the key and one for the button. The count is asserted first because the loop
    // below would pass on an empty list.
    ASSERT_EQ(m_driver.helpCalls.size(), 2u);
    for (const auto &call : m_driver.helpCalls)
        EXPECT_EQ(call.file, CQuerySaveAs::kHelpTopic);
}

} // namespace
} // namespace saving_test
