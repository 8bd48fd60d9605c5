// The field list with an owner of its own: rows added with and without asking the owner, a field
// the owner has already refused, the selected rows removed through the owner (by the call and by
// a person's double click), the base class's owner operations refusing everything, and the
// header-less single column the report-format dialog shows.
#include <AdEntityDef.h>
#include <AdFieldDef.h>
#include <AdMetadataFunctions.h>
#include <CPFieldListCtrl.h>

#include <lumarc/mfc/user_actions.h>
#include <lumarc/text.h>

#include "lumarc/userdata/testing/WorkspaceFixture.h"

#include <set>
#include <string>
#include <vector>

namespace lumarc::userdata::testing {
namespace {

constexpr UINT kListId = 5169;

// An owner keeping its fields in a set, recording each call; it may refuse adding or removing.
class OwnedFieldList : public CPFieldListCtrl {
public:
    std::set<std::wstring> fields;
    std::vector<std::wstring> calls;
    std::set<std::wstring> keep; // fields the owner will not remove
    bool refuseAdd = false;

    int FieldExists(const wchar_t *name) override {
        calls.push_back(std::wstring(L"exists ") + name);
        return fields.count(name) ? 1 : 0;
    }
    int AddField(const wchar_t *name, AdFieldType_t type, int width, const wchar_t *text) override {
        calls.push_back(std::wstring(L"add ") + name + L" " + std::to_wstring(type) + L" " +
                        std::to_wstring(width) + L" " + text);
        if (refuseAdd)
            return 0;
        fields.insert(name);
        return 1;
    }
    int RemoveField(const wchar_t *name) override {
        calls.push_back(std::wstring(L"remove ") + name);
        if (keep.count(name))
            return 0;
        return fields.erase(name) ? 1 : 0;
    }
};

class FieldListTest : public WorkspaceTest {
protected:
    void SetUp() override {
        WorkspaceTest::SetUp();
        defects_ = GetEntityDef(alice_, L"Defect");
        ASSERT_TRUE(host_.CreateEx(0, nullptr, L"host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300,
                                   nullptr, nullptr));
    }
    void TearDown() override {
        if (::IsWindow(host_.m_hWnd))
            host_.DestroyWindow();
    }

    // The list as the report-format dialog makes it: one column, no header, selection shown.
    void Make(CPFieldListCtrl &list) {
        ASSERT_TRUE(
            list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SHOWSELALWAYS,
                        CRect(0, 0, 200, 160), &host_, kListId));
        ASSERT_EQ(list.InsertColumn(0, L"Fields", LVCFMT_LEFT, 180), 0);
        ASSERT_TRUE(list.Initialize());
    }

    AdFieldPath *Path(const wchar_t *name) {
        AdFieldPath *path = defects_->GetFieldPath(name);
        EXPECT_NE(path, nullptr) << text::ToUtf8(name);
        return path;
    }

    static std::vector<std::wstring> Rows(const CListCtrl &list) {
        std::vector<std::wstring> rows;
        for (int i = 0; i < list.GetItemCount(); ++i)
            rows.emplace_back(list.GetItemText(i, 0).GetString());
        return rows;
    }

