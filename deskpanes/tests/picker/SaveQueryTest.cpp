// The picker tree outside a dialog: made as a window of its own it fills itself, and its two
// SaveQuery forms store a new query in a folder or a definition into an existing item (checked
// with the sqlite3 shell).
#include "PickerFixture.h"

#include "DeskpanesStrings.h"

#include "lumarc/store/FaultInjection.h"

#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <lumarc/text.h>

#include <memory>

namespace picker_test {
namespace {

class SaveQueryTest : public PickerTest {
protected:
    void SetUp() override {
        PickerTest::SetUp();
        sales_ = Folder(Session(), PersonalId(), L"Sales");
        tree_.SetSession(Session());
    }

    std::string Children(long folder) {
        return Stored("SELECT type, name FROM buckets WHERE parent_dbid = " +
                      std::to_string(folder) + " ORDER BY seq;");
    }

    long sales_ = 0;
    CDisplayWkspTree tree_{nullptr, CDisplayWkspTree::ALL_KINDS};
};

TEST_F(SaveQueryTest, CreatedAsAWindowOfItsOwnTheTreeFillsItselfWithThePersonalFolderOpen) {
    Query(Session(), PersonalId(), L"Weekly");
    std::unique_ptr<CObject> made(RUNTIME_CLASS(CDisplayWkspTree)->CreateObject());
    auto *tree = DYNAMIC_DOWNCAST(CDisplayWkspTree, made.get());
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->GetKinds(), CDisplayWkspTree::ALL_KINDS);
    EXPECT_EQ(tree->GetRecordType(), nullptr);
    tree->SetSession(Session());
    ASSERT_TRUE(tree->Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES,
                             CRect(0, 0, 300, 400), &Frame(), 0xE920));
    TreeView view(tree->m_hWnd);
    const std::wstring personal(GetPersonalFolderNameFromResource());
    EXPECT_TRUE(view.Expanded(view.Entry(personal)));
    EXPECT_EQ(view.Labels(personal), (std::vector<std::wstring>{L"Sales", L"Weekly"}));
    ASSERT_NE(tree->GetImageList(TVSIL_NORMAL), nullptr);
    EXPECT_EQ(tree->GetImageList(TVSIL_NORMAL)->GetImageCount(), 19);
    // Its entries go with its window; the object is freed after.
    tree->DestroyWindow();
    EXPECT_EQ(CPDisplayTreeNode::m_pWorkspaceTree, nullptr);
}

TEST_F(SaveQueryTest, ANewQueryIsStoredInTheFolderUnderAFreeName) {
    EXPECT_EQ(tree_.SaveQuery(sales_, L"Weekly", Definition(L"SELECT 1")), 1);
    EXPECT_EQ(tree_.SaveQuery(sales_, L"Weekly", Definition(L"SELECT 2")), 1);
    EXPECT_EQ(tree_.SaveQuery(sales_, L"Trend", Definition(L"SELECT 3", 1)), 1);
    EXPECT_EQ(Children(sales_), "1|Weekly\n1|Weekly 1\n2|Trend\n");
    EXPECT_TRUE(m_driver.messageBoxes.empty());
}

TEST_F(SaveQueryTest, ANewQueryIsRefusedWithoutAUsableNameDefinitionOrFolder) {
    EXPECT_EQ(tree_.SaveQuery(sales_, L"Q1/Q2", Definition(L"SELECT 1")), 0);
    EXPECT_EQ(tree_.SaveQuery(sales_, L"Q1\\Q2", Definition(L"SELECT 1")), 0);
    EXPECT_EQ(BoxIds(), (std::vector<UINT>{IDS_NAME_HAS_SLASH, IDS_NAME_HAS_SLASH}));
    EXPECT_EQ(tree_.SaveQuery(sales_, L"Empty", AdQueryDefPtr()), 0);
    // A folder that does not exist: the store's refusal is shown.
    EXPECT_EQ(tree_.SaveQuery(sales_ + 100000, L"Lost", Definition(L"SELECT 1")), 0);
    EXPECT_EQ(m_driver.messageBoxes.size(), 3u);
    EXPECT_EQ(Children(sales_), "");
    EXPECT_EQ(Stored("SELECT count(*) FROM buckets WHERE name IN ('Lost', 'Empty');"), "0\n");
}

// A blank name is refused with a reason that fits it, never with the slashes message.
TEST_F(SaveQueryTest, ABlankNameIsRefusedSayingThatANameMayNotBeEmpty) {
    for (const wchar_t *blank : {L"", L"   "}) {
        SCOPED_TRACE(lumarc::text::ToUtf8(blank));
        m_driver.messageBoxes.clear();
        EXPECT_EQ(tree_.SaveQuery(sales_, blank, Definition(L"SELECT 1")), 0);
        ASSERT_EQ(m_driver.messageBoxes.size(), 1u);
        EXPECT_NE(m_driver.messageBoxes[0].stringId, static_cast<UINT>(IDS_NAME_HAS_SLASH));
        EXPECT_NE(Boxes()[0].find(L"must not be empty"), std::wstring::npos)
            << lumarc::text::ToUtf8(Boxes()[0]);
    }
    EXPECT_EQ(Children(sales_), "");
}

TEST_F(SaveQueryTest, ADefinitionIsStoredIntoTheExistingItemWhichKeepsItsId) {
    long weekly = Query(Session(), sales_, L"Weekly", L"Defect", AD_BUCKET_TYPE_QUERY, L"OLD");
    EXPECT_EQ(tree_.SaveQuery(weekly, Definition(L"SELECT 2")), 1);
    EXPECT_EQ(DeclaredSqlOf(weekly), CString(L"SELECT 2"));
    EXPECT_EQ(Stored("SELECT dbid, name FROM buckets WHERE parent_dbid = " +
                     std::to_string(sales_) + ";"),
              std::to_string(weekly) + "|Weekly\n");
    EXPECT_TRUE(m_driver.messageBoxes.empty());
}

TEST_F(SaveQueryTest, NothingStoredAnswersZero) {
    long weekly = Query(Session(), sales_, L"Weekly", L"Defect", AD_BUCKET_TYPE_QUERY, L"OLD");
    long gone = Query(Session(), sales_, L"Gone");
    UnbuildBucket(Session(), GetBucket(Session(), gone));
    const std::string before = Stored("SELECT dbid, name, hex(data) FROM buckets ORDER BY seq;");

    // An id that names no item: nothing to store into, and nothing to show.
    EXPECT_EQ(tree_.SaveQuery(gone, Definition(L"SELECT 2")), 0);
    EXPECT_TRUE(m_driver.messageBoxes.empty());
    EXPECT_EQ(tree_.SaveQuery(weekly, AdQueryDefPtr()), 0);
    // The store fails the write: shown, and the item keeps its definition.
    lumarc::store::FailOnCall("UpdateBucket", 1);
    EXPECT_EQ(tree_.SaveQuery(weekly, Definition(L"SELECT 2")), 0);
    EXPECT_EQ(m_driver.messageBoxes.size(), 1u);
    EXPECT_EQ(Stored("SELECT dbid, name, hex(data) FROM buckets ORDER BY seq;"), before);
}

} // namespace
} // namespace picker_test
