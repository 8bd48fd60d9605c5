// The record print format as a person keeps it: the "Print Record Setup" dialog from the Tools
// menu and the options sheet's page of that name - associating a report format of the session's
// own, replacing and undoing it, the public association of a super user, the format that went
// away, editing the associated format, the stored flag of the page, help - each change read back
// from the sample database with the sqlite3 shell; and the store's refusal of an ordinary user's
// write of somebody else's or a public association.
#include "PrintFormatSupport.h"

#include "CSelectWkspDlg.h"
#include "DeskClientFixture.h"
#include "DeskClientFrame.h"
#include "DeskpanesStrings.h"

#include "lumarc/metadata/testing/PlatformTestSupport.h"
#include "lumarc/store/SampleInstallation.h"

#include <AdBucketMgr.h>
#include <AdMetadataFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <CReportFormatDlg.h>
#include <lumarc/mfc/property_sheet.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/text.h>

#include <functional>
#include <string>

namespace printformat_test {
namespace {

using lumarc::mfc::ClickButton;
namespace sample = lumarc::store::sample;

constexpr int kPrintPageIndex = 4;

class PrintSetupTest : public deskclient::testing::DeskClientTest {
protected:
    AdSessionPtr Session() { return m_app->GetSession(); }
    long UserId() { return Session()->GetSessionUserId(); }
    long DefectId() { return GetEntityDef(Session(), L"Defect")->GetDbId(); }

    // The line the store should hold for an association of Defect.
    std::string Line(long owner, long creator, const wchar_t *format, long formatId) {
        return Line(owner, "Defect," + std::to_string(creator), format, formatId);
    }
    std::string Line(long owner, const std::string &item, const wchar_t *format, long formatId) {
        return std::to_string(owner) + "|" + item + "|" +
               lumarc::text::ToUtf8(PersonalPath(format)) + ";" + std::to_string(formatId) + "|" +
               std::to_string(DefectId()) + "\n";
    }

