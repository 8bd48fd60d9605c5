// The permissions preview, opened from the dialog's Preview button: the selected folder's tree
// before and after the pending changes, for all groups or one.
#include "AclTreeFixture.h"

#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>

namespace acltree::testing {
namespace {

class Preview : public AclTreeTest {
protected:
    // Opens the preview from the dialog and runs `act` on it while it is shown; then Close.
    void WithPreview(AclWkspace &dialog, const std::function<void(CDialog &)> &act) {
        bool shown = false;
        m_driver.dialogActions.push_front([&](const lumarc::mfc::DialogRequest &request) {
            shown = request.templateId == IDD_ACL_PREVIEW;
            auto *preview = static_cast<CDialog *>(CWnd::FromHandle(request.dialog));
            act(*preview);
            lumarc::mfc::ClickButton(request.dialog, IDOK);
        });
        ASSERT_TRUE(lumarc::mfc::ClickButton(dialog.GetSafeHwnd(), IDC_ACL_PREVIEW));
        lumarc::mfc::PumpMessages();
        EXPECT_TRUE(shown) << "the preview was not shown";
    }

    static CTreeCtrl &TreeOf(CDialog &preview, int id) {
        return *static_cast<CTreeCtrl *>(preview.GetDlgItem(id));
    }

    static void Choose(CDialog &preview, const wchar_t *group) {
        int index = EntryIndex(preview, IDC_ACL_GROUPS, group);
        ASSERT_GE(index, 0);
        ASSERT_TRUE(
            lumarc::mfc::ChooseItem(preview.GetDlgItem(IDC_ACL_GROUPS)->GetSafeHwnd(), index));
    }
};

TEST_F(Preview, ShowsPendingChangesInTheAfterTreeOnlyAndAGroupWithItsEffectivePermission) {
    // alice (Engineering, public-folder administrator) gives Engineering read-write on Projects.
    WithDialog(L"alice", [&](AclWkspace &dialog) {
        SetPermissionInGrid(dialog, L"Engineering", kSetReadWrite);
        ASSERT_TRUE(dialog.HasPendingChanges());

        WithPreview(dialog, [&](CDialog &preview) {
            CTreeCtrl &before = TreeOf(preview, IDC_ACL_PREVIEW_BEFORE);
            CTreeCtrl &after = TreeOf(preview, IDC_ACL_TREE);
            EXPECT_EQ(TreeText(before), FullTree("Read-Only"));
            EXPECT_EQ(TreeText(after), FullTree("Read-Write"));
            EXPECT_TRUE(preview.IsDlgButtonChecked(IDC_ACL_FILTER_GROUP));
            auto *groups = static_cast<CComboBox *>(preview.GetDlgItem(IDC_ACL_GROUPS));
            ASSERT_EQ(groups->GetCount(), 4);
            EXPECT_EQ(EntryIndex(preview, IDC_ACL_GROUPS, L""), 0);
            EXPECT_EQ(groups->GetItemData(0), 0u);
            EXPECT_EQ(groups->GetItemData(EntryIndex(preview, IDC_ACL_GROUPS, L"QA")),
                      static_cast<DWORD_PTR>(GroupId(L"QA")));

            // One group: its lines only, and alice's own effective permission after each name.
            Choose(preview, L"Engineering");
            EXPECT_EQ(TreeText(before), "Projects ( Read-Only ) \n"
                                        "  Engineering:Read-Only\n"
                                        "  alpha ( Read-Only ) \n"
                                        "  Beta ( No-Access ) \n"
                                        "    Engineering:No-Access\n"
                                        "    Deep ( No-Access ) \n"
                                        "  Zeta ( Read-Only ) \n");
            std::string afterText = TreeText(after);
            EXPECT_EQ(afterText.substr(0, afterText.find("  alpha")), "Projects ( Read-Write ) \n"
                                                                      "  Engineering:Read-Write\n");
            EXPECT_EQ(afterText.find("QA:"), std::string::npos) << afterText;

            // The empty entry: every group again, plain names.
            Choose(preview, L"");
            EXPECT_EQ(TreeText(before), FullTree("Read-Only"));
            EXPECT_EQ(TreeText(after), FullTree("Read-Write"));

            // Plain trees: a click selects and changes nothing in the dialog; F1 shows the
            // preview's help.
            HTREEITEM zeta = FindItem(after, {L"Projects", L"Zeta"});
            Click(after, zeta);
            EXPECT_EQ(after.GetSelectedItem(), zeta);
            EXPECT_EQ(dialog.GetSelectedFolder()->GetDbId(), projects_->GetDbId());
            EXPECT_TRUE(Boxes().empty());
            m_driver.helpCalls.clear();
            lumarc::mfc::PressKey(after.GetSafeHwnd(), VK_F1);
            ASSERT_EQ(m_driver.helpCalls.size(), 1u);
            EXPECT_EQ(m_driver.helpCalls[0].file, L"lm_native_client/u_preview_permissions.htm");
        });

        // The change is still pending: held in the folder, marked in the grid, not stored.
        EXPECT_TRUE(dialog.HasPendingChanges());
        ROWCOL row = GroupRow(dialog, L"Engineering");
        EXPECT_EQ(dialog.GetGrid().GetValueRowCol(row, 1), CString(CGXGridWndder::kChangeMark));
        AdPermissionPtr held =
            dialog.GetSelectedFolder()->LookupAppliedAccessPermForGroup(GroupId(L"Engineering"));
        ASSERT_TRUE(held);
        EXPECT_EQ(held->GetKind(), AD_PERMISSION_READ_WRITE);
        EXPECT_EQ(StoredKinds(projects_, L"Engineering"), "2\n");

        // Applied: the preview (open again with the next change) has it in both trees, and the
        // folders below inherit it.
        ASSERT_TRUE(lumarc::mfc::ClickButton(dialog.GetSafeHwnd(), IDC_ACL_APPLY));
        EXPECT_EQ(StoredKinds(projects_, L"Engineering"), "3\n");
        SetPermissionInGrid(dialog, L"Engineering", kSetReadLimited);
        WithPreview(dialog, [&](CDialog &preview) {
            CTreeCtrl &before = TreeOf(preview, IDC_ACL_PREVIEW_BEFORE);
            CTreeCtrl &after = TreeOf(preview, IDC_ACL_TREE);
            EXPECT_EQ(TreeText(before), FullTree("Read-Write"));
            EXPECT_EQ(TreeText(after), FullTree("Read-Limited"));
            Choose(preview, L"Engineering");
            EXPECT_EQ(TreeText(before), "Projects ( Read-Write ) \n"
                                        "  Engineering:Read-Write\n"
                                        "  alpha ( Read-Write ) \n"
                                        "  Beta ( No-Access ) \n"
                                        "    Engineering:No-Access\n"
                                        "    Deep ( No-Access ) \n"
                                        "  Zeta ( Read-Write ) \n");
            std::string afterText = TreeText(after);
            EXPECT_EQ(afterText.substr(0, afterText.find("  alpha")),
                      "Projects ( Read-Limited ) \n"
                      "  Engineering:Read-Limited\n");
        });
    });
}

} // namespace
} // namespace acltree::testing