    using Names = std::vector<std::wstring>;
    CWnd host_;
    AdEntityDef *defects_ = nullptr;
};

TEST_F(FieldListTest, AddingAsksTheOwnerOnlyWhenTold) {
    OwnedFieldList list;
    Make(list);
    // Loading what the owner has already: no question asked.
    EXPECT_EQ(list.AddFieldItem(Path(L"headline"), 0, nullptr, 0), 0);
    EXPECT_TRUE(list.calls.empty());

    // A person's choice: the owner is asked, then told the field's type, width and heading.
    EXPECT_EQ(list.AddFieldItem(Path(L"priority"), 12, L"Prio", 1), 1);
    EXPECT_EQ(list.AddFieldItem(Path(L"owner.login"), 20, L"Owner", 1), 2);
    EXPECT_EQ(list.calls,
              (Names{L"exists priority",
                     L"add priority " + std::to_wstring(AD_FIELD_INTEGER) + L" 12 Prio",
                     L"exists owner.login",
                     L"add owner.login " + std::to_wstring(AD_FIELD_TEXT) + L" 20 Owner"}));
    EXPECT_EQ(Rows(list), (Names{L"headline", L"priority", L"owner.login"}));

    // A field the owner has is not added twice; one the owner refuses adds no row.
    list.calls.clear();
    EXPECT_EQ(list.AddFieldItem(Path(L"priority"), 12, L"Prio", 1), -1);
    EXPECT_EQ(list.calls, Names{L"exists priority"});
    list.refuseAdd = true;
    EXPECT_EQ(list.AddFieldItem(Path(L"severity"), 10, L"", 1), -1);
    EXPECT_EQ(Rows(list), (Names{L"headline", L"priority", L"owner.login"}));
    EXPECT_EQ(list.AddFieldItem(nullptr, 10, L"", 1), -1);
}

TEST_F(FieldListTest, RemovingTheSelectionGoesThroughTheOwner) {
    OwnedFieldList list;
    Make(list);
    for (const wchar_t *name : {L"headline", L"priority", L"severity", L"due_date"})
        ASSERT_GE(list.AddFieldItem(Path(name), 10, name, 1), 0);
    list.calls.clear();

    ASSERT_TRUE(lumarc::mfc::ClickListItem(list.m_hWnd, 1));
    list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
    list.keep.insert(L"due_date");
    EXPECT_EQ(list.RemoveSelected(), 1);
    EXPECT_EQ(list.calls, (Names{L"remove due_date", L"remove priority"}));
    EXPECT_EQ(Rows(list), (Names{L"headline", L"severity", L"due_date"}))
        << "a field the owner keeps keeps its row";
    EXPECT_EQ(list.fields, (std::set<std::wstring>{L"headline", L"severity", L"due_date"}));

    // A person's double click removes the row clicked.
    list.calls.clear();
    ASSERT_TRUE(lumarc::mfc::DoubleClickListItem(list.m_hWnd, 0));
    EXPECT_EQ(list.calls, Names{L"remove headline"});
    EXPECT_EQ(Rows(list), (Names{L"severity", L"due_date"}));

    // Nothing selected, nothing asked.
    list.calls.clear();
    list.SetItemState(-1, 0, LVIS_SELECTED);
    EXPECT_EQ(list.RemoveSelected(), 0);
    EXPECT_TRUE(list.calls.empty());
}

TEST_F(FieldListTest, TheBaseOwnerRefusesEverything) {
    CPFieldListCtrl list;
    Make(list);
    EXPECT_EQ(list.AddFieldItem(Path(L"headline"), 10, L"Headline", 1), -1);
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.AddFieldItem(Path(L"headline"), 10, L"Headline", 0), 0);
    list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(list.RemoveSelected(), 0);
    ASSERT_TRUE(lumarc::mfc::DoubleClickListItem(list.m_hWnd, 0));
    EXPECT_EQ(Rows(list), Names{L"headline"});
}

TEST_F(FieldListTest, OneColumnWithoutAHeaderRowsFromTheTop) {
    OwnedFieldList list;
    Make(list);
    ASSERT_GE(list.AddFieldItem(Path(L"headline"), 10, L"", 1), 0);
    EXPECT_FALSE(lumarc::mfc::ClickListColumn(list.m_hWnd, 0)) << "no heading to click";
    CRect row;
    ASSERT_TRUE(list.GetItemRect(0, &row, LVIR_BOUNDS));
    EXPECT_EQ(row.top, 0);
    EXPECT_EQ(list.GetExtendedStyle() & LVS_EX_FULLROWSELECT,
              static_cast<DWORD>(LVS_EX_FULLROWSELECT));
}

} // namespace
} // namespace lumarc::userdata::testing
