// New folders, grid queries, charts, reports and report formats made from the workspace tree:
// where they are stored, under which name, what the entry shows, and the folders they may not go
// into.
#include "TreeMovesFixture.h"

#include "DeskpanesSeams.h"
#include "DeskpanesStrings.h"

#include <AdBucket.h>
#include <AdMetadataFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <CPRegistry.h>
#include <CReportFormat.h>

#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>

namespace treemoves_test {
namespace {

using deskpanes::ScopedSeam;

// The command ids the tests send, through the context menu with Pick or through the frame window
// with HostCommand. The tree picks its handler by these numbers, so they have to stay equal to the
// ids it handles.
constexpr UINT kNewFolder = 33157;
constexpr UINT kNewQuery = 33158;
constexpr UINT kNewChart = 33156;
constexpr UINT kNewReport = 33159;
constexpr UINT kNewReportFormat = 33298;

// The tests create items through the tree's own commands and then check two sides: the rows in the
// buckets table, read by the fixture's SQL helpers, and the entry in the tree control. A test that
// lets an item be made keeps the object from ChooseDefects in a local, so the record-type question
// is answered without a window.
class NewItemsTest : public TreeMovesTest {
protected:
    // The record-type chooser answers "Defect" and counts the questions.
    ScopedSeam<deskpanes::ChooseEntityDefSeam> ChooseDefects() {
        return ScopedSeam<deskpanes::ChooseEntityDefSeam>(
            deskpanes::ChooseEntityDefHook(), [this](AdSessionPtr session, int, int) {
                // The count lets a test show that a refusal came before the question: it then
                // stays where it was.
                ++chooserAsked_;
                return GetEntityDef(session, L"Defect");
            });
    }

    // ASSERT_TRUE returns from this helper only, so a failure here is recorded but does not end
    // the calling test. Replace lets a test set the same name again with another value.
    static void SetWorkspace(const wchar_t *name, const wchar_t *text) {
        CPRegistry settings;
        ASSERT_TRUE(settings.PushDirectory(L"Workspace"));
        settings.SetValue(name, text, CPRegistry::Replace);
    }

    // The label edit open on the selected entry: its text, and it is cancelled.
    std::wstring CancelLabelEdit() {
        CEdit *edit = Workspace().GetEditControl();
        // Without an open edit the marker text comes back, so the caller's comparison fails with a
        // readable value instead of using a null control.
        if (CWnd::GetSafeHwndOf(edit) == nullptr)
            return L"(no label edit)";
        // The text is read before Escape is pressed, because Escape ends the edit and its control
        // goes with it.
        CString text;
        edit->GetWindowText(text);
        lumarc::mfc::PressKey(edit->GetSafeHwnd(), VK_ESCAPE);
        lumarc::mfc::PumpMessages();
        return static_cast<const wchar_t *>(text);
    }

