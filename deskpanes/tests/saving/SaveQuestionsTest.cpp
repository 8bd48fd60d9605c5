// The save questions before the client closes, answered as a person answers them: Yes and No item
// by item, Yes to All (also for an item never stored, which has no path), a save that fails and
// keeps the client open with the item still modified, help by F1; and the single question of
// CSaveAllDlg. What was stored is read with the sqlite3 shell.
#include "SavingFixture.h"

#include "CPQueryList.h"
#include "CUtils.h"
#include "DeskpanesStrings.h"
#include "SaveDialogs.h"

#include <lumarc/mfc/user_actions.h>
#include <lumarc/store/FaultInjection.h>

#include <functional>

namespace saving_test {
namespace {

using lumarc::mfc::ClickButton;
using lumarc::mfc::DialogRequest;
using lumarc::mfc::PressKey;

class SaveQuestionsTest : public SavingTest {
protected:
    void SetUp() override {
        SavingTest::SetUp();
        first_ = StoreQuery(L"First");
        second_ = StoreQuery(L"Second");
        third_ = StoreQuery(L"Third");
        ShowPersonal();
    }
    std::wstring Path(const wchar_t *name) {
        return static_cast<const wchar_t *>(personalName_ + L"\\" + name);
    }
    std::wstring Prompt(const wchar_t *name) { return Text(IDS_SAVE_PROMPT, Path(name).c_str()); }
    // Queues the person's answers to the save dialog the next close brings up.
    void Answer(std::function<void(HWND)> answers) {
        m_driver.dialogActions.push_back([answers](const DialogRequest &request) {
            EXPECT_EQ(request.templateId, static_cast<UINT>(IDD_SAVE_QUERIES));
            answers(request.dialog);
        });
    }
    bool Closed() { return m_app->GetMainFrame() == nullptr; }

