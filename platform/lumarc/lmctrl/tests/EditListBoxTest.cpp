// The in-place editable list box as a person uses it: entries added at the end, inserted, changed
// and deleted through its gestures, the owner told before (and able to refuse) and after each
// edit with the entry's index, nothing told for the plain list-box calls that fill it, and Enter
// in the in-place edit ending the edit instead of pressing the dialog's OK.
#include <CPEditListBox.h>

#include <lumarc/ctrl/editlist_actions.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/ui_driver.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::wstring>;
constexpr UINT kListId = 5295;

// An owner recording every notification ("pre-add text", "add 2 text", ...); it may refuse.
class RecordingList : public CPEditListBox {
public:
    explicit RecordingList(int features = kAllowAdd | kAllowDelete) : CPEditListBox(features) {}
    Texts calls;
    bool refuseAdd = false;
    bool refuseDelete = false;
    bool refuseModify = false;

protected:
    BOOL PreAdd(CString &text) override {
        calls.push_back(L"pre-add " + std::wstring(text.GetString()));
        return !refuseAdd;
    }
    void PostAdd(int index) override { calls.push_back(L"add " + Entry(index)); }
    void PostInsert(int index) override { calls.push_back(L"insert " + Entry(index)); }
    BOOL PreDelete(int index) override {
        calls.push_back(L"pre-delete " + Entry(index));
        return !refuseDelete;
    }
    void PostDelete(int index) override { calls.push_back(L"delete " + std::to_wstring(index)); }
    BOOL PreModify(int index, CString &text) override {
        calls.push_back(L"pre-modify " + Entry(index) + L" -> " + text.GetString());
        return !refuseModify;
    }
    void PostModify(int index) override { calls.push_back(L"modify " + Entry(index)); }

private:
    // "index text" of an entry as the list box holds it now.
    std::wstring Entry(int index) {
        CString text;
        GetText(index, text);
        return std::to_wstring(index) + L" " + text.GetString();
    }
};

Texts Entries(const CListBox &list) {
    Texts entries;
    for (int i = 0; i < list.GetCount(); ++i) {
        CString text;
        list.GetText(i, text);
        entries.emplace_back(text.GetString());
    }
    return entries;
}

class EditListBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host_.CreateEx(0, nullptr, L"host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300,
                                   nullptr, nullptr));
    }
    void TearDown() override {
        if (::IsWindow(host_.m_hWnd))
            host_.DestroyWindow();
    }
    void Make(RecordingList &list, Texts entries = {}) {
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY |
                                    LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT,
                                CRect(0, 0, 200, 200), &host_, kListId));
        list.SetEditMode(CPEditListBox::kEditOnDoubleClick);
        for (const std::wstring &entry : entries)
            list.AddString(entry.c_str());
    }

    lumarc::mfc::RecordingUiDriver driver_;
    lumarc::mfc::ScopedUiDriver installed_{&driver_};
    CWnd host_;
};

TEST_F(EditListBoxTest, EachGestureChangesTheBoxAndTellsTheOwnerBeforeAndAfter) {
    RecordingList list;
    Make(list, {L"alpha", L"beta"});
    EXPECT_TRUE(list.calls.empty()) << "filling the box is not a person's edit";
    HWND box = list.GetSafeHwnd();

    ASSERT_TRUE(lumarc::ctrl::AddListEntry(box, L"gamma"));
    ASSERT_TRUE(lumarc::ctrl::InsertListEntry(box, 1, L"between"));
    ASSERT_TRUE(lumarc::ctrl::EditListEntry(box, 0, L"first"));
    ASSERT_TRUE(lumarc::ctrl::DeleteListEntry(box, 2));

    EXPECT_EQ(Entries(list), (Texts{L"first", L"between", L"gamma"}));
    EXPECT_EQ(list.calls, (Texts{L"pre-add gamma", L"add 2 gamma", L"pre-add between",
                                 L"insert 1 between", L"pre-modify 0 alpha -> first",
                                 L"modify 0 first", L"pre-delete 2 beta", L"delete 2"}));
    EXPECT_EQ(list.GetCurSel(), 2) << "the entry after the deleted one is selected";
}

