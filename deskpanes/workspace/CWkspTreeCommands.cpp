// The workspace tree: the commands it handles and their enabling, opening and running items,
// editing, saving, reverting, exporting, renaming by label edit and deleting, the keys and mouse
// clicks it answers, the context menu, and the messages it sends its own window so that a host
// that subclasses the window sees what happened.
#include "CWkspTree.h"

#include "CPBuckets.h"
#include "CPQueryList.h"
#include "CPTreeNode.h"
#include "CUtils.h"
#include "DeskpanesIds.h"
#include "DeskpanesReport.h"
#include "MenuItems.h"

#include <AdWorkspaceFunctions.h>
#include <LMHelp.h>

#include <lumarc/mfc/message_map.h>

namespace {

// The label edit field takes at most this many characters from the person.
constexpr int kLabelEditLimit = 64;

constexpr const wchar_t *kTreeHelpTopic = L"lm_native_client/default_topic.htm";
constexpr DWORD kTreeHelpContext = 131202;

// The MFC downcast yields null for a null pointer as well as for a node of another class, so one
// test of this result covers both "no node" and "a folder". Callers below rely on that and pass on
// NodeOf results without testing them first.
CPTreeLeaf *LeafOf(CPTreeNode *node) { return DYNAMIC_DOWNCAST(CPTreeLeaf, node); }

// The pointer is borrowed from the string, so it is good only while that CString lives and stays
// unchanged. This works because the messages go out with SendMessage, which returns after the
// receiver has finished; a posted message would arrive with a dangling pointer.
LPARAM PathParam(const CString &path) {
    return reinterpret_cast<LPARAM>(static_cast<LPCTSTR>(path));
}

// Appends the context menu's items group by group: a group that starts after a separator gets
// one only when an item was appended since the last separator, and only once it appends an item
// itself, so the menu never starts or ends with a separator nor shows two in a row.
class PopupBuilder {
public:
    explicit PopupBuilder(CMenu &menu) : m_menu(menu) {}
    // Only records the wish. Calling it several times in a row, or before the first item, adds
    // nothing to the menu by itself.
    void GroupAfterSeparator() { m_separatorWanted = true; }
    // For the calls Group, Add A, Group, Group, Add B the menu becomes A, separator, B: the first
    // wish finds nothing appended yet and is dropped, and the two later ones collapse into one.
    void Add(UINT id, UINT text, BOOL checked = FALSE, BOOL enabled = TRUE) {
        if (m_separatorWanted && m_appendedSinceSeparator) {
            m_menu.AppendMenu(MF_SEPARATOR);
            m_appendedSinceSeparator = false;
        }
        // The wish is used up even when no separator was drawn; otherwise a dropped one would
        // surface later, between two items of the same group.
        m_separatorWanted = false;
        deskpanes::AppendMenuItem(&m_menu, id, text, checked, enabled);
        m_appendedSinceSeparator = true;
    }

private:
    // Held by reference, so the menu must outlive the builder.
    CMenu &m_menu;
    bool m_separatorWanted = false;
    bool m_appendedSinceSeparator = false;
};

} // namespace

// A null node also counts as a folder, because LeafOf returns null for it. Leaves of a type
// without a case of their own are reported as grid queries.
ITEMKIND CWkspTree::KindOf(CPTreeNode *node) {
    if (LeafOf(node) == nullptr)
        return ITEMKIND_FOLDER;
    switch (node->GetType()) {
    case AD_BUCKET_TYPE_CHART:
        return ITEMKIND_CHART;
    case AD_BUCKET_TYPE_REPORT:
        return ITEMKIND_REPORT;
    case AD_BUCKET_TYPE_REPORT_FORMAT:
        return ITEMKIND_REPORT_FORMAT;
    default:
        return ITEMKIND_GRID_QUERY;
    }
}

// --- The tree's own window messages ---------------------------------------------------------

LRESULT CWkspTree::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Second half of the round trip begun by OnFileRun, OnEditProperties, OnFileSaveHandler and
    // OnFileSaveAllHandler. They send these messages to this same window, so a host that
    // subclassed it sees them first and can act or swallow them. The path and kind in the
    // parameters are for that host: the handlers called here ignore them and work on the tree's
    // current state, so the selection must not move in between.
    switch (message) {
    case UM_OPENSELECTED:
        OnFileOpenObject();
        return 0;
    case UM_EDITSELECTED:
        OnEditModify();
        return 0;
    case UM_SAVESELECTED:
        OnFileSave();
        return 0;
    case UM_SAVEALL:
        OnFileSaveAll();
        return 0;
    default:
        return CTreeCtrl::WindowProc(message, wParam, lParam);
    }
}

