// The report-format dialog without the designer: fields picked from the record type's tree and
// dropped from the list, the name checked, the format stored on OK only where it may be written
// and only when something changed, fields the record type lost named and dropped, and Cancel
// leaving the stored format as it was.
#include "FormatDialogFixture.h"

#include "CPBuckets.h"
#include "CUtils.h"
#include "DeskpanesStrings.h"

#include <AdMetadataFunctions.h>
#include <AdSchema.h>
#include <AdWorkspaceFunctions.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/store/FaultInjection.h>
#include <lumarc/store/SampleInstallation.h>
#include <lumarc/text.h>

namespace reportformat_test {
namespace {

namespace mfc = lumarc::mfc;
namespace sample = lumarc::store::sample;

constexpr int kName = 5283;

std::vector<std::wstring> FieldNames(const CReportFormat &format) {
    std::vector<std::wstring> names;
    for (int index = 0; index < format.GetFieldCount(); ++index)
        names.emplace_back(format.GetFieldDscr(index)->GetName());
    return names;
}

using Names = std::vector<std::wstring>;

TEST_F(FormatDialogTest, FieldsArePickedAndDroppedAndOkStoresThemUnderTheNewName) {
    const long id = StoreFormat(L"Bug List", {L"headline"},
                                [](CReportFormat &format) { format.SetVersion(9); });
    m_driver.messageBoxAnswers.push_back(IDOK); // the commit question
    Names shown;
    std::wstring label, caption;
    WhenDialogOpens([&](CReportFormatDlg &opened, HWND dialog) {
        shown = Rows(dialog);
        label = ControlText(dialog, kNameLabel);
        AddField(dialog, L"severity");
        DoubleClickField(dialog, L"priority");
        AddField(dialog, L"severity"); // already there: nothing more
        DoubleClickField(dialog, L"owner");
        RemoveRow(dialog, L"headline");
        DoubleClickRow(dialog, L"owner");
        EXPECT_EQ(Rows(dialog), (Names{L"severity", L"priority"}));
        ASSERT_TRUE(mfc::ClickButton(dialog, 5332));
        mfc::PressKey(GetDlgItem(dialog, 5264), VK_F1);
        // Typed into the name, then Tab takes the focus away from it.
        HWND edit = GetDlgItem(dialog, kName);
        SetFocus(edit);
        ASSERT_TRUE(mfc::TypeText(edit, L"Bugs by severity"));
        mfc::PressKey(edit, VK_TAB);
        caption = Caption(dialog);
        ASSERT_TRUE(mfc::ClickButton(dialog, IDOK));
        EXPECT_FALSE(IsOpen(opened)) << "OK closed the dialog";
    });
    EditFormat(L"Bug List");

    EXPECT_EQ(shown, Names{L"headline"});
    EXPECT_EQ(label, L"&Report Format Name (version 9):");
    EXPECT_EQ(caption, L"Edit Report Format - Bugs by severity");
    EXPECT_EQ(BoxIds(), std::vector<UINT>{IDS_FORMAT_COMMIT});
    ASSERT_EQ(m_driver.helpCalls.size(), 2u) << "the Help button and F1";
    for (const auto &help : m_driver.helpCalls)
        EXPECT_NE(help.file.find(L"edit_report_format_dlg.htm"), std::wstring::npos);

    EXPECT_EQ(Stored("SELECT name FROM buckets WHERE dbid = " + std::to_string(id) + ";"),
              "Bugs by severity\n");
    std::unique_ptr<CReportFormat> stored = StoredFormat(id);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(FieldNames(*stored), (Names{L"severity", L"priority"}));
    EXPECT_EQ(stored->GetVersion(), 9) << "no designer ran: the stored version stays";
    EXPECT_NE(StoredBlock(id).find("CCrystalReportFormat"), std::string::npos);
}

TEST_F(FormatDialogTest, ABadNameKeepsTheDialogOpenAndCancelStoresNothing) {
    const long id = StoreFormat(L"Bug List", {L"headline"});
    const std::string before = StoredBlock(id);
    struct Case {
        const wchar_t *name;
        std::wstring told;
    };
    const Case cases[] = {
        {L"", Text(IDS_FORMAT_NAME_EMPTY)},
        {L"Bob's list", L"Illegal Chararcter in name (\"'\")"},
    };
    bool stayed = true;
    HWND focused = nullptr;
    WhenDialogOpens([&](CReportFormatDlg &opened, HWND dialog) {
        AddField(dialog, L"severity");
        for (const Case &c : cases) {
            ASSERT_TRUE(mfc::TypeText(GetDlgItem(dialog, kName), c.name));
            ASSERT_TRUE(mfc::ClickButton(dialog, IDOK));
            stayed = stayed && IsOpen(opened);
            if (focused == nullptr)
                focused = GetFocus();
        }
        ASSERT_TRUE(mfc::ClickButton(dialog, IDCANCEL));
        EXPECT_FALSE(IsOpen(opened));
    });
    EditFormat(L"Bug List");
    EXPECT_TRUE(stayed);
    EXPECT_EQ(Boxes(), (std::vector<std::wstring>{cases[0].told, cases[1].told}));
    EXPECT_NE(focused, nullptr);
    EXPECT_EQ(StoredBlock(id), before) << "nothing stored";
}

TEST_F(FormatDialogTest, AnUnchangedFormatClosesWithoutTheCommitQuestion) {
    const long id = StoreFormat(L"Bug List", {L"headline", L"severity"});
    const std::string before = StoredBlock(id);
    bool closed = false;
    WhenDialogOpens([&](CReportFormatDlg &opened, HWND dialog) {
        // The same name in other letters is the same name.
        ASSERT_TRUE(mfc::TypeText(GetDlgItem(dialog, kName), L"BUG LIST"));
        ASSERT_TRUE(mfc::ClickButton(dialog, IDOK));
        closed = !IsOpen(opened);
    });
    EditFormat(L"Bug List");
    EXPECT_TRUE(closed);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(StoredBlock(id), before);
}

// Fields the record type lost are named once and left out of the list. Leaving them out is no
// change of the person's: OK with nothing else changed closes without the commit question and
// stores nothing; with a field added the format is stored without them.
TEST_F(FormatDialogTest, FieldsTheRecordTypeLostAreNamedOnceAndDroppedOnlyWithAChange) {
    const std::wstring note = L"The following field(s) were renamed or removed from the database  "
                              L"\"gone_field\", \"retired\".\nPlease update the report format.";
    struct Case {
        const char *what;
        const wchar_t *added; // a field the person adds before OK, or none
        std::vector<UINT> boxIds;
        Names stored; // empty: the stored format is as it was
    } cases[] = {
        {"nothing else changed", nullptr, {0}, {}},
        {"a field added",
         L"priority",
         {0, IDS_FORMAT_COMMIT},
         {L"headline", L"severity", L"priority"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring name = L"Old List " + lumarc::text::FromUtf8(c.what);
        const long id =
            StoreFormat(name.c_str(), {L"headline", L"gone_field", L"severity", L"retired"});
        const std::string before = StoredBlock(id);
        m_driver.messageBoxes.clear();
        m_driver.messageBoxAnswers = {IDOK, IDOK}; // the note, the commit question
        Names shown;
        bool closed = false;
        WhenDialogOpens([&](CReportFormatDlg &opened, HWND dialog) {
            shown = Rows(dialog);
            if (c.added != nullptr)
                AddField(dialog, c.added);
            ASSERT_TRUE(mfc::ClickButton(dialog, IDOK));
            closed = !IsOpen(opened);
        });
        EditFormat(name);
        EXPECT_TRUE(closed);
        EXPECT_EQ(shown, (Names{L"headline", L"severity"}));
        EXPECT_EQ(BoxIds(), c.boxIds);
        ASSERT_FALSE(Boxes().empty());
        EXPECT_EQ(Boxes()[0], note);
        if (c.stored.empty()) {
            EXPECT_EQ(StoredBlock(id), before);
        } else {
            std::unique_ptr<CReportFormat> stored = StoredFormat(id);
            ASSERT_NE(stored, nullptr);
            EXPECT_EQ(FieldNames(*stored), c.stored);
        }
    }
}

TEST_F(FormatDialogTest, AStoreFailureOnOkIsShownOnceAndTheDialogStaysOpen) {
    const long id = StoreFormat(L"Bug List", {L"headline"});
    const std::string before = StoredBlock(id);
    m_driver.messageBoxAnswers = {IDOK, IDOK, IDOK};
    bool stayed = false, closed = false;
    std::string meanwhile;
    WhenDialogOpens([&](CReportFormatDlg &opened, HWND dialog) {
        AddField(dialog, L"severity");
        lumarc::store::FailOnCall("UpdateBucket", 1);
        ASSERT_TRUE(mfc::ClickButton(dialog, IDOK));
        stayed = IsOpen(opened);
        meanwhile = StoredBlock(id);
        // The person tries again, and the store takes it.
        ASSERT_TRUE(mfc::ClickButton(dialog, IDOK));
        closed = !IsOpen(opened);
    });
    EditFormat(L"Bug List");
    lumarc::store::ClearInjectedFaults();
    EXPECT_TRUE(stayed);
    EXPECT_EQ(meanwhile, before);
    EXPECT_TRUE(closed);
    ASSERT_EQ(BoxIds().size(), 3u) << "the question, the failure, the question again";
    EXPECT_EQ(BoxIds()[0], static_cast<UINT>(IDS_FORMAT_COMMIT));
    EXPECT_NE(Boxes()[1].find(L"UpdateBucket"), std::wstring::npos)
        << lumarc::text::ToUtf8(Boxes()[1]);
    EXPECT_EQ(BoxIds()[2], static_cast<UINT>(IDS_FORMAT_COMMIT));
    EXPECT_EQ(StoredFormat(id)->GetFieldCount(), 2);
}

// Whether the person may write the format is the store's to judge when OK stores it: the
// commit question comes first, then the store's refusal, which says why; the dialog stays open
// and nothing is stored.
TEST_F(FormatDialogTest, OkOfAFormatMasteredElsewhereShowsTheStoresRefusal) {
    // Mastered elsewhere by the time the person presses OK.
    const long id = StoreFormat(L"Bug List", {L"headline"});
    const std::string before = StoredBlock(id);
    m_driver.messageBoxAnswers = {IDOK, IDOK};
    bool stayed = false;
    WhenDialogOpens([&](CReportFormatDlg &opened, HWND dialog) {
        AddField(dialog, L"severity");
        AdBucketPtr item = GetBucket(Session(), id);
        item->SetMastership(Session()->LookupReplicaByName(sample::kSecondSite));
        item->Update();
        ASSERT_TRUE(mfc::ClickButton(dialog, IDOK));
        stayed = IsOpen(opened);
    });
    EditFormat(L"Bug List");
    EXPECT_TRUE(stayed);
    ASSERT_EQ(BoxIds().size(), 2u) << "the commit question, then the store's refusal";
    EXPECT_EQ(BoxIds()[0], static_cast<UINT>(IDS_FORMAT_COMMIT));
    EXPECT_NE(Boxes()[1].find(sample::kSecondSite), std::wstring::npos)
        << lumarc::text::ToUtf8(Boxes()[1]);
    EXPECT_NE(Boxes()[1].find(L"Bug List"), std::wstring::npos) << lumarc::text::ToUtf8(Boxes()[1]);
    EXPECT_EQ(Boxes()[1].find(L"To edit this record"), std::wstring::npos)
        << "not the record form's question";
    EXPECT_EQ(StoredBlock(id), before) << "the format was not stored";
}

TEST_F(FormatDialogTest, OkOfAFormatInAFolderThePersonMayNotWriteInShowsTheStoresRefusal) {
    // A format of the public folder (alice keeps it), edited by bob as its item does: bob may
    // not write there.
    AdSessionPtr alice = Session();
    const long publicId = PublicId();
    const long id = Item(publicId, L"Shared List", AD_BUCKET_TYPE_REPORT_FORMAT);
    {
        std::unique_ptr<CReportFormat> shared(
            BuildReportFormat(GetEntityDef(alice, L"Defect"), L""));
        shared->AddField(L"headline", AD_FIELD_TEXT, 0, L"");
        AdBucketPtr item = GetBucket(alice, id);
        PutReportFormat(shared.get(), item);
        item->Update();
    }
    const std::string before = StoredBlock(id);
    ASSERT_TRUE(LogOn(L"bob"));
    AdSessionPtr bob = Session();
    ASSERT_FALSE(CPBuckets(bob).IsFolderWritable(publicId));
    AdBucketPtr stored = GetBucket(bob, id);
    std::unique_ptr<CReportFormat> format(GetReportFormat(stored));

    m_driver.messageBoxAnswers = {IDOK, IDOK};
    bool stayed = false;
    WhenDialogOpens([&](CReportFormatDlg &opened, HWND dialog) {
        AddField(dialog, L"severity");
        ASSERT_TRUE(mfc::ClickButton(dialog, IDOK));
        stayed = IsOpen(opened);
        ASSERT_TRUE(mfc::ClickButton(dialog, IDCANCEL));
    });
    CReportFormat *edited = format.get();
    CString name = L"Shared List";
    EXPECT_EQ(CUtils(bob).DefineReportFormat(name, edited, id, 1), 0);
    EXPECT_EQ(edited, format.get()) << "cancelled: the caller's format stays";
    EXPECT_EQ(format->GetFieldCount(), 1);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(BoxIds().size(), 2u) << "the commit question, then the store's refusal";
    EXPECT_EQ(BoxIds()[0], static_cast<UINT>(IDS_FORMAT_COMMIT));
    EXPECT_NE(Boxes()[1].find(std::wstring(GetBucket(bob, publicId)->GetName())),
              std::wstring::npos)
        << lumarc::text::ToUtf8(Boxes()[1]);
    EXPECT_EQ(StoredBlock(id), before);
}

} // namespace
} // namespace reportformat_test