    // Tools > Print Record Setup; the person acts on the dialog, then it is closed with OK.
    void InDialog(const std::function<void(HWND)> &person) {
        WhenShown(m_driver, [person](HWND dialog) {
            person(dialog);
            ClickButton(dialog, IDOK);
        });
        ASSERT_TRUE(PickFromMenuBar(kPrintRecordSetupCommand));
        EXPECT_EQ(Frame().m_lastToolResult, IDOK);
    }
    // Tools > Options, the "Print Record Setup" tab; the sheet is cancelled afterwards.
    void InPage(const std::function<void(HWND)> &person) {
        WhenShown(m_driver, [person](HWND sheet) {
            ::SendMessageW(sheet, PSM_SETCURSEL, kPrintPageIndex, 0);
            auto page = reinterpret_cast<HWND>(::SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
            ASSERT_NE(page, nullptr);
            person(page);
            ClickButton(sheet, IDCANCEL);
        });
        ASSERT_TRUE(PickFromMenuBar(kOptionsCommand));
    }
    std::wstring Message(HWND window, const Window &controls) {
        return ControlText(window, controls.message);
    }
};

// Both windows: choose Defect, associate, replace (No keeps, Yes rewrites the same item), undo
// (No keeps, Yes deletes), with the texts and buttons each step shows.
struct TwinCase {
    const char *name;
    bool page;
};

class TwinTest : public PrintSetupTest, public ::testing::WithParamInterface<TwinCase> {};

TEST_P(TwinTest, AssociateReplaceAndUndoWriteOneItemAtOnce) {
    ASSERT_TRUE(LogOn(L"alice"));
    const long first = StoreFormat(Session(), L"Slip");
    const long second = StoreFormat(Session(), L"Sheet");
    const Window &w = GetParam().page ? kPage : kDialog;
    const std::string firstLine = Line(UserId(), UserId(), L"Slip", first);
    const std::string secondLine = Line(UserId(), UserId(), L"Sheet", second);
    auto person = [&](HWND window) {
        // An ordinary user keeps personal associations only.
        EXPECT_FALSE(Enabled(window, w.publicBox));
        EXPECT_FALSE(Checked(window, w.publicBox));
        ASSERT_TRUE(ChooseRecordType(window, w, L"Defect"));
        EXPECT_EQ(Message(window, w), Text(IDS_PRINT_FORMAT_NONE, L"Defect"));
        EXPECT_EQ(ControlText(window, w.instruction),
                  Text(IDS_PRINT_FORMAT_INSTRUCTION, L"Defect"));
        EXPECT_FALSE(Enabled(window, w.undo));
        EXPECT_FALSE(Enabled(window, w.editFormat));

        PickFormat(m_driver, L"Slip");
        ASSERT_TRUE(ClickButton(window, w.associate));
        EXPECT_EQ(Associations(), firstLine) << "written at once";
        const std::string dbid =
            Stored("SELECT dbid FROM buckets WHERE type = 16 AND subtype = 4;");
        EXPECT_EQ(Message(window, w),
                  Text(IDS_PRINT_FORMAT_ASSOCIATED, PersonalPath(L"Slip").c_str(), L"Defect"));
        EXPECT_TRUE(Enabled(window, w.undo));
        EXPECT_TRUE(Enabled(window, w.editFormat));

        // Replacing asks first; No keeps the item as it was.
        m_driver.messageBoxAnswers = {IDNO};
        ASSERT_TRUE(ClickButton(window, w.associate));
        EXPECT_EQ(BoxIds().back(), static_cast<UINT>(IDS_PRINT_FORMAT_REPLACE));
        EXPECT_EQ(Associations(), firstLine);
        m_driver.messageBoxAnswers = {IDYES};
        PickFormat(m_driver, L"Sheet");
        ASSERT_TRUE(ClickButton(window, w.associate));
        EXPECT_EQ(Associations(), secondLine);
        EXPECT_EQ(Stored("SELECT dbid FROM buckets WHERE type = 16 AND subtype = 4;"), dbid)
            << "the same item is rewritten";

        // Undo asks with the format and the record type; No keeps it, Yes deletes it.
        m_driver.messageBoxAnswers = {IDNO};
        ASSERT_TRUE(ClickButton(window, w.undo));
        EXPECT_EQ(Boxes().back(),
                  Text(IDS_PRINT_FORMAT_UNDO, PersonalPath(L"Sheet").c_str(), L"Defect"));
        EXPECT_EQ(Associations(), secondLine);
        m_driver.messageBoxAnswers = {IDYES};
        ASSERT_TRUE(ClickButton(window, w.undo));
        EXPECT_EQ(Associations(), "");
        EXPECT_EQ(Message(window, w), Text(IDS_PRINT_FORMAT_NONE, L"Defect"));
        EXPECT_FALSE(Enabled(window, w.undo));
        EXPECT_FALSE(Enabled(window, w.editFormat));
    };
    if (GetParam().page)
        InPage(person);
    else
        InDialog(person);
    // The picker was the read-only report format picker, titled and with its own help topic.
    int pickers = 0;
    for (const auto &shown : m_driver.dialogs)
        if (shown.templateId == CSelectWkspDlg::IDD) {
            ++pickers;
            EXPECT_EQ(shown.caption, Text(IDS_SELECT_REPORT_FORMAT_TITLE));
        }
    EXPECT_EQ(pickers, 2);
    // The page marks the sheet's stored mask; the dialog has no stored flag to set.
    EXPECT_EQ((Frame().m_lastOptionsMask & (1 << kPrintPageIndex)) != 0, GetParam().page);
}

INSTANTIATE_TEST_SUITE_P(Twins, TwinTest,
                         ::testing::Values(TwinCase{"Dialog", false}, TwinCase{"Page", true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PrintSetupTest, ThePageWithNothingDoneLeavesTheStoredMaskClear) {
    ASSERT_TRUE(LogOn(L"alice"));
    InPage([&](HWND page) { EXPECT_TRUE(Enabled(page, kPage.associate)); });
    EXPECT_EQ(Frame().m_lastOptionsMask & (1 << kPrintPageIndex), 0);
}

// OK in the picker with nothing chosen: the page says so, the dialog stays silent; neither writes.
TEST_F(PrintSetupTest, NothingChosenInThePickerIsToldOnlyByThePage) {
    ASSERT_TRUE(LogOn(L"alice"));
    StoreFormat(Session(), L"Slip");
    InDialog([&](HWND dialog) {
        ASSERT_TRUE(ChooseRecordType(dialog, kDialog, L"Defect"));
        PickFormat(m_driver, L"");
        ASSERT_TRUE(ClickButton(dialog, kDialog.associate));
    });
    EXPECT_TRUE(m_driver.messageBoxes.empty());
    InPage([&](HWND page) {
        ASSERT_TRUE(ChooseRecordType(page, kPage, L"Defect"));
        PickFormat(m_driver, L"");
        ASSERT_TRUE(ClickButton(page, kPage.associate));
    });
    EXPECT_EQ(Boxes(), (std::vector<std::wstring>{Text(IDS_PRINT_FORMAT_NOTHING_CHOSEN)}));
    EXPECT_EQ(Associations(), "");
    EXPECT_EQ(Frame().m_lastOptionsMask & (1 << kPrintPageIndex), 0);
}

// A super user's public association: owner 0, named after its creator, seen only with the check
// box ticked (the personal lookup does not fall back to it); the page starts ticked for him.
TEST_F(PrintSetupTest, ASuperUsersPublicAssociationIsFoundOnlyWithTheBoxTicked) {
    ASSERT_TRUE(LogOn(L"admin"));
    const long format = StoreFormat(Session(), L"Everyone");
    InDialog([&](HWND dialog) {
        ASSERT_TRUE(ChooseRecordType(dialog, kDialog, L"Defect"));
        ASSERT_TRUE(Enabled(dialog, kDialog.publicBox));
        EXPECT_FALSE(Checked(dialog, kDialog.publicBox)) << "the dialog starts personal";
        ASSERT_TRUE(ClickButton(dialog, kDialog.publicBox));
        PickFormat(m_driver, L"Everyone");
        ASSERT_TRUE(ClickButton(dialog, kDialog.associate));
        EXPECT_EQ(Message(dialog, kDialog),
                  Text(IDS_PRINT_FORMAT_ASSOCIATED, PersonalPath(L"Everyone").c_str(), L"Defect"));
        ASSERT_TRUE(ClickButton(dialog, kDialog.publicBox));
        EXPECT_EQ(Message(dialog, kDialog), Text(IDS_PRINT_FORMAT_NONE, L"Defect"));
        EXPECT_FALSE(Enabled(dialog, kDialog.undo));
    });
    EXPECT_EQ(Associations(), Line(0, UserId(), L"Everyone", format));
    InPage([&](HWND page) {
        EXPECT_TRUE(Enabled(page, kPage.publicBox));
        EXPECT_TRUE(Checked(page, kPage.publicBox));
        ASSERT_TRUE(ChooseRecordType(page, kPage, L"Defect"));
        EXPECT_EQ(Message(page, kPage),
                  Text(IDS_PRINT_FORMAT_ASSOCIATED, PersonalPath(L"Everyone").c_str(), L"Defect"));
    });
}

// bob never sees admin's public association nor alice's personal one, and the store refuses his
// session's writes of either, whatever a window would let him try.
TEST_F(PrintSetupTest, AnOrdinaryUserNeitherSeesNorWritesOthersAssociations) {
    AdSessionPtr admin = lumarc::metadata::testing::LogOn(sample::kAdmin);
    AdSessionPtr alice = lumarc::metadata::testing::LogOn(sample::kAlice);
    ASSERT_TRUE(admin && alice);
    AdEntityDef *defect = GetEntityDef(admin, L"Defect");
    AdBucketPtr publicItem =
        BuildBucket(admin, 0, L"Defect,1", 16, 4, AdBucketPtr(), defect, nullptr, 0);
    publicItem->SetString(L"x;1");
    publicItem->Update();
    AdBucketPtr aliceItem = BuildBucket(alice, alice->GetSessionUserId(), L"Defect,2", 16, 4,
                                        AdBucketPtr(), GetEntityDef(alice, L"Defect"), nullptr, 0);
    const std::string before = Associations();

    ASSERT_TRUE(LogOn(L"bob"));
    InDialog([&](HWND dialog) {
        EXPECT_FALSE(Enabled(dialog, kDialog.publicBox));
        ASSERT_TRUE(ChooseRecordType(dialog, kDialog, L"Defect"));
        EXPECT_EQ(Message(dialog, kDialog), Text(IDS_PRINT_FORMAT_NONE, L"Defect"));
    });
    AdBucketMgr bobs(Session());
    AdEntityDef *bobsDefect = GetEntityDef(Session(), L"Defect");
    auto refused = [](const std::function<void()> &write) {
        try {
            write();
        } catch (CException *caught) {
            caught->Delete();
            return true;
        }
        return false;
    };
    EXPECT_TRUE(refused([&] {
        BuildBucket(Session(), 0, L"Defect,3", 16, 4, AdBucketPtr(), bobsDefect, nullptr, 0);
    })) << "a public association made by an ordinary user";
    for (long owner : {0L, alice->GetSessionUserId()}) {
        AdBucketPtr theirs = bobs.GetFavoritesBucket(bobsDefect, owner, 4);
        ASSERT_TRUE(theirs);
        theirs->SetString(L"mine;2");
        EXPECT_TRUE(refused([&] { theirs->Update(); })) << "owner " << owner;
        EXPECT_TRUE(refused([&] { bobs.DeleteBucket(theirs); })) << "owner " << owner;
    }
    EXPECT_EQ(Associations(), before);
    // His own stays his to write.
    EXPECT_FALSE(refused([&] {
        BuildBucket(Session(), UserId(), L"Defect,3", 16, 4, AdBucketPtr(), bobsDefect, nullptr, 0);
    }));
}

// An association whose format cannot be loaded - deleted from the workspace, or a text without
// the item's id - makes Edit Format ask 1679; No, and Yes with the picker cancelled, leave the
// item as it was; Yes with a format chosen rewrites it.
struct MissingCase {
    const char *name;
    bool withId;
};

class MissingFormatTest : public PrintSetupTest,
                          public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingFormatTest, EditFormatOffersAnotherAndKeepsTheItemUntilOneIsChosen) {
    ASSERT_TRUE(LogOn(L"alice"));
    const long gone = StoreFormat(Session(), L"Gone");
    const long other = StoreFormat(Session(), L"Other");
    AdBucketPtr item = BuildBucket(Session(), UserId(), L"Defect,9", 16, 4, AdBucketPtr(),
                                   GetEntityDef(Session(), L"Defect"), nullptr, 0);
    const std::wstring path = PersonalPath(L"Gone");
    item->SetString(GetParam().withId ? (path + L";" + std::to_wstring(gone)).c_str()
                                      : path.c_str());
    item->Update();
    if (GetParam().withId)
        UnbuildBucket(Session(), GetBucket(Session(), gone));
    const std::string before = Associations();
    const std::wstring asked = Text(IDS_PRINT_FORMAT_NOT_LOADED, path.c_str(), L"Defect");
    InDialog([&](HWND dialog) {
        ASSERT_TRUE(ChooseRecordType(dialog, kDialog, L"Defect"));
        EXPECT_EQ(Message(dialog, kDialog),
                  Text(IDS_PRINT_FORMAT_ASSOCIATED, path.c_str(), L"Defect"));
        m_driver.messageBoxAnswers = {IDNO};
        ASSERT_TRUE(ClickButton(dialog, kDialog.editFormat));
        EXPECT_EQ(Boxes().back(), asked);
        EXPECT_EQ(Associations(), before);

        m_driver.messageBoxAnswers = {IDYES};
        CancelPicker(m_driver);
        ASSERT_TRUE(ClickButton(dialog, kDialog.editFormat));
        EXPECT_EQ(Associations(), before);

        // Yes, another format chosen: written, then the report format dialog shows it.
        m_driver.messageBoxAnswers = {IDYES};
        PickFormat(m_driver, L"Other");
        WhenShown(m_driver, [](HWND format) { ClickButton(format, IDCANCEL); });
        ASSERT_TRUE(ClickButton(dialog, kDialog.editFormat));
    });
    EXPECT_EQ(Associations(), Line(UserId(), "Defect,9", L"Other", other))
        << "the same item, its text rewritten";
    EXPECT_EQ(m_driver.dialogs.back().templateId, static_cast<UINT>(CReportFormatDlg::IDD));
}

INSTANTIATE_TEST_SUITE_P(Missing, MissingFormatTest,
                         ::testing::Values(MissingCase{"Deleted", true},
                                           MissingCase{"TextWithoutId", false}),
                         [](const auto &info) { return std::string(info.param.name); });

// A format chosen in the picker but deleted before the association is written: told, not written.
TEST_F(PrintSetupTest, AFormatGoneBeforeItIsWrittenIsToldAndNotWritten) {
    ASSERT_TRUE(LogOn(L"alice"));
    const long doomed = StoreFormat(Session(), L"Doomed");
    InDialog([&](HWND dialog) {
        ASSERT_TRUE(ChooseRecordType(dialog, kDialog, L"Defect"));
        PickFormat(m_driver, L"Doomed",
                   [&] { UnbuildBucket(Session(), GetBucket(Session(), doomed)); });
        m_driver.messageBoxAnswers = {IDNO};
        ASSERT_TRUE(ClickButton(dialog, kDialog.associate));
        EXPECT_EQ(Message(dialog, kDialog), Text(IDS_PRINT_FORMAT_NONE, L"Defect"));
    });
    EXPECT_EQ(Boxes(),
              (std::vector<std::wstring>{
                  Text(IDS_PRINT_FORMAT_NOT_LOADED, PersonalPath(L"Doomed").c_str(), L"Defect")}));
    EXPECT_EQ(Associations(), "");
}

// Edit Format on a sound association opens the report format dialog with the stored format; the
// page counts an edit as stored only when that dialog says so.
TEST_F(PrintSetupTest, EditFormatOpensTheReportFormatDialog) {
    ASSERT_TRUE(LogOn(L"alice"));
    StoreFormat(Session(), L"Slip");
    InPage([&](HWND page) {
        ASSERT_TRUE(ChooseRecordType(page, kPage, L"Defect"));
        PickFormat(m_driver, L"Slip");
        ASSERT_TRUE(ClickButton(page, kPage.associate));
    });
    ASSERT_NE(Frame().m_lastOptionsMask & (1 << kPrintPageIndex), 0);
    InPage([&](HWND page) {
        ASSERT_TRUE(ChooseRecordType(page, kPage, L"Defect"));
        WhenShown(m_driver, [](HWND format) { ClickButton(format, IDCANCEL); });
        ASSERT_TRUE(ClickButton(page, kPage.editFormat));
    });
    EXPECT_EQ(m_driver.dialogs.back().templateId, static_cast<UINT>(CReportFormatDlg::IDD));
    EXPECT_EQ(Frame().m_lastOptionsMask & (1 << kPrintPageIndex), 0)
        << "a cancelled edit stores nothing";
    EXPECT_TRUE(m_driver.messageBoxes.empty());
}

TEST_F(PrintSetupTest, HelpShowsEachWindowsTopic) {
    ASSERT_TRUE(LogOn(L"alice"));
    InDialog([&](HWND dialog) {
        ASSERT_TRUE(ClickButton(dialog, LMPrintDefect::IDC_PRINT_HELP));
        lumarc::mfc::PressKey(::GetDlgItem(dialog, kDialog.recordType), VK_F1);
    });
    InPage([&](HWND page) { lumarc::mfc::PressKey(::GetDlgItem(page, kPage.recordType), VK_F1); });
    std::vector<std::wstring> topics;
    for (const auto &call : m_driver.helpCalls)
        topics.push_back(call.file);
    EXPECT_EQ(topics,
              (std::vector<std::wstring>{LMPrintDefect::kHelpTopic, LMPrintDefect::kHelpTopic,
                                         LMPrintRecordSetup::kHelpTopic}));
}

} // namespace
} // namespace printformat_test