BOOL CWkspTree::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
    // The tree's notifications reach its own map as reflections; these arrive when they are
    // sent to the tree window itself.
    auto *header = reinterpret_cast<NMHDR *>(lParam);
    // Notifications from other windows, such as child controls, go straight to the base class.
    if (header != nullptr && header->hwndFrom == GetSafeHwnd()) {
        // The handlers write their answer without testing the pointer, so a caller that passes
        // none gets a local to write into.
        LRESULT ignored = 0;
        LRESULT *result = pResult != nullptr ? pResult : &ignored;
        switch (header->code) {
        case TVN_ENDLABELEDIT:
            OnEndLabelEdit(header, result);
            break;
        case TVN_BEGINLABELEDIT:
            OnBeginLabelEdit(header, result);
            // A nonzero answer refuses the edit. Returning at once keeps that refusal as the final
            // result instead of letting the base class handle the notification too.
            if (*result != 0)
                return TRUE;
            break;
        case TVN_BEGINDRAG:
            OnBegindrag(header, result);
            break;
        case TVN_ITEMEXPANDED:
            OnItemExpanded(header, result);
            break;
        case TVN_SELCHANGED:
            OnSelChanged(header, result);
            break;
        default:
            break;
        }
    }
    return CTreeCtrl::OnNotify(wParam, lParam, pResult);
}

// --- Keys, focus and mouse -------------------------------------------------------------------

BOOL CWkspTree::PreTranslateMessage(MSG *pMsg) {
    if (pMsg->message == WM_KEYDOWN) {
        // Non-null only while a label is being edited, which decides who owns the keys below.
        CEdit *edit = GetEditControl();
        switch (pMsg->wParam) {
        case VK_DELETE:
            // With no label edit open, Delete is consumed even if the selected entry may not be
            // deleted. During an edit it must pass through, so that it removes a character and not
            // the entry.
            if (edit == nullptr) {
                HTREEITEM selected = GetSelectedItem();
                if (selected != nullptr && IsEditable(selected))
                    OnEditDelete();
                return TRUE;
            }
            break;
        case VK_ESCAPE:
        case VK_RETURN:
            // Escape ends a drag, but is not consumed for that alone: without a label edit it
            // still goes on to the base class.
            if (pMsg->wParam == VK_ESCAPE && m_bDragging)
                EndDragging();
            // The edit pointer may be null here, and this test covers that case as well as a
            // control without a window.
            if (CWnd::GetSafeHwndOf(edit) != nullptr) {
                // The key is delivered directly and reported as handled, so that no later
                // translation step, such as a dialog's default button handling, takes Enter or
                // Escape away from the label edit.
                edit->SendMessage(WM_KEYDOWN, pMsg->wParam, pMsg->lParam);
                if (CWnd *parent = GetParent(); CWnd::GetSafeHwndOf(parent) != nullptr)
                    parent->SetFocus();
                return TRUE;
            }
            break;
        default:
            break;
        }
    }
    return CTreeCtrl::PreTranslateMessage(pMsg);
}

// Answers from the flag that OnMouseActivate sets and OnKillFocus clears, not from the system's
// focus window. A label edit is tested separately because its field takes the focus from the tree,
// which clears the flag although the person is still working in the tree.
int CWkspTree::HasFocus() { return m_bMouseActive || GetEditControl() != nullptr ? 1 : 0; }

// Does nothing with the node. Callers may pass null, as OnSelChanged does when no entry is newly
// selected.
void CWkspTree::UpdateToolbar(CPTreeNode *) {}

int CWkspTree::OnMouseActivate(CWnd *desktop, UINT hitTest, UINT message) {
    m_bMouseActive = 1;
    return CTreeCtrl::OnMouseActivate(desktop, hitTest, message);
}

void CWkspTree::OnKillFocus(CWnd *newWindow) {
    m_bMouseActive = 0;
    CTreeCtrl::OnKillFocus(newWindow);
}

