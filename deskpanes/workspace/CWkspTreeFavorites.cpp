// The workspace tree: favourites and start-up items. The favourite and start-up marks of the
// selected item, the host's query menu filled with the favourites (in the manner of a recent-file
// list) and run from it, and the user's start-up items run once after the tree was filled.
#include "CWkspTree.h"

#include "CPBuckets.h"
#include "CPQueryList.h"
#include "CPTreeNode.h"
#include "CPTreeQuery.h"
#include "CPTreeReport.h"
#include "CPTreeReportFormat.h"
#include "CUtils.h"
#include "DeskpanesReport.h"
#include "WorkspaceImages.h"

#include <AdWorkspaceFunctions.h>

#include <lumarc/mfc/message_map.h>

#include <optional>

namespace {

// The text the host's menu item 33001 had, put back when the user has no favourites. Kept for
// the process: every host shows the same item.
CString &HostFavoriteText() {
    static CString text;
    return text;
}

// A favourite's name as a menu shows it literally: every "&" doubled.
CString LiteralMenuText(const CString &name) {
    CString text = name;
    text.Replace(L"&", L"&&");
    return text;
}

} // namespace

CPTreeLeaf *CWkspTree::GetTreeLeafbyID(long id) {
    AdBucketPtr stored = CPBuckets(GetSession()).GetBucket(id);
    if (!stored)
        return nullptr;
    switch (stored->GetType()) {
    case AD_BUCKET_TYPE_REPORT:
        return new CPTreeReport(id);
    case AD_BUCKET_TYPE_QUERY:
    case AD_BUCKET_TYPE_CHART:
        return new CPTreeQuery(id, static_cast<unsigned long>(stored->GetType()));
    case AD_BUCKET_TYPE_REPORT_FORMAT:
        return new CPTreeReportFormat(id);
    default:
        return nullptr;
    }
}

// --- The marks of the selected item --------------------------------------------------------

void CWkspTree::OnFileFavorite() {
    HTREEITEM selected = GetSelectedItem();
    auto *leaf = DYNAMIC_DOWNCAST(CPTreeLeaf, NodeOf(selected));
    if (leaf == nullptr)
        return;
    // Only where the context menu offers the command.
    if (!MayMarkFavorite(selected))
        return;
    CPBuckets buckets(GetSession());
    const long id = leaf->GetBucketID();
    DeskpanesReported<int>([&] { return buckets.ToggleQueryFavorite(id); });
}

int CWkspTree::MayMarkFavorite(HTREEITEM entry) {
    auto *leaf = DYNAMIC_DOWNCAST(CPTreeLeaf, NodeOf(entry));
    if (leaf == nullptr || !IsEditable(entry))
        return 0;
    AdSessionPtr session = GetSession();
    CPBuckets buckets(session);
    const long id = leaf->GetBucketID();
    return DeskpanesSilent<int>([&] { return buckets.IsOwnedByLoggedinUser(id); }) &&
                   CUtils(session).HasUserMastership(nullptr)
               ? 1
               : 0;
}

void CWkspTree::OnUpdateFileFavorite(CCmdUI *pCmdUI) { pCmdUI->Enable(TRUE); }

void CWkspTree::OnFileStartUp() {
    HTREEITEM selected = GetSelectedItem();
    auto *leaf = DYNAMIC_DOWNCAST(CPTreeLeaf, NodeOf(selected));
    if (leaf == nullptr)
        return;
    CPBuckets buckets(GetSession());
    const long id = leaf->GetBucketID();
    DeskpanesReported<int>([&] { return buckets.ChangeStartUpBit(id, CPBuckets::TOGGLE_BIT); });
    const bool on = DeskpanesSilent<int>([&] { return buckets.IsQueryStartUp(id); }) != 0;
    int image = 0;
    int selectedImage = 0;
    if (!GetItemImage(selected, image, selectedImage))
        return;
    const int shown = deskpanes::StartUpImage(image, on);
    if (shown != image)
        SetItemImage(selected, shown, shown);
}

void CWkspTree::OnUpdateFileStartUp(CCmdUI *pCmdUI) { pCmdUI->Enable(TRUE); }

// --- Start-up items ---------------------------------------------------------------------------

