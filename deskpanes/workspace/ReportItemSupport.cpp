// The report items' shared chores (see ReportItemSupport.h).
#include "ReportItemSupport.h"

#include "CPBuckets.h"
#include "DeskpanesIds.h"
#include "DeskpanesStrings.h"
#include "ItemDocuments.h"

#include <afxdlgs.h>

namespace deskpanes::reportitems {

namespace {

// The second argument defaults to an empty string, so messages with one placeholder and with two
// share this helper.
void ShowFormatted(UINT id, const CString &first, const CString &second = CString()) {
    CString text;
    AfxFormatString2(text, id, first, second);
    AfxMessageBox(text, MB_OK);
}

} // namespace

// The label changes only when the flag and the mark disagree. An unmarked "Sales" that is modified
// becomes "Sales *"; once it is saved, the 7 characters are cut to the left 5 and "Sales" is back.
void SyncLabelMark(CPTreeNode &item, bool &marked) {
    CTreeCtrl *tree = CPTreeNode::m_pWorkspaceTree;
    if (item.GetItem() == nullptr || tree == nullptr)
        return;
    CString label = tree->GetItemText(item.GetItem());
    if (item.IsModified() && !marked)
        label += L" *";
    else if (!item.IsModified() && marked && label.GetLength() > 1)
        label = label.Left(label.GetLength() - 2);
    else
        return;
    // Set only once a label change is certain. The early returns leave it alone, so it keeps
    // describing the text the tree shows.
    marked = item.IsModified() != 0;
    tree->SetItemText(item.GetItem(), label);
    RefreshItemTitles(&item);
}

// The tests run in order and the first that fails ends the search. An unreadable folder gives null
// without a message, while a read-only folder or a name clash is explained to the person.
AdBucketPtr CopyTarget(CPTreeNode &item, const CPTreeNode *target) {
    if (target == nullptr)
        return AdBucketPtr();
    CPBuckets buckets(item.GetSession());
    AdBucketPtr folder = buckets.GetBucket(target->GetBucketID());
    if (!folder)
        return AdBucketPtr();
    if (!target->IsWritable()) {
        ShowFormatted(IDS_DIRECTORY_READ_ONLY, folder->GetName());
        return AdBucketPtr();
    }
    if (buckets.BucketExists(folder, item.GetBucketID()) != 0) {
        AdBucketPtr own = buckets.GetBucket(item.GetBucketID());
        // The message prefers the stored name and falls back on the item's own name when its
        // bucket cannot be read.
        ShowFormatted(IDS_QUERY_EXISTS, own ? own->GetName() : item.GetName(),
                      folder->GetName());
        return AdBucketPtr();
    }
    return folder;
}

// FALSE makes this a save dialog. The overwrite question is asked inside it, so a path that comes
// back has already been confirmed by the person.
CString ChooseExportFile(const wchar_t *extension, const CString &name, const wchar_t *filter,
                         UINT title) {
    CString caption;
    caption.LoadString(title);
    CFileDialog dialog(FALSE, extension, name,
                       OFN_EXPLORER | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter,
                       CPTreeNode::m_pWorkspaceTree);
    // The structure keeps only a pointer to the title, so the caption must live until DoModal
    // returns.
    dialog.m_ofn.lpstrTitle = caption;
    if (dialog.DoModal() != IDOK)
        return CString();
    return dialog.GetPathName();
}

// The send is synchronous: the tree has answered by the time this returns, and its answer is
// passed on unchanged.
LRESULT AddNode(CPTreeNode *source, CPTreeNode *item) {
    CTreeCtrl *tree = CPTreeNode::m_pWorkspaceTree;
    if (tree == nullptr || tree->GetSafeHwnd() == nullptr)
        return 0;
    return tree->SendMessage(UM_ADDNODE, reinterpret_cast<WPARAM>(source),
                             reinterpret_cast<LPARAM>(item));
}

void NotifyModified(CPTreeNode &item) {
    CTreeCtrl *tree = CPTreeNode::m_pWorkspaceTree;
    if (tree == nullptr || tree->GetSafeHwnd() == nullptr)
        return;
    // The message carries a pointer into this local string, which stays valid because SendMessage
    // waits for the handler. A posted message would arrive after the string is gone.
    const CString path = item.MakeFullPathName();
    tree->SendMessage(UM_ITEMMODIFIED, 0, reinterpret_cast<LPARAM>(static_cast<LPCTSTR>(path)));
}

} // namespace deskpanes::reportitems