void CWkspTree::OnActivate(UINT state, CWnd *other, BOOL minimized) {
    CTreeCtrl::OnActivate(state, other, minimized);
    if (state == WA_ACTIVE || state == WA_CLICKACTIVE)
        UpdateToolbar(CurrentSelection());
}

void CWkspTree::OnLButtonDown(UINT flags, CPoint point) {
    // A press beside every entry keeps the selection.
    if (HitTest(point) == nullptr)
        return;
    CTreeCtrl::OnLButtonDown(flags, point);
}

void CWkspTree::OnLButtonDblClk(UINT flags, CPoint point) {
    // Sent on each double click, before it is known whether the click will open anything.
    if (CWinApp *app = AfxGetApp(); app != nullptr)
        app->OnCmdMsg(UM_BEFOREDBACCESS, 0, nullptr, nullptr);
    HTREEITEM selected = GetSelectedItem();
    // The hit must be the selected entry itself. A press on empty space keeps the old selection,
    // so without this comparison a double click there would open whatever happened to be selected.
    // Folders fall through to the base class, which expands or collapses them.
    if (selected != nullptr && LeafOf(NodeOf(selected)) != nullptr && HitTest(point) == selected) {
        // GetKeyState sets the high bit while a key is down, which makes its result negative.
        const bool modifier = ::GetKeyState(VK_SHIFT) < 0 || ::GetKeyState(VK_CONTROL) < 0;
        OpenLeafNode(modifier ? 1 : 0);
        return;
    }
    CTreeCtrl::OnLButtonDblClk(flags, point);
}