TEST_F(EditListBoxTest, RefusedEscapedEmptyAndUnchangedEditsLeaveTheBoxAlone) {
    RecordingList list;
    Make(list, {L"alpha", L"beta"});
    HWND box = list.GetSafeHwnd();

    list.refuseAdd = list.refuseDelete = list.refuseModify = true;
    EXPECT_TRUE(lumarc::ctrl::AddListEntry(box, L"gamma"));
    EXPECT_TRUE(lumarc::ctrl::DeleteListEntry(box, 0));
    EXPECT_TRUE(lumarc::ctrl::EditListEntry(box, 1, L"bravo"));
    EXPECT_EQ(Entries(list), (Texts{L"alpha", L"beta"}));
    EXPECT_EQ(list.calls,
              (Texts{L"pre-add gamma", L"pre-delete 0 alpha", L"pre-modify 1 beta -> bravo"}));

    list.calls.clear();
    list.refuseAdd = list.refuseDelete = list.refuseModify = false;
    // Escape drops what was typed; an empty text adds nothing and keeps an entry's text; the
    // same text again is no change.
    EXPECT_TRUE(lumarc::ctrl::EditListEntry(box, 0, L"dropped", false));
    EXPECT_TRUE(lumarc::ctrl::AddListEntry(box, L""));
    EXPECT_TRUE(lumarc::ctrl::EditListEntry(box, 1, L""));
    EXPECT_TRUE(lumarc::ctrl::EditListEntry(box, 1, L"beta"));
    EXPECT_EQ(Entries(list), (Texts{L"alpha", L"beta"}));
    EXPECT_TRUE(list.calls.empty());
}

TEST_F(EditListBoxTest, FeaturesEditModeAndADisabledBoxLimitWhatAPersonCanDo) {
    RecordingList addOnly(CPEditListBox::kAllowAdd);
    Make(addOnly, {L"alpha"});
    EXPECT_TRUE(lumarc::ctrl::DeleteListEntry(addOnly.GetSafeHwnd(), 0));
    EXPECT_EQ(Entries(addOnly), Texts{L"alpha"}) << "Delete is not offered";

    // Edit mode 4: a double click on an entry opens it; without it, only F2 does.
    ASSERT_TRUE(lumarc::mfc::DoubleClickListBoxItem(addOnly.GetSafeHwnd(), 0));
    ASSERT_NE(addOnly.GetInPlaceEdit(), nullptr);
    EXPECT_TRUE(addOnly.EndEdit(FALSE) == FALSE);
    addOnly.SetEditMode(0);
    ASSERT_TRUE(lumarc::mfc::DoubleClickListBoxItem(addOnly.GetSafeHwnd(), 0));
    EXPECT_EQ(addOnly.GetInPlaceEdit(), nullptr);

    addOnly.EnableWindow(FALSE);
    EXPECT_FALSE(lumarc::ctrl::AddListEntry(addOnly.GetSafeHwnd(), L"beta"));
    EXPECT_FALSE(lumarc::ctrl::EditListEntry(addOnly.GetSafeHwnd(), 0, L"beta"));
    EXPECT_EQ(Entries(addOnly), Texts{L"alpha"});
    EXPECT_TRUE(addOnly.calls.empty());
}

TEST_F(EditListBoxTest, AnEmptyBoxTakesItsFirstEntryFromADoubleClickAndUnpairedInsertAppends) {
    RecordingList list;
    Make(list);
    HWND box = list.GetSafeHwnd();
    ASSERT_TRUE(lumarc::ctrl::AddListEntry(box, L"only"));
    // Nothing selected: Insert adds at the end.
    list.SetCurSel(-1);
    lumarc::mfc::PressKey(box, VK_INSERT);
    ASSERT_NE(list.GetInPlaceEdit(), nullptr);
    ASSERT_TRUE(lumarc::mfc::TypeText(list.GetInPlaceEdit()->GetSafeHwnd(), L"last"));
    EXPECT_TRUE(list.EndEdit(TRUE));
    EXPECT_EQ(Entries(list), (Texts{L"only", L"last"}));
    EXPECT_EQ(list.calls, (Texts{L"pre-add only", L"add 0 only", L"pre-add last", L"add 1 last"}));
}

// The box in a dialog: Enter in the in-place edit keeps the entry and leaves the dialog open.
class ListDialog : public CDialog {
public:
    ListDialog() : CDialog(901) {}
    RecordingList list;

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        list.SetEditMode(CPEditListBox::kEditOnDoubleClick);
        list.SubclassDlgItem(kListId, this);
        list.AddString(L"alpha");
        return TRUE;
    }
};

TEST_F(EditListBoxTest, EnterInTheInPlaceEditDoesNotPressOk) {
    ListDialog dialog;
    bool stayed = false;
    driver_.dialogActions.push_back([&](const lumarc::mfc::DialogRequest &request) {
        HWND box = ::GetDlgItem(request.dialog, kListId);
        ASSERT_TRUE(lumarc::ctrl::AddListEntry(box, L"beta"));
        stayed = ::IsWindowVisible(request.dialog) != FALSE;
        lumarc::mfc::PressKey(request.dialog, VK_RETURN);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(dialog.list.calls, (Texts{L"pre-add beta", L"add 1 beta"}));
}

} // namespace