void CWkspTree::RunStartUpQuery() {
    AdSessionPtr session = GetSession();
    if (!session)
        return;
    CPBuckets buckets(session);
    const bool mastership = CUtils(session).HasUserMastership(nullptr) != 0;
    CDWordArray ids;
    if (buckets.FindStartupBucket() != 0) {
        DeskpanesReported<int>([&] { return buckets.GetStartUpBucketArrayFromStartupBucket(ids); });
    } else {
        // A look-up that failed also answers 0: the list is made only when the store says the
        // user has none, so a busy store never gets the user a second, empty list.
        const std::optional<bool> none = DeskpanesSilent<std::optional<bool>>([&] {
            CDWordArray lists;
            GetBucketIds(session, buckets.GetUserID(), AdBucketPtr(), AD_BUCKET_TYPE_STARTUP,
                         nullptr, lists);
            return std::optional<bool>(lists.IsEmpty() != FALSE);
        });
        if (mastership && none.value_or(false))
            buckets.BuildStartupBucket();
        return;
    }
    for (INT_PTR i = 0; i < ids.GetSize(); ++i) {
        const long id = static_cast<long>(ids[i]);
        // Unknown when the store could not be asked: such an item is neither run nor dropped.
        const std::optional<bool> exists = DeskpanesSilent<std::optional<bool>>(
            [&] { return std::optional<bool>(::IsBucket(session, id) != FALSE); });
        if (!exists.has_value())
            continue;
        if (!*exists) {
            if (mastership)
                DeskpanesReported<int>(
                    [&] { return buckets.ChangeStartUpBit(id, CPBuckets::REMOVE_BIT); });
            continue;
        }
        if (CPTreeLeaf *leaf = OpenItemOrDetached(id))
            leaf->Run(0, 1, GetSafeHwnd());
    }
}

// --- The host's query menu ---------------------------------------------------------------------

int CWkspTree::UpdateQueryMenu(CCmdUI *pCmdUI) {
    CMenu *menu = pCmdUI != nullptr ? pCmdUI->m_pMenu : nullptr;
    if (menu == nullptr)
        return 0;
    AdSessionPtr session = GetSession();
    CPBuckets buckets(session);
    m_arrFavoriteIds.RemoveAll();
    if (session)
        DeskpanesSilent<int>([&] { return buckets.GetFavoriteQueryIDs(m_arrFavoriteIds); });
    CString &hostText = HostFavoriteText();
    if (hostText.IsEmpty()) {
        // The first update finds the host's own item in place.
        menu->GetMenuString(kFirstFavoriteCommand, hostText, MF_BYCOMMAND);
        if (m_arrFavoriteIds.IsEmpty())
            return 0;
    }

    const UINT items = menu->GetMenuItemCount();
    for (UINT i = 0; i < items; ++i)
        menu->DeleteMenu(kFirstFavoriteCommand + i, MF_BYCOMMAND);

    UINT listed = 0;
    for (INT_PTR i = 0; i < m_arrFavoriteIds.GetSize() && listed < kMaxFavorites; ++i) {
        AdBucketPtr stored = DeskpanesSilent<AdBucketPtr>(
            [&] { return ::GetBucket(session, static_cast<long>(m_arrFavoriteIds[i])); });
        if (!stored)
            break;
        CString text;
        text.Format(listed < 9 ? L"&%d " : L"%d ", static_cast<int>(listed + 1));
        text += LiteralMenuText(stored->GetName());
        menu->InsertMenu(pCmdUI->m_nIndex++, MF_STRING | MF_BYPOSITION,
                         kFirstFavoriteCommand + listed, text);
        ++listed;
    }
    if (listed > 0) {
        pCmdUI->m_nIndex--;
        pCmdUI->m_nIndexMax = menu->GetMenuItemCount();
        pCmdUI->m_bEnableChanged = TRUE;
        return 1;
    }
    // No favourite (or the first one has gone): the host's own item comes back.
    menu->InsertMenu(pCmdUI->m_nIndex, MF_STRING | MF_BYPOSITION, kFirstFavoriteCommand, hostText);
    pCmdUI->m_nIndexMax = menu->GetMenuItemCount();
    return 0;
}

void CWkspTree::RunByIndex(UINT index) {
    if (m_arrFavoriteIds.IsEmpty() || index >= static_cast<UINT>(m_arrFavoriteIds.GetSize()))
        return;
    if (CPTreeLeaf *leaf = OpenItemOrDetached(static_cast<long>(m_arrFavoriteIds[index])))
        leaf->Run(0, 0, nullptr);
}

CPTreeLeaf *CWkspTree::OpenItemOrDetached(long id) {
    CPTreeLeaf *leaf = CUtils::IsLeafListEmpty() ? nullptr : CUtils::GetLeafList().FindLeaf(id);
    return leaf != nullptr ? leaf : GetTreeLeafbyID(id);
}