void CWkspTree::OnRButtonDown(UINT, CPoint point) {
    HTREEITEM entry = HitTest(point);
    if (entry == nullptr)
        return;
    // Focus and selection move to the clicked entry before the menu opens, because the commands
    // take their target from the selection and not from the click position.
    SetFocus();
    SelectItem(entry);
    // Selecting may have sent messages that removed the entry.
    if (!IsWindow(GetSafeHwnd()) || (GetParentItem(entry) == nullptr && entry != m_hRoot))
        return;
    CMenu menu;
    if (!menu.CreatePopupMenu())
        return;
    if (entry == m_hRoot)
        deskpanes::AppendMenuItem(&menu, 33169, 1614u, FALSE, TRUE);
    else
        BuildPopupMenu(menu, entry);
    // The click arrives in client coordinates, while TrackPopupMenu expects screen coordinates.
    CPoint screen = point;
    ClientToScreen(&screen);
    // The tree is the menu's owner, so the chosen command comes to this window. The call returns
    // after the menu has closed, and only then does the local CMenu destroy it.
    menu.TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

void CWkspTree::OnRButtonUp(UINT flags, CPoint point) { CTreeCtrl::OnRButtonUp(flags, point); }

void CWkspTree::OnSelChanged(NMHDR *header, LRESULT *result) {
    auto *change = reinterpret_cast<NMTREEVIEW *>(header);
    CPTreeNode *node = change != nullptr ? NodeOf(change->itemNew.hItem) : nullptr;
    // When the selection becomes empty no message is sent, but the toolbar is still told, with a
    // null node.
    if (node != nullptr) {
        const CString path = node->MakeFullPathName();
        SendMessage(UM_SELCHANGED, 0, PathParam(path));
    }
    UpdateToolbar(node);
    *result = 0;
}

BOOL CWkspTree::OnHelpInfo(HELPINFO *) {
    LMHelp::LMShowHelp(kTreeHelpTopic);
    // TRUE marks the request as handled, so that it does not travel on to the parent window and
    // open help a second time.
    return TRUE;
}

void CWkspTree::OnHelp() {
    if (CWinApp *app = AfxGetApp(); app != nullptr)
        app->WinHelp(kTreeHelpContext, HELP_CONTEXT);
}

void CWkspTree::OnUpdateHelp(CCmdUI *pCmdUI) { pCmdUI->Enable(TRUE); }

// --- The context menu -------------------------------------------------------------------------

void CWkspTree::BuildPopupMenu(CMenu &menu, HTREEITEM entry) {
    CPTreeNode *node = NodeOf(entry);
    if (node == nullptr)
        return;
    CPTreeLeaf *leaf = LeafOf(node);
    AdSessionPtr session = GetSession();
    // Without a session the tree counts as not replicated, and the items that depend on it are
    // left out.
    const bool replicated = session && session->IsReplicated();
    const HTREEITEM parent = GetParentItem(entry);
    // False for the root and for the entries directly under it. With root > A > B, it is false for
    // A and true for B. The rename and delete commands likewise exclude the entries directly under
    // the root.
    const bool belowTopLevel = parent != nullptr && parent != m_hRoot;
    const bool editable = IsEditable(entry) != 0;
    const bool writable = IsWritable(entry) != 0;
    PopupBuilder items(menu);

    if (leaf == nullptr && writable) {
        items.Add(33157, 1577);
        items.Add(33158, 1578);
        items.Add(33156, 1576);
        items.Add(33159, 1579);
        CWnd *main = AfxGetMainWnd();
        // The main window is asked each time the menu is built. A nonzero answer greys the item
        // below; with no main window the answer is taken as 0 and the item stays enabled.
        const LRESULT noFormats =
            CWnd::GetSafeHwndOf(main) != nullptr ? main->SendMessage(UM_NOREPORTFORMATS, 0, 0) : 0;
        items.Add(33298, 1657, FALSE, noFormats == 0);
        if (replicated) {
            items.GroupAfterSeparator();
            items.Add(33412, 1748);
        }
        items.GroupAfterSeparator();
        items.Add(33173, 1557);
    }
    // The 0 for folders is only a filler, since the type is read solely where a leaf is present.
    const unsigned long type = leaf != nullptr ? leaf->GetType() : 0;
    if (leaf != nullptr) {
        if (type != AD_BUCKET_TYPE_REPORT_FORMAT)
            items.Add(33166, 1611);
        // Queries and charts get this item even when they are not editable; other leaf types must
        // be editable.
        if (editable || type == AD_BUCKET_TYPE_QUERY || type == AD_BUCKET_TYPE_CHART)
            items.Add(33144, 1571);
        // Needs both conditions, so an unmodified leaf does not show the item at all, rather than
        // showing it greyed.
        if (writable && leaf->IsModified())
            items.Add(33167, 1613);
    }

    // For a folder that is not writable nothing has been appended yet, so this request draws no
    // line.
    items.GroupAfterSeparator();
    if (belowTopLevel && editable)
        items.Add(57635, 1517);
    // Appended without a condition, so an entry with a node never gets an empty menu.
    items.Add(57634, 1515);
    if (CanPasteInto(entry))
        items.Add(57637, 1596);

    if (belowTopLevel && editable) {
        items.GroupAfterSeparator();
        items.Add(33138, 1523);
        items.Add(33143, 1605);
    }

    if (leaf != nullptr) {
        const long id = leaf->GetBucketID();
        CPBuckets buckets(session);
        const bool mastership = CUtils(session).HasUserMastership(nullptr) != 0;
        items.GroupAfterSeparator();
        // The check mark is looked up by bucket id at the moment the menu is built, so it is not
        // kept up to date while the menu is open.
        if (MayMarkFavorite(entry))
            items.Add(33136, 1555,
                      DeskpanesSilent<int>([&] { return buckets.IsQueryFavorite(id); }));
        if (mastership && type != AD_BUCKET_TYPE_REPORT_FORMAT)
            items.Add(33174, 1626,
                      DeskpanesSilent<int>([&] { return buckets.IsQueryStartUp(id); }));
        // The same item as in the folder branch above, but there it also requires the folder to be
        // writable, while a leaf needs only a replicated session.
        if (replicated) {
            items.GroupAfterSeparator();
            items.Add(33412, 1748);
        }
        items.GroupAfterSeparator();
        // One command with a caption chosen by type: 1663 for a report format, 1569 for a report
        // and 1540 for the rest, charts included.
        items.Add(33172, type == AD_BUCKET_TYPE_REPORT_FORMAT ? 1663u
                         : type == AD_BUCKET_TYPE_REPORT      ? 1569u
                                                              : 1540u);
        if (type == AD_BUCKET_TYPE_QUERY) {
            items.GroupAfterSeparator();
            items.Add(33414, 1831);
            items.Add(33858, 61460);
        }
    } else {
        const long id = node->GetBucketID();
        // A folder that cannot be found counts as not secured. No group is started for this item,
        // so it joins the group appended just before it.
        const bool secured = DeskpanesSilent<bool>([&] {
            AdFolderPtr folder = GetFolder(session, id);
            return folder && folder->IsSecurityEnabled();
        });
        if (secured)
            items.Add(33857, 61459);
    }
}

// --- Opening and running ----------------------------------------------------------------------

void CWkspTree::OnFileRun() {
    HTREEITEM selected = GetSelectedItem();
    if (selected == nullptr)
        return;
    CPTreeNode *node = NodeOf(selected);
    // A folder is announced by its kind alone, with a null path, so receivers must not read wParam
    // as a string without testing it.
    if (LeafOf(node) == nullptr) {
        SendMessage(UM_OPENSELECTED, 0, ITEMKIND_FOLDER);
        return;
    }
    // A named local, not a temporary inside the call, so that the pointer handed to SendMessage
    // stays valid until the receivers are done.
    const CString path = node->MakeFullPathName();
    SendMessage(UM_OPENSELECTED, reinterpret_cast<WPARAM>(static_cast<LPCTSTR>(path)),
                KindOf(node));
}

void CWkspTree::OnUpdateFileRun(CCmdUI *pCmdUI) { pCmdUI->Enable(GetSelectedItem() != nullptr); }

void CWkspTree::OnUpdateFileOpen(CCmdUI *pCmdUI) { pCmdUI->Enable(GetSelectedItem() != nullptr); }

void CWkspTree::OnFileOpenObject() {
    HTREEITEM selected = GetSelectedItem();
    if (selected == nullptr)
        return;
    if (LeafOf(NodeOf(selected)) != nullptr) {
        OpenLeafNode(0);
        return;
    }
    // The control does not expand an entry without children, so the state is read back afterwards
    // to see whether it really opened.
    Expand(selected, TVE_EXPAND);
    if (GetItemState(selected, TVIS_EXPANDED) & TVIS_EXPANDED) {
        ExpandDirectory(selected);
        // Reading the directory may leave the folder empty, in which case its image is not
        // changed. The children of the root are not sorted here.
        if (GetChildItem(selected) != nullptr) {
            if (selected != m_hRoot)
                SortChildren(selected);
            SetItemImage(selected, IMAGE_OPEN_FOLDER, IMAGE_OPEN_FOLDER);
        }
    } else {
        SetItemImage(selected, IMAGE_CLOSED_FOLDER, IMAGE_CLOSED_FOLDER);
    }
}

// Shared start of the open, edit, save, revert and export commands. A pending cut is cancelled
// only when a leaf is selected; for a folder or an empty selection it stays, and the null result
// makes the caller do nothing.
CPTreeLeaf *CWkspTree::SelectedLeafForCommand() {
    CPTreeLeaf *leaf = LeafOf(CurrentSelection());
    if (leaf != nullptr)
        CancelCut();
    return leaf;
}

void CWkspTree::OpenLeafNode(int modifier) {
    CPTreeLeaf *leaf = SelectedLeafForCommand();
    if (leaf == nullptr)
        return;
    // Read before the edit starts, so the value in force at that moment decides even if it changes
    // while the person is editing.
    const DWORD runAfterEdit = CUtils::UserQueryWizard();
    if (leaf->IsNew()) {
        // A new leaf is edited first, and is run only if Edit reports success, the setting above
        // is nonzero and it is not a report format. The modifier has no effect on this route.
        if (leaf->Edit(0) && runAfterEdit != 0 && leaf->GetType() != AD_BUCKET_TYPE_REPORT_FORMAT)
            leaf->Run(0, 0, nullptr);
        return;
    }
    leaf->Run(modifier ? 1 : 0, 0, nullptr);
}

// --- Edit, save, revert, export -----------------------------------------------------------

void CWkspTree::OnEditProperties() {
    // Announces the edit and changes nothing itself; a pending cut is cancelled only when the
    // message reaches OnEditModify through WindowProc.
    CPTreeNode *node = CurrentSelection();
    if (LeafOf(node) == nullptr)
        return;
    const CString path = node->MakeFullPathName();
    SendMessage(UM_EDITSELECTED, reinterpret_cast<WPARAM>(static_cast<LPCTSTR>(path)),
                KindOf(node));
}

void CWkspTree::OnUpdateEditProperties(CCmdUI *pCmdUI) { pCmdUI->Enable(TRUE); }

void CWkspTree::OnEditModify() {
    if (CPTreeLeaf *leaf = SelectedLeafForCommand())
        leaf->Edit(0);
}

void CWkspTree::OnUpdateEditModify(CCmdUI *pCmdUI) {
    HTREEITEM selected = GetSelectedItem();
    // The leaf test comes first, so IsEditable is not asked about an empty selection.
    pCmdUI->Enable(LeafOf(NodeOf(selected)) != nullptr && IsEditable(selected));
}

void CWkspTree::OnFileSaveHandler() {
    CPTreeNode *node = CurrentSelection();
    if (LeafOf(node) == nullptr)
        return;
    // Cancelled before the message goes out, so the cut ends even if a host swallows the save.
    CancelCut();
    const CString path = node->MakeFullPathName();
    SendMessage(UM_SAVESELECTED, reinterpret_cast<WPARAM>(static_cast<LPCTSTR>(path)),
                KindOf(node));
}

void CWkspTree::OnFileSave() {
    if (CPTreeLeaf *leaf = SelectedLeafForCommand())
        leaf->Save(0);
}

void CWkspTree::OnUpdateFileSave(CCmdUI *pCmdUI) {
    HTREEITEM selected = GetSelectedItem();
    // Only the answer 1 enables saving, whereas OnUpdateEditModify accepts any nonzero answer.
    pCmdUI->Enable(LeafOf(NodeOf(selected)) != nullptr && IsEditable(selected) == 1);
}

void CWkspTree::OnFileSaveAllHandler() { SendMessage(UM_SAVEALL, 0, 0); }

// Works on the leaf list that CUtils holds, not on the selection, and leaves a pending cut alone.
void CWkspTree::OnFileSaveAll() {
    if (!CUtils::IsLeafListEmpty())
        CUtils::GetLeafList().SaveAll();
}

void CWkspTree::OnUpdateFileSaveAll(CCmdUI *pCmdUI) { pCmdUI->Enable(TRUE); }

void CWkspTree::OnFileRevert() {
    if (CPTreeLeaf *leaf = SelectedLeafForCommand())
        leaf->Revert();
}

void CWkspTree::OnUpdateFileRevert(CCmdUI *pCmdUI) {
    CPTreeLeaf *leaf = LeafOf(CurrentSelection());
    pCmdUI->Enable(leaf != nullptr && leaf->IsRevertable());
}

void CWkspTree::OnFileExport() {
    if (CPTreeLeaf *leaf = SelectedLeafForCommand())
        leaf->Export();
}

void CWkspTree::OnUpdateFileExport(CCmdUI *pCmdUI) { pCmdUI->Enable(TRUE); }

void CWkspTree::OnUpdateFilePrint(CCmdUI *pCmdUI) { pCmdUI->Enable(FALSE); }

// --- Renaming by label edit -----------------------------------------------------------------

void CWkspTree::OnEditRename() {
    HTREEITEM selected = GetSelectedItem();
    // OnBeginLabelEdit tests editability again, because the control can also start a label edit by
    // itself, from a click on the selected entry.
    if (selected == nullptr || selected == m_hRoot || GetParentItem(selected) == m_hRoot ||
        !IsEditable(selected))
        return;
    CancelCut();
    EditLabel(selected);
}

void CWkspTree::OnUpdateEditRename(CCmdUI *pCmdUI) {
    HTREEITEM selected = GetSelectedItem();
    pCmdUI->Enable(selected != nullptr && selected != m_hRoot &&
                   GetParentItem(selected) != m_hRoot && IsEditable(selected));
}

void CWkspTree::OnBeginLabelEdit(NMHDR *header, LRESULT *result) {
    auto *info = reinterpret_cast<NMTVDISPINFO *>(header);
    HTREEITEM entry = info->item.hItem;
    CPTreeNode *node = NodeOf(entry);
    if (node == nullptr || GetParentItem(entry) == m_hRoot || !IsEditable(entry)) {
        *result = 1;
        return;
    }
    if (CEdit *edit = GetEditControl(); CWnd::GetSafeHwndOf(edit) != nullptr) {
        edit->LimitText(kLabelEditLimit);
        // The person edits the name, never the modified mark.
        edit->SetWindowText(node->GetName());
    }
    // Marks the entry under edit until OnEndLabelEdit clears it.
    m_hEditItem = entry;
    *result = 0;
}

void CWkspTree::OnEndLabelEdit(NMHDR *header, LRESULT *result) {
    auto *info = reinterpret_cast<NMTVDISPINFO *>(header);
    // Cleared before the tests below, so that each early return also leaves no entry marked as
    // being edited.
    m_hEditItem = nullptr;
    // The label is set here, never by the control.
    *result = 0;
    // The control passes a null text when the edit was cancelled.
    if (info->item.pszText == nullptr)
        return;
    CString name(info->item.pszText);
    name.Trim();
    HTREEITEM entry = info->item.hItem;
    CPTreeNode *node = NodeOf(entry);
    if (name.IsEmpty() || node == nullptr)
        return;
    // The old name and the folder's path are taken before the rename, since afterwards the node no
    // longer knows its former name.
    const CString oldName = node->GetName();
    CPTreeNode *folder = NodeOf(GetParentItem(entry));
    const CString folderPath = folder != nullptr ? folder->MakeFullPathName() + L"\\" : CString();
    // A refused rename needs no undoing: the zero result above already made the control keep its
    // old label.
    if (!node->Rename(nullptr, &name))
        return;
    const CString label = node->IsModified() ? name + L" *" : name;
    SetItemText(entry, label);
    const CString oldPath = folderPath + oldName;
    // The new path ends in the label, mark included. With folder path "A", old name "Bugs" and new
    // name "Defects" on a modified node, receivers get "A\Bugs" and "A\Defects *".
    const CString newPath = folderPath + label;
    SendMessage(UM_ITEMRENAMED, reinterpret_cast<WPARAM>(static_cast<LPCTSTR>(oldPath)),
                PathParam(newPath));
}

// --- Deleting ---------------------------------------------------------------------------------

void CWkspTree::OnEditDelete() {
    HTREEITEM selected = GetSelectedItem();
    CPTreeNode *node = NodeOf(selected);
    if (node == nullptr || GetParentItem(selected) == m_hRoot)
        return;
    const bool folder = LeafOf(node) == nullptr;
    // A folder is judged by the tree's rule for its entry, a leaf by the node's own answer.
    if (folder ? !IsEditable(selected) : !node->IsEditable())
        return;
    AdSessionPtr session = GetSession();
    const bool replicated = session && session->IsReplicated();
    const CString path = node->MakeFullPathName();
    CString question;
    // The path replaces the placeholder in the question's text; folders in a replicated session
    // have a question of their own.
    AfxFormatString1(question, folder && replicated ? 1624 : 1740, path);
    // Anything but Yes leaves before a change is made, so even a pending cut survives a declined
    // deletion.
    if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    CancelCut();
    CWaitCursor wait;
    if (folder)
        ReadSubtree(selected);
    // Sent while the entry still exists, so a receiver can still find it in the tree. The path was
    // copied earlier and does not depend on the node.
    SendMessage(UM_ITEMDELETED, 0, PathParam(path));
    DeleteNode(selected, 1, 1, 0);
}

void CWkspTree::ReadSubtree(HTREEITEM folder) {
    // A folder never opened holds only its placeholder; deleting it would hand the whole stored
    // subtree to the store at once, past the entries' own rules.
    ExpandDirectory(folder);
    // Fetched only after the directory was read, because reading is what brings in the real
    // children. The walk then goes depth first through the folders and skips leaves, which have
    // nothing below them to read.
    HTREEITEM child = GetChildItem(folder);
    while (child != nullptr) {
        // Reading may remove a folder whose stored item has gone.
        HTREEITEM next = GetNextSiblingItem(child);
        if (CPTreeNode *node = NodeOf(child); node != nullptr && LeafOf(node) == nullptr)
            ReadSubtree(child);
        child = next;
    }
}

void CWkspTree::OnUpdateEditDelete(CCmdUI *pCmdUI) {
    HTREEITEM selected = GetSelectedItem();
    BOOL enable = FALSE;
    // Without a selection, on the root and on the entries directly below it, the command stays
    // disabled whatever their rights are.
    if (selected != nullptr && selected != m_hRoot && GetParentItem(selected) != m_hRoot) {
        enable = IsEditable(selected) != 0;
        AdSessionPtr session = GetSession();
        if (!enable && session && session->IsReplicated())
            enable = LeafOf(NodeOf(selected)) == nullptr && !IsWritable(selected);
    }
    pCmdUI->Enable(enable);
}