    long first_ = 0;
    long second_ = 0;
    long third_ = 0;
};

TEST_F(SaveQuestionsTest, YesSavesTheNamedItemAndAsksForTheNextNoThenCloses) {
    ASSERT_FALSE(StoredMentions(first_, "severity"));
    Change(Shown(L"First"), L"severity");
    Change(Shown(L"Third"), L"priority");
    Answer([&](HWND dialog) {
        EXPECT_EQ(TextOf(dialog, IDC_SAVE_PROMPT), Prompt(L"First"));
        ASSERT_TRUE(ClickButton(dialog, IDC_SAVE_YES));
        EXPECT_TRUE(StoredMentions(first_, "severity")) << "saved at once";
        // The unmodified item between is passed over.
        EXPECT_EQ(TextOf(dialog, IDC_SAVE_PROMPT), Prompt(L"Third"));
        ASSERT_TRUE(ClickButton(dialog, IDC_SAVE_NO));
        EXPECT_FALSE(::IsWindowVisible(dialog)) << "the list is exhausted";
    });
    CloseClient();
    EXPECT_TRUE(Closed());
    EXPECT_TRUE(StoredMentions(first_, "severity"));
    EXPECT_FALSE(StoredMentions(third_, "priority"));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(SaveQuestionsTest, YesToAllSavesEveryLaterModifiedItemAlsoOneWithoutAPath) {
    Change(Shown(L"First"), L"severity");
    Change(Shown(L"Third"), L"priority");
    // A query made in memory without a name: modified, never stored, no path to ask about. The
    // tree stores it under the name its save dialog gives.
    new CPTreeQuery(GridQuery({L"owner"}), nullptr, 0, 1);
    Tree().m_saveName = L"Fresh";
    Answer([&](HWND dialog) {
        EXPECT_EQ(TextOf(dialog, IDC_SAVE_PROMPT), Prompt(L"First"));
        ASSERT_TRUE(ClickButton(dialog, IDC_SAVE_YES_TO_ALL));
    });
    CloseClient();
    EXPECT_TRUE(Closed());
    EXPECT_TRUE(StoredMentions(first_, "severity"));
    EXPECT_TRUE(StoredMentions(third_, "priority"));
    EXPECT_FALSE(StoredMentions(second_, "severity"));
    EXPECT_EQ(CountNamed(personal_, "Fresh"), "1\n");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(SaveQuestionsTest, WithOnlyAnItemWithoutAPathModifiedYesSavesThatItem) {
    new CPTreeQuery(GridQuery({L"owner"}), nullptr, 0, 1);
    Tree().m_saveName = L"Fresh";
    Answer([&](HWND dialog) {
        EXPECT_EQ(TextOf(dialog, IDC_SAVE_PROMPT), L"") << "no path to name";
        ASSERT_TRUE(ClickButton(dialog, IDC_SAVE_YES));
    });
    CloseClient();
    EXPECT_TRUE(Closed());
    EXPECT_EQ(CountNamed(personal_, "Fresh"), "1\n");
}

TEST_F(SaveQuestionsTest, AFailedSaveStopsSavingNamesTheItemAndKeepsTheClientOpen) {
    CPTreeQuery *first = Shown(L"First");
    CPTreeQuery *second = Shown(L"Second");
    CPTreeQuery *third = Shown(L"Third");
    for (CPTreeQuery *item : {first, second, third})
        Change(item, L"severity");
    lumarc::store::FailOnCall("UpdateBucket", 2); // the second item's write
    Answer([&](HWND dialog) {
        ASSERT_TRUE(ClickButton(dialog, IDC_SAVE_YES_TO_ALL));
        ASSERT_TRUE(::IsWindowVisible(dialog)) << "stays open on the item that was not saved";
        EXPECT_EQ(TextOf(dialog, IDC_SAVE_PROMPT), Prompt(L"Second"));
        ASSERT_TRUE(ClickButton(dialog, IDCANCEL));
    });
    CloseClient();
    ASSERT_FALSE(Closed());
    // The store's own report, then which item was not saved.
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[1], Text(IDS_ITEM_NOT_SAVED, Path(L"Second").c_str()));
    EXPECT_TRUE(StoredMentions(first_, "severity"));
    EXPECT_FALSE(StoredMentions(second_, "severity"));
    EXPECT_FALSE(StoredMentions(third_, "severity")) << "nothing after the failure is saved";
    EXPECT_FALSE(first->IsModified());
    EXPECT_TRUE(second->IsModified());
    EXPECT_TRUE(third->IsModified());

    // Closed again: the person is asked about the unsaved items and passes over them.
    Answer([&](HWND dialog) {
        EXPECT_EQ(TextOf(dialog, IDC_SAVE_PROMPT), Prompt(L"Second"));
        ASSERT_TRUE(ClickButton(dialog, IDC_SAVE_NO));
        EXPECT_EQ(TextOf(dialog, IDC_SAVE_PROMPT), Prompt(L"Third"));
        ASSERT_TRUE(ClickButton(dialog, IDC_SAVE_NO_TO_ALL));
    });
    CloseClient();
    EXPECT_TRUE(Closed());
    EXPECT_FALSE(StoredMentions(second_, "severity"));
}

TEST_F(SaveQuestionsTest, AFailedYesKeepsTheItemCurrentAndNoThenMovesOn) {
    Change(Shown(L"First"), L"severity");
    Change(Shown(L"Second"), L"priority");
    lumarc::store::FailOnCall("UpdateBucket", 1);
    Answer([&](HWND dialog) {
        ASSERT_TRUE(ClickButton(dialog, IDC_SAVE_YES));
        EXPECT_EQ(TextOf(dialog, IDC_SAVE_PROMPT), Prompt(L"First"));
        ASSERT_TRUE(ClickButton(dialog, IDC_SAVE_YES)) << "the store answers this time";
        EXPECT_EQ(TextOf(dialog, IDC_SAVE_PROMPT), Prompt(L"Second"));
        ASSERT_TRUE(ClickButton(dialog, IDC_SAVE_YES));
    });
    CloseClient();
    EXPECT_TRUE(Closed());
    EXPECT_TRUE(StoredMentions(first_, "severity"));
    EXPECT_TRUE(StoredMentions(second_, "priority"));
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[1], Text(IDS_ITEM_NOT_SAVED, Path(L"First").c_str()));
}

TEST_F(SaveQuestionsTest, F1ShowsTheDefaultTopicAndLeavesTheQuestionOpen) {
    Change(Shown(L"First"), L"severity");
    CSaveDlg dialog(&CUtils::GetLeafList(), &Frame());
    m_driver.dialogActions.push_back([&](const DialogRequest &request) {
        HWND yes = ::GetDlgItem(request.dialog, IDC_SAVE_YES);
        ::SetFocus(yes);
        PressKey(yes, VK_F1);
        EXPECT_TRUE(::IsWindowVisible(request.dialog));
        ASSERT_TRUE(ClickButton(request.dialog, IDC_SAVE_NO_TO_ALL));
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    ASSERT_EQ(m_driver.helpCalls.size(), 1u);
    EXPECT_EQ(m_driver.helpCalls[0].file, CSaveDlg::kHelpTopic);
    EXPECT_FALSE(StoredMentions(first_, "severity"));
}

TEST_F(SaveQuestionsTest, TheSingleQuestionAnswersTheButtonPressed) {
    const int buttons[] = {IDC_SAVE_YES, IDC_SAVE_YES_TO_ALL, IDC_SAVE_NO, IDC_SAVE_NO_TO_ALL,
                           IDCANCEL};
    for (int button : buttons) {
        SCOPED_TRACE(button);
        CSaveAllDlg dialog;
        dialog.m_strPrompt = L"Save the open items?";
        m_driver.dialogActions.push_back([&](const DialogRequest &request) {
            EXPECT_EQ(TextOf(request.dialog, IDC_SAVE_PROMPT), L"Save the open items?");
            ASSERT_TRUE(ClickButton(request.dialog, button));
        });
        EXPECT_EQ(dialog.DoModal(), button);
    }
}

} // namespace
} // namespace saving_test
