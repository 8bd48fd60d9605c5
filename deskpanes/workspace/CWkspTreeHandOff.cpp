// The workspace tree: the commands that hand the selected item to other parts of the system -
// the whole result of a query saved to a file, a query viewed as a chart, the mastership moved to
// another site, a folder's permissions edited.
#include "CWkspTree.h"

#include "AclWkspace.h"
#include "CPBuckets.h"
#include "CPTreeFolder.h"
#include "CPTreeQuery.h"
#include "CUtils.h"
#include "DeskpanesReport.h"
#include "DeskpanesSeams.h"
#include "DeskpanesStrings.h"
#include "ItemDocuments.h"
#include "WorkspaceImages.h"

#include <AdFolder.h>
#include <AdQueryFunctions.h>
#include <CChangeMastershipDlg.h>
#include <lumarc/mfc/message_map.h>

#include <vector>

namespace {

// The file layout of a saved result: a header line, quoted fields, UTF-16 text.
constexpr wchar_t kHandOffExportOptions[] = L"INCLUDE_HEADER=1;QUOTE_FIELDS=1;CHARSET=UTF-16";

} // namespace

void CWkspTree::OnExportResultSet() {
    auto *query = dynamic_cast<CPTreeQuery *>(NodeOf(GetSelectedItem()));
    if (query == nullptr)
        return;
    AdSessionPtr session = GetSession();
    AdQueryDefPtr held = query->GetQueryDef();
    if (!session || !held)
        return;
    deskpanes::ResultExportPageSeam &page = deskpanes::ResultExportPageHook();
    if (!page) {
        deskpanes::RefuseMissingPart(IDS_PART_RESULT_EXPORT_PAGE);
        return;
    }
    // The file leaves the record ids out; the item's own definition (and what its windows and a
    // later save see) keeps them.
    AdQueryDefPtr definition = CopyQueryDef(session, held);
    AdResultSetPtr results = BuildResultSet(session, definition);
    CUtils(session).ShowFieldInQuery(definition, L"dbid", 0);
    ::ReleaseCapture();
    CString path;
    CString delimiter;
    if (page(session, path, delimiter) != deskpanes::kExportChosen)
        return;
    DeskpanesReported<bool>([&] {
        results->Export(path.GetString(), delimiter.GetString(), kHandOffExportOptions);
        return true;
    });
}

void CWkspTree::OnUpdateExportResultSet(CCmdUI *pCmdUI) { pCmdUI->Enable(TRUE); }

void CWkspTree::OnShowAsChart() {
    HTREEITEM selected = GetSelectedItem();
    auto *query = dynamic_cast<CPTreeQuery *>(NodeOf(selected));
    if (query == nullptr)
        return;
    AdQueryDefPtr definition = query->GetQueryDef();
    AdEntityDef *primary = definition ? definition->GetPrimaryEntity() : nullptr;
    if (primary == nullptr)
        return;
    CUtils utils(GetSession());
    AdQueryDefPtr chart = utils.BuildQueryDef(1, 0, primary, nullptr);
    if (utils.DefineChart(chart, definition) && utils.GetRunChartQuery())
        utils.RunQuery(chart, nullptr, 0);
}

void CWkspTree::OnUpdateShowAsChart(CCmdUI *pCmdUI) { pCmdUI->Enable(TRUE); }

void CWkspTree::OnEditMastership() {
    HTREEITEM selected = GetSelectedItem();
    CPTreeNode *node = selected == m_hRoot ? nullptr : NodeOf(selected);
    if (!m_bFarlinkEnabled || node == nullptr)
        return;
    AdBucketPtr item = CPBuckets(GetSession()).LookupBucket(node->GetBucketID());
    if (!item)
        return;
    // The dialog stores the new master itself; a save of the item would now meet an item
    // mastered elsewhere, so the entry only shows the change.
    CChangeMastershipDlg dialog(item, IsEditable(selected), this);
    if (dialog.DoModal() != IDOK || NodeOf(selected) != node)
        return;
    node->SetMastership(0);
    if (m_hWritableCached == selected)
        m_hWritableCached = nullptr;
    int image = 0;
    int selectedImage = 0;
    GetItemImage(selected, image, selectedImage);
    const int moved = deskpanes::OtherSiteImage(image);
    SetItemImage(selected, moved, moved);
}

void CWkspTree::OnUpdateEditMastership(CCmdUI *pCmdUI) {
    HTREEITEM selected = GetSelectedItem();
    pCmdUI->Enable(selected != nullptr && selected != m_hRoot);
}

void CWkspTree::OnAccessCtrl() {
    HTREEITEM selected = GetSelectedItem();
    auto *folderNode = dynamic_cast<CPTreeFolder *>(NodeOf(selected));
    if (folderNode == nullptr)
        return;
    AdSessionPtr session = GetSession();
    AdBucketPtr item;
    try {
        item = CPBuckets(session).FolderOfId(folderNode->GetBucketID());
        AdFolder::GetFolderFromBucket(item)->Refresh(1);
        item->AssertNotDeletedOrUnloaded();
    } catch (CException *) {
        // The folder has gone meanwhile: its entry goes too, and the framework reports why.
        DeleteNode(selected, 1, 0, 1);
        throw;
    }
    AclWkspace dialog(session, item, nullptr);
    ::ReleaseCapture();
    if (!dialog.IsSecurityEnabled()) {
        AfxMessageBox(IDS_ACL_NOT_COMPLIANT, MB_OK);
        return;
    }
    dialog.DoModal();
    ReloadFolder(selected);
}

void CWkspTree::OnUpdateAccessCtrl(CCmdUI *pCmdUI) { pCmdUI->Enable(TRUE); }

void CWkspTree::ReloadFolder(HTREEITEM folder) {
    // The folder's rights may have changed: its entries are read afresh. A subfolder comes back
    // closed in its sorted place from its parent's read; a top-level folder reads its children
    // again. The items of the removed entries are freed, except those with open documents.
    if (auto *node = dynamic_cast<CPTreeFolder *>(NodeOf(folder)))
        node->SetChildrenLoaded(0);
    HTREEITEM parent = GetParentItem(folder);
    DetachOpenItems(folder);
    if (NodeOf(parent) != nullptr) {
        DeleteNode(folder, 1, 0, 1);
        ExpandDirectory(parent);
        return;
    }
    const bool open = (GetItemState(folder, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
    std::vector<HTREEITEM> children;
    for (HTREEITEM child = GetChildItem(folder); child != nullptr;
         child = GetNextSiblingItem(child))
        children.push_back(child);
    for (HTREEITEM child : children)
        DeleteNode(child, 1, 0, 1);
    ExpandDirectory(folder);
    if (open)
        Expand(folder, TVE_EXPAND);
}
