// The save-as dialog with a folder tree, driven as a person drives it: the folder and name
// checks, a query stored in the chosen folder with its path, the overwrite question that
// replaces only an item of the query's own kind and in place, and the static Save into the
// user's query at a path. What is stored is read with the sqlite3 shell.
#include "PickerFixture.h"

#include "CQuerySaveAsEx.h"
#include "DeskpanesStrings.h"

#include "lumarc/metadata/testing/PlatformTestSupport.h"
#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/SampleInstallation.h"

#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdWorkspaceFunctions.h>

#include <lumarc/mfc/user_actions.h>

namespace picker_test {
namespace {

using lumarc::mfc::ClickButton;
using lumarc::mfc::TypeText;

class SaveAsExTest : public PickerTest {
protected:
    void SetUp() override {
        PickerTest::SetUp();
        // Needs the session from the base set-up. The folder belongs to whoever the test logs on
        // as, so in the derived fixture it is bob's.
        sales_ = Folder(Session(), PersonalId(), L"Sales");
        // Made before any "nothing changed" snapshot (a tree filled for alice would make it), by
        // alice, who may.
        AdSessionPtr alice = lumarc::metadata::testing::LogOn(lumarc::store::sample::kAlice);
        ASSERT_TRUE(alice);
        GetPublicTopFolder(alice);
    }

    std::wstring SalesPath() { return PersonalLabel() + L"\\Sales"; }
    // Every stored item, for "nothing changed".
    std::string Everything() {
        // The content is included as hex, so a changed definition shows even when name, type and
        // parent stay the same; the fixed order makes two snapshots comparable as plain strings.
        return Stored("SELECT dbid, type, parent_dbid, name, hex(data) FROM buckets ORDER BY seq;");
    }
    std::string Children(long folder) {
        return Stored("SELECT dbid, type, name FROM buckets WHERE parent_dbid = " +
                      std::to_string(folder) + " ORDER BY seq;");
    }

    // The person chooses the folder at `path`, types the name and presses OK.
    static void SaveInto(HWND dialog, const TreeView &tree, const std::wstring &path,
                         const std::wstring &name) {
        // Opens each folder on the way down but only clicks the last one. For "P\Sales" the first
        // pass finds and opens P; the second finds no further backslash, takes the whole path and
        // stops at Sales.
        HTREEITEM at = tree.Root();
        size_t start = 0;
        while (start < path.size()) {
            size_t end = path.find(L'\\', start);
            at = tree.Entry(path.substr(0, end));
            if (end == std::wstring::npos)
                break;
            // Children are in the tree only once their parent has been read, so the next lookup
            // depends on this. A folder that is already open is left as it is.
            ASSERT_TRUE(tree.Open(at));
            start = end + 1;
        }
        ASSERT_NE(at, nullptr) << "no folder " << Utf8(path.c_str());
        // The click selects the folder, which the dialog needs before OK. A failed ASSERT in this
        // helper returns only to the caller, which then continues.
        ASSERT_TRUE(tree.Click(at));
        ASSERT_TRUE(TypeText(::GetDlgItem(dialog, CQuerySaveAsEx::IDC_SAVEAS_NAME), name));
        // Pressing OK does not have to end the dialog: after a refusal or a No it stays open, and
        // a test can call this helper again.
        ASSERT_TRUE(ClickButton(dialog, IDOK));
    }