    // Starts at 0 for each test, as GoogleTest makes a new fixture object for every one.
    int chooserAsked_ = 0;
};

TEST_F(NewItemsTest, EachKindIsStoredInTheFolderAndItsLabelEditStarts) {
    auto chooser = ChooseDefects();
    struct Case {
        UINT command;
        const wchar_t *name;
        int type;
        int image;
    };
    // Each row gives the command, the default name, the type stored in the database and the index
    // of the entry's image.
    const Case cases[] = {
        {kNewFolder, L"New Folder", AD_BUCKET_TYPE_FOLDER, 2},
        {kNewQuery, L"New Query", AD_BUCKET_TYPE_QUERY, 3},
        {kNewChart, L"New Chart", AD_BUCKET_TYPE_CHART, 4},
        {kNewReport, L"New Report", AD_BUCKET_TYPE_REPORT, 5},
        {kNewReportFormat, L"New Report Format", AD_BUCKET_TYPE_REPORT_FORMAT, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(lumarc::text::ToUtf8(c.name));
        HTREEITEM triage = Personal(L"Triage");
        ASSERT_TRUE(Pick(triage, c.command));
        // IdNamed gives 0 when no row matches, so the assertion stops the test before the id is
        // used in another query.
        const long id = IdNamed(triage_, c.name);
        ASSERT_NE(id, 0) << "stored in the folder";
        // TypeOf returns the shell's output as it is, line end included, hence the added newline.
        EXPECT_EQ(TypeOf(id), std::to_string(c.type) + "\n");
        HTREEITEM made = Workspace().GetSelectedItem();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(Workspace().GetParentItem(made), triage);
        EXPECT_EQ(ImageOf(made), c.image);
        // Cancelling also closes the edit before the next round picks its command. The default
        // name must survive it, as the next line checks.
        EXPECT_EQ(CancelLabelEdit(), c.name);
        EXPECT_EQ(std::wstring(Workspace().GetItemText(made)), c.name);
    }
    // A second folder gets a name of its own.
    ASSERT_TRUE(Pick(Personal(L"Triage"), kNewFolder));
    // The loop left "New Folder" in Triage, so the second one is stored with " 1" added.
    EXPECT_NE(IdNamed(triage_, L"New Folder 1"), 0);
    EXPECT_EQ(CancelLabelEdit(), L"New Folder 1");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(NewItemsTest, ANewItemForALeafGoesIntoTheLeafsFolder) {
    auto chooser = ChooseDefects();
    HTREEITEM leaf = Personal(L"Triage\\Open bugs");
    ASSERT_NE(leaf, nullptr);
    // The selected entry is a query, which can hold no children, so the new item has to land in
    // its parent, Triage.
    HostCommand(leaf, kNewQuery);
    EXPECT_NE(IdNamed(triage_, L"New Query"), 0);
    EXPECT_EQ(CancelLabelEdit(), L"New Query");
}

TEST_F(NewItemsTest, TheNameSettingNamesANewQueryWhenItIsAcceptable) {
    auto chooser = ChooseDefects();
    SetWorkspace(L"NewGridName", L"Weekly triage");
    ASSERT_TRUE(Pick(Personal(L"Triage"), kNewQuery));
    EXPECT_NE(IdNamed(triage_, L"Weekly triage"), 0);
    // The returned text is not needed here; the call only closes the edit before the next pick.
    CancelLabelEdit();
    ASSERT_TRUE(Pick(Personal(L"Triage"), kNewQuery));
    EXPECT_NE(IdNamed(triage_, L"Weekly triage 1"), 0) << "unique in the folder";
    CancelLabelEdit();
    // One question for each of the two queries made so far.
    EXPECT_EQ(chooserAsked_, 2);
    EXPECT_TRUE(Boxes().empty());

    // A name no item may bear is refused before the person is asked anything.
    SetWorkspace(L"NewGridName", L"Bugs/open");
    // Counted after the two accepted queries, so an equal count later means that the third pick
    // stored nothing.
    const std::string before = Stored("SELECT count(*) FROM buckets;");
    // Pick is still true: the menu offers the command, and the name is refused only when the
    // command runs.
    ASSERT_TRUE(Pick(Personal(L"Triage"), kNewQuery));
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{Text(IDS_NAME_HAS_SLASH)});
    EXPECT_EQ(Stored("SELECT count(*) FROM buckets;"), before);
    EXPECT_EQ(chooserAsked_, 2);
}

TEST_F(NewItemsTest, NothingIsStoredIntoAFolderThatMayNotBeWritten) {
    // This replaces the personal and public ids and labels with bob's, while triage_ and openBugs_
    // keep the ids stored for alice.
    LogOnAs(L"bob"); // bob may not write the public folder
    auto chooser = ChooseDefects();
    // Whole rows rather than a count, so a renamed or moved item would show up too; the ordering
    // makes the two texts comparable.
    const std::string before = Stored("SELECT dbid, parent_dbid, name FROM buckets ORDER BY dbid;");
    HTREEITEM publicFolder = Public(L"");
    ASSERT_NE(publicFolder, nullptr);
    EXPECT_FALSE(Offers(publicFolder, kNewFolder)) << "the context menu offers none of them";
    const std::wstring refusal = Text(IDS_DIRECTORY_READ_ONLY, publicLabel_.c_str());
    for (UINT command : {kNewFolder, kNewQuery, kNewChart, kNewReport, kNewReportFormat, kImport}) {
        SCOPED_TRACE(command);
        // Cleared in each round so that the comparison sees only the box of this command.
        m_driver.messageBoxes.clear();
        // The context menu does not offer these commands here, so they are sent through the frame,
        // which reaches the handlers' own check.
        HostCommand(publicFolder, command);
        EXPECT_EQ(Boxes(), std::vector<std::wstring>{refusal});
    }
    EXPECT_EQ(Stored("SELECT dbid, parent_dbid, name FROM buckets ORDER BY dbid;"), before);
    EXPECT_EQ(chooserAsked_, 0) << "nobody is asked to define what cannot be stored";
    // Import, too, is refused before it asks for a file.
    EXPECT_TRUE(m_driver.fileDialogs.empty());
}

TEST_F(NewItemsTest, TheHostsNewReportFormatIsDesignedAtOnceInThePersonalFolder) {
    auto chooser = ChooseDefects();
    StoreQuery(L"Taken"); // a query of that name is in the personal folder already
    Refill();
    struct Case {
        const char *why;
        INT_PTR answer;
        const wchar_t *designedName;
        const wchar_t *storedName; // null: nothing stays stored
        bool shown;
    };
    // The first name loses its outer blanks before it is stored. The third is accepted with IDOK
    // but belongs to the query "Taken", so the format stays stored under its default name and is
    // not the selected entry.
    const Case cases[] = {
        {"designed and named", IDOK, L"  Weekly layout ", L"Weekly layout", true},
        {"design cancelled", IDCANCEL, L"Ignored", nullptr, false},
        {"named as another item", IDOK, L"Taken", L"New Report Format", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        int designed = 0;
        ScopedSeam<deskpanes::ReportFormatDialogSeam> dialog(
            deskpanes::ReportFormatDialogHook(),
            [&](AdSessionPtr, CString &name, AdEntityDef *, CReportFormat *&format, long id,
                int flag) -> INT_PTR {
                ++designed;
                EXPECT_EQ(name, CString(L"New Report Format"));
                EXPECT_NE(format, nullptr);
                // The format is in the database before the dialog opens, so cancelling has to
                // remove it again; the count below checks that.
                EXPECT_EQ(id, IdNamed(personal_, L"New Report Format")) << "stored first";
                EXPECT_EQ(flag, 1);
                // The name is passed by reference, so this assignment is how the designed name
                // gets back to the caller.
                name = c.designedName;
                return c.answer;
            });
        const std::string before = Stored("SELECT count(*) FROM buckets WHERE type = 512;");
        Workspace().OnQueryNewReportFormat();
        lumarc::mfc::PumpMessages();
        EXPECT_EQ(designed, 1);
        // The difference is compared, not the total, because formats from earlier cases stay
        // stored under other names. std::stoi stops at the line end of the shell's output.
        const int added =
            std::stoi(Stored("SELECT count(*) FROM buckets WHERE type = 512;")) - std::stoi(before);
        EXPECT_EQ(added, c.storedName != nullptr ? 1 : 0);
        if (c.storedName != nullptr) {
            EXPECT_NE(IdNamed(personal_, c.storedName), 0);
        }
        HTREEITEM selected = Workspace().GetSelectedItem();
        // The null check on storedName comes before the comparison, which would otherwise build a
        // string from a null pointer in the cancelled case.
        const bool shown = selected != nullptr && c.storedName != nullptr &&
                           std::wstring(Workspace().GetItemText(selected)) == c.storedName;
        EXPECT_EQ(shown, c.shown);
        if (shown)
            CancelLabelEdit();
        // Whatever stayed stored is put aside for the next case.
        if (c.storedName != nullptr) {
            AdBucketPtr stored = GetBucket(Session(), IdNamed(personal_, c.storedName));
            ASSERT_TRUE(stored);
            // The pointer difference is the case's index, so the first case leaves "Done 0" and
            // the third "Done 2". A format left under the default name would occupy the name the
            // dialog expects in a following case.
            stored->SetName((L"Done " + std::to_wstring(&c - cases)).c_str());
            stored->Update();
        }
    }
    // Even the name that was already taken is passed over without a message.
    EXPECT_TRUE(Boxes().empty());
}

} // namespace
} // namespace treemoves_test