    long sales_ = 0;
    CString label_ = L"Query Name:";
};

// Runs all refusals in one showing of the dialog, then cancels, and compares the store with the
// snapshot taken before.
TEST_F(SaveAsExTest, TheFolderAndTheNameAreCheckedBeforeAnythingIsStored) {
    Query(Session(), sales_, L"Hidden");
    const std::string before = Everything();
    CQuerySaveAsEx dialog(Session(), Definition(L"SELECT 1"), label_, &Frame());
    INT_PTR answer =
        Run(dialog, CQuerySaveAsEx::IDC_SAVEAS_FOLDERS, [&](HWND shown, const TreeView &tree) {
            wchar_t label[64] = {};
            ::GetDlgItemTextW(shown, CQuerySaveAsEx::IDC_SAVEAS_LABEL, label, 64);
            EXPECT_EQ(std::wstring(label), L"Query Name:");
            // Folders only, the personal one opened.
            EXPECT_TRUE(tree.Expanded(tree.Entry(PersonalLabel())));
            // Sales does hold the query Hidden, but this tree shows folders only, so the opened
            // folder has to look empty.
            ASSERT_TRUE(tree.Open(tree.Entry(SalesPath())));
            EXPECT_EQ(tree.Labels(SalesPath()), std::vector<std::wstring>{});

            // Home selects the root, which is no folder to save in.
            lumarc::mfc::PressKey(tree.Handle(), VK_HOME);
            // Makes sure that the key really selected the root; otherwise the OK below would test
            // another folder.
            ASSERT_EQ(tree.Picker().GetSelectedItem(), tree.Root());
            ASSERT_TRUE(ClickButton(shown, IDOK));
            // Three spaces count as an empty name; a slash and a backslash are refused with the
            // same message, as both separate the parts of a path.
            for (const wchar_t *name : {L"   ", L"a/b", L"a\\b"})
                SaveInto(shown, tree, SalesPath(), name);
            EXPECT_TRUE(::IsWindowVisible(shown));
            // The edit takes 64 characters at most.
            HWND edit = ::GetDlgItem(shown, CQuerySaveAsEx::IDC_SAVEAS_NAME);
            // Types 70 characters to show that the edit itself stops at the limit, without any
            // message.
            ASSERT_TRUE(TypeText(edit, std::wstring(70, L'x')));
            EXPECT_EQ(::GetWindowTextLengthW(edit), CQuerySaveAsEx::kMaxNameLength);
            ASSERT_TRUE(ClickButton(shown, CQuerySaveAsEx::IDC_SAVEAS_HELP));
            ASSERT_TRUE(ClickButton(shown, IDCANCEL));
        });
    EXPECT_EQ(answer, IDCANCEL);
    ASSERT_EQ(m_driver.helpCalls.size(), 1u);
    EXPECT_EQ(m_driver.helpCalls[0].file, L"lm_native_client/default_topic.htm");
    // The boxes in order: OK on the root, the blank name, then one for each kind of slash. Neither
    // the long name nor the help button adds one.
    EXPECT_EQ(BoxIds(), (std::vector<UINT>{IDS_SELECT_SAVE_FOLDER, IDS_SAVEAS_EMPTY_NAME,
                                           IDS_NAME_HAS_SLASH, IDS_NAME_HAS_SLASH}));
    // After a cancel no folder counts as chosen, although Sales was selected in the tree.
    EXPECT_EQ(dialog.GetSelectedBucketID(), 0);
    EXPECT_EQ(Everything(), before);
}

// Saves a grid and a chart. The grid's name is typed with blanks around it, which must be gone
// from both the stored name and the path.
TEST_F(SaveAsExTest, AQueryIsStoredInTheChosenFolderAndItsPathIsKept) {
    struct Case {
        const wchar_t *typed;
        int chart;
        const char *stored;
    };
    for (const Case &c : {Case{L"  Weekly  ", 0, "1|Weekly"}, Case{L"Trend", 1, "2|Trend"}}) {
        SCOPED_TRACE(Utf8(c.typed));
        CQuerySaveAsEx dialog(Session(), Definition(L"SELECT 1", c.chart), label_, &Frame());
        INT_PTR answer =
            Run(dialog, CQuerySaveAsEx::IDC_SAVEAS_FOLDERS, [&](HWND shown, const TreeView &tree) {
                SaveInto(shown, tree, SalesPath(), c.typed);
            });
        EXPECT_EQ(answer, IDOK);
        EXPECT_EQ(dialog.GetSelectedBucketID(), sales_);
        // `stored` is written as "type|name", so dropping two characters leaves the name:
        // "1|Weekly" gives "Weekly".
        const std::string name = std::string(c.stored).substr(2);
        // The folder part of the path keeps its backslash, and the name is joined to it with a
        // slash.
        EXPECT_EQ(Utf8(dialog.GetQueryPath()), Utf8(SalesPath().c_str()) + "/" + name);
        std::string rows =
            Stored("SELECT type, name FROM buckets WHERE parent_dbid = " + std::to_string(sales_) +
                   " AND name = '" + name + "';");
        EXPECT_EQ(rows, std::string(c.stored) + "\n");
    }
    EXPECT_TRUE(m_driver.messageBoxes.empty());
}

// The name is typed as "weekly" while "Weekly" is stored, so the test also shows that the existing
// item is found without regard to case.
TEST_F(SaveAsExTest, OverwriteReplacesAQueryOfTheSameKindInPlace) {
    long weekly = Query(Session(), sales_, L"Weekly", L"Defect", AD_BUCKET_TYPE_QUERY, L"OLD");
    CQuerySaveAsEx dialog(Session(), Definition(L"NEW"), label_, &Frame());
    // The answers are used in order: No for the first OK, Yes for the second.
    m_driver.messageBoxAnswers = {IDNO, IDYES};
    INT_PTR answer =
        Run(dialog, CQuerySaveAsEx::IDC_SAVEAS_FOLDERS, [&](HWND shown, const TreeView &tree) {
            SaveInto(shown, tree, SalesPath(), L"weekly");
            // No: the dialog stays and nothing changed.
            EXPECT_TRUE(::IsWindowVisible(shown));
            EXPECT_EQ(DeclaredSqlOf(weekly), CString(L"OLD"));
            // The folder and the name are still set after the No, so pressing OK again is enough
            // to bring the question back.
            ASSERT_TRUE(ClickButton(shown, IDOK));
        });
    EXPECT_EQ(answer, IDOK);
    ASSERT_EQ(m_driver.messageBoxes.size(), 2u);
    EXPECT_EQ(m_driver.messageBoxes[0].text,
              L"The query 'weekly' already exists in folder 'Sales'\n\nDo you want to overwrite "
              L"it?");
    // The low four bits of a message box type hold its set of buttons.
    EXPECT_EQ(m_driver.messageBoxes[0].type & 0xF, static_cast<UINT>(MB_YESNO));
    // The same id is still the only child, so the item was changed in place and neither deleted
    // and made again nor doubled. It keeps its stored spelling, which the path below uses too.
    EXPECT_EQ(Children(sales_), std::to_string(weekly) + "|1|Weekly\n");
    EXPECT_EQ(DeclaredSqlOf(weekly), CString(L"NEW"));
    EXPECT_EQ(Utf8(dialog.GetQueryPath()), Utf8(SalesPath().c_str()) + "/Weekly");
}

TEST_F(SaveAsExTest, AFolderOrAnotherKindOfThatNameIsNeverReplaced) {
    long folder = Folder(Session(), sales_, L"Weekly");
    // Gives the folder a child, so that any replacing of the folder would also show in the
    // snapshot as a lost or changed item.
    Query(Session(), folder, L"Inside");
    Query(Session(), sales_, L"Trend", L"Defect", AD_BUCKET_TYPE_CHART, L"CHART");
    const std::string before = Everything();
    CQuerySaveAsEx dialog(Session(), Definition(L"NEW"), label_, &Frame());
    // Two boxes for each name: Yes to the overwrite question, then OK to the message that refuses.
    // Even a Yes must not replace such an item.
    m_driver.messageBoxAnswers = {IDYES, IDOK, IDYES, IDOK};
    INT_PTR answer =
        Run(dialog, CQuerySaveAsEx::IDC_SAVEAS_FOLDERS, [&](HWND shown, const TreeView &tree) {
            for (const wchar_t *name : {L"Weekly", L"Trend"}) {
                SaveInto(shown, tree, SalesPath(), name);
                EXPECT_TRUE(::IsWindowVisible(shown));
            }
            ASSERT_TRUE(ClickButton(shown, IDCANCEL));
        });
    EXPECT_EQ(answer, IDCANCEL);
    // All four boxes give the id 0, so the two refusals are checked by their texts instead.
    EXPECT_EQ(BoxIds(), (std::vector<UINT>{0, 0, 0, 0}));
    ASSERT_EQ(m_driver.messageBoxes.size(), 4u);
    EXPECT_EQ(m_driver.messageBoxes[1].text,
              L"\"Weekly\" in folder \"Sales\" is a folder or an item of another kind and cannot "
              L"be replaced. Please choose another name.");
    EXPECT_EQ(m_driver.messageBoxes[3].text,
              L"\"Trend\" in folder \"Sales\" is a folder or an item of another kind and cannot "
              L"be replaced. Please choose another name.");
    EXPECT_EQ(Everything(), before);
}

// Agrees to the overwrite and then lets the store fail, to show that the old definition survives
// and that the person can go on in the dialog.
TEST_F(SaveAsExTest, AFailedReplaceLeavesTheOldItemWholeAndTheDialogOpen) {
    long weekly = Query(Session(), sales_, L"Weekly", L"Defect", AD_BUCKET_TYPE_QUERY, L"OLD");
    const std::string before = Everything();
    CQuerySaveAsEx dialog(Session(), Definition(L"NEW"), label_, &Frame());
    m_driver.messageBoxAnswers = {IDYES};
    INT_PTR answer =
        Run(dialog, CQuerySaveAsEx::IDC_SAVEAS_FOLDERS, [&](HWND shown, const TreeView &tree) {
            // Armed only once the dialog is shown, so that the set-up and the first filling of the
            // tree cannot use up the fault before the save does.
            lumarc::store::FailOnCall("UpdateBucket", 1);
            SaveInto(shown, tree, SalesPath(), L"Weekly");
            EXPECT_TRUE(::IsWindowVisible(shown));
            ASSERT_TRUE(ClickButton(shown, IDCANCEL));
        });
    EXPECT_EQ(answer, IDCANCEL);
    // Two boxes are expected although only one answer is queued; the Yes belongs to the question.
    EXPECT_EQ(m_driver.messageBoxes.size(), 2u) << "the question, then the store's failure";
    EXPECT_EQ(Everything(), before);
    EXPECT_EQ(DeclaredSqlOf(weekly), CString(L"OLD"));
}

// In order, the cases are a path without an item, a query of another record type, a query in the
// public folder, and the user's own query. Only the last is written. Slashes and backslashes both
// work as separators.
TEST_F(SaveAsExTest, SaveStoresIntoTheUsersQueryAtAPathAndAnswersZeroOtherwise) {
    long weekly = Query(Session(), sales_, L"Weekly", L"Defect", AD_BUCKET_TYPE_QUERY, L"OLD");
    long shared = Query(Session(), PublicId(), L"Shared", L"Defect", AD_BUCKET_TYPE_QUERY, L"OLD");
    struct Case {
        std::wstring path;
        const wchar_t *recordType;
        int answer;
    };
    const std::wstring publicTop(GetPublicFolderNameFromResource());
    for (const Case &c : {Case{PersonalLabel() + L"/Sales/Nothing", L"Defect", 0},
                          Case{PersonalLabel() + L"/Sales/Weekly", L"Thread", 0},
                          Case{publicTop + L"/Shared", L"Defect", 0},
                          Case{PersonalLabel() + L"\\Sales\\Weekly", L"Defect", 1}}) {
        SCOPED_TRACE(Utf8(c.path.c_str()));
        CString recordType = c.recordType;
        CString path = c.path.c_str();
        EXPECT_EQ(CQuerySaveAsEx::Save(Definition(L"NEW"), recordType, path), c.answer);
    }
    // Read after the loop: the one accepted save changed Weekly, while Shared still has its old
    // definition.
    EXPECT_EQ(DeclaredSqlOf(weekly), CString(L"NEW"));
    EXPECT_EQ(DeclaredSqlOf(shared), CString(L"OLD"));
    EXPECT_TRUE(m_driver.messageBoxes.empty());
    CString defect = L"Defect";
    CString path = (PersonalLabel() + L"/Sales/Weekly").c_str();
    // The path is one that has just accepted a save, so the 0 can only come from the missing
    // definition.
    EXPECT_EQ(CQuerySaveAsEx::Save(AdQueryDefPtr(), defect, path), 0);
}

// bob may not place items in the public folder.
class SaveAsExAsBobTest : public SaveAsExTest {
protected:
    // Changes the session the dialog uses; the set-up still has alice make the public folder, so
    // bob finds it in the tree.
    std::wstring Login() const override { return L"bob"; }
};

// Tries the public folder first and then his own in the same dialog, so the refusal must leave the
// dialog usable.
TEST_F(SaveAsExAsBobTest, APublicFolderThePersonMayNotWriteIsRefused) {
    CQuerySaveAsEx dialog(Session(), Definition(L"NEW"), label_, &Frame());
    INT_PTR answer =
        Run(dialog, CQuerySaveAsEx::IDC_SAVEAS_FOLDERS, [&](HWND shown, const TreeView &tree) {
            SaveInto(shown, tree, PublicLabel(), L"Mine");
            EXPECT_TRUE(::IsWindowVisible(shown));
            // His own folder takes it.
            SaveInto(shown, tree, SalesPath(), L"Mine");
        });
    EXPECT_EQ(answer, IDOK);
    // The one box belongs to the public folder; the save into Sales asks nothing.
    EXPECT_EQ(BoxIds(), std::vector<UINT>{IDS_NO_PUBLIC_PRIVILEGES});
    EXPECT_EQ(Stored("SELECT type, name FROM buckets WHERE parent_dbid = " +
                     std::to_string(sales_) + ";"),
              "1|Mine\n");
}

} // namespace
} // namespace picker_test
