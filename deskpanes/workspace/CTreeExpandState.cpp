// Recording and replaying the open entries of a tree (see CTreeExpandState.h); the workspace tree
// keeps one such text per database in the client's settings.
#include "CTreeExpandState.h"

#include "CWkspTree.h"

#include <CPRegistry.h>

namespace {

// The leading tab tells a marker from a label. An open entry A whose closed child B is selected
// gives the tokens A, B, tab-s, tab-p, tab-p.
const CString kSelectedExpanded = L"\te";
const CString kSelectedCollapsed = L"\ts";
const CString kSubtreeEnd = L"\tp";

// Where the workspace tree keeps its open folders, one value per database.
constexpr wchar_t kExpandedStateKey[] = L"Workspace\\LastFolderName";

} // namespace

CTreeExpandState::CTreeExpandState(CTreeCtrl *tree) : m_pTree(tree) { Reset(); }

// Both the recording and the replay begin here, so one object can serve several runs.
void CTreeExpandState::Reset() {
    m_entries.RemoveAll();
    m_skips.RemoveAll();
    m_depth = 0;
    m_item = TVITEM{};
    m_item.mask = TVIF_STATE | TVIF_HANDLE;
    m_hSelected = nullptr;
    m_text.Empty();
}

// Pop only lowers the depth, so a push may overwrite a slot left over from a closed subtree.
void CTreeExpandState::Push(HTREEITEM entry, WORD skip) {
    m_entries.SetAtGrow(m_depth, entry);
    m_skips.SetAtGrow(m_depth, skip);
    ++m_depth;
}

// A surplus end marker mutes the rest of the text: each later label is pushed and popped with skip
// 1 and opens nothing.
void CTreeExpandState::Pop(HTREEITEM &entry, WORD &skip) {
    if (m_depth <= 0) {
        entry = nullptr;
        skip = 1;
        return;
    }
    --m_depth;
    entry = static_cast<HTREEITEM>(m_entries[m_depth]);
    skip = m_skips[m_depth];
}

// Null is left to mean that there are children but none has the label, or that the tree is empty.
// Among equal labels the first sibling wins.
HTREEITEM CTreeExpandState::FindChildByLabel(HTREEITEM entry, const CString &label) {
    HTREEITEM child = entry != nullptr ? m_pTree->GetChildItem(entry) : m_pTree->GetRootItem();
    if (child == nullptr)
        return entry;
    for (; child != nullptr; child = m_pTree->GetNextSiblingItem(child))
        if (m_pTree->GetItemText(child).CompareNoCase(label) == 0)
            return child;
    return nullptr;
}

void CTreeExpandState::AppendToken(const CString &token) {
    if (!m_text.IsEmpty())
        m_text += L"\\";
    m_text += token;
}

CString CTreeExpandState::GetExpandedState(HTREEITEM first) {
    Reset();
    m_hSelected = m_pTree->GetSelectedItem();
    for (HTREEITEM entry = first; entry != nullptr; entry = m_pTree->GetNextSiblingItem(entry))
        Record(entry);
    return m_text;
}

// Writes the tree in preorder. Nothing below a closed entry is visited, so open entries or a
// selection hidden there are not recorded.
void CTreeExpandState::Record(HTREEITEM entry) {
    m_item.hItem = entry;
    m_item.stateMask = TVIS_EXPANDED;
    m_pTree->GetItem(&m_item);
    const bool expanded =
        (m_item.state & TVIS_EXPANDED) != 0 && m_pTree->GetChildItem(entry) != nullptr;
    const bool selected = entry == m_hSelected;
    if (!expanded && !selected)
        return;
    AppendToken(m_pTree->GetItemText(entry));
    if (selected)
        AppendToken(expanded ? kSelectedExpanded : kSelectedCollapsed);
    if (expanded)
        for (HTREEITEM child = m_pTree->GetChildItem(entry); child != nullptr;
             child = m_pTree->GetNextSiblingItem(child))
            Record(child);
    // Written for a selected closed entry too: each label needs exactly one end marker, because
    // the replay pushes once per label.
    AppendToken(kSubtreeEnd);
}

int CTreeExpandState::RestoreExpandedState(HTREEITEM first, const CString &text) {
    Reset();
    // The first label is looked up among the children of this parent; for a top-level entry it is
    // null, which searches the root entries.
    HTREEITEM current = first != nullptr ? m_pTree->GetParentItem(first) : nullptr;
    WORD skip = 0;
    int found = 0;
    HTREEITEM toSelect = nullptr;
    int position = 0;
    while (position < text.GetLength()) {
        int end = text.Find(L'\\', position);
        if (end < 0)
            end = text.GetLength();
        const CString token = text.Mid(position, end - position);
        position = end + 1;
        if (token.IsEmpty())
            continue;
        if (token == kSubtreeEnd) {
            Pop(current, skip);
        } else if (token == kSelectedExpanded) {
            if (!skip)
                toSelect = current;
        } else if (token == kSelectedCollapsed) {
            if (!skip) {
                // The entry was expanded when its label was found, before this marker could be
                // read, so that has to be undone here.
                if (current != nullptr && m_pTree->GetChildItem(current) != nullptr)
                    m_pTree->Expand(current, TVE_COLLAPSE);
                toSelect = current;
            }
        } else {
            // Pushed even while skipping, so that the end marker of an ignored label pops its own
            // level and not that of an outer one.
            Push(current, skip);
            if (skip)
                continue;
            current = FindChildByLabel(current, token);
            if (current == nullptr) {
                // Mutes everything below the missing entry; its end marker brings back the parent
                // and skip 0, and the following siblings are handled normally.
                skip = 1;
                continue;
            }
            found = 1;
            // Opening an unread folder reads it, so the next label can be found below it.
            if (m_pTree->GetChildItem(current) != nullptr)
                m_pTree->Expand(current, TVE_EXPAND);
        }
    }
    // Selecting waits until the whole text is replayed, so it happens once, on the tree in its
    // final shape.
    if (toSelect != nullptr) {
        m_pTree->EnsureVisible(toSelect);
        m_pTree->SelectItem(toSelect);
    }
    return found;
}

// --- The workspace tree's open folders -----------------------------------------------------------

CString CWkspTree::ExpandedStateValueName() {
    // An empty name tells both callers that there is no value to read or write.
    if (!m_session)
        return CString();
    // The connection set and the database name together tell the databases of one
    // installation apart.
    AdDatabaseDescPtr database = m_session->GetSessionDatabase();
    if (!database)
        return CString();
    return database->GetDbSetName() + L":=" + database->GetName();
}

void CWkspTree::SaveExpandedFolders() {
    const CString name = ExpandedStateValueName();
    // Without a root there is nothing to record, and going on would replace the stored text with
    // an empty one.
    if (name.IsEmpty() || m_hRoot == nullptr)
        return;
    CTreeExpandState state(this);
    const CString text = state.GetExpandedState(m_hRoot);
    CPRegistry settings;
    settings.PushDirectory(kExpandedStateKey);
    settings.SetValue(name, text, CPRegistry::Replace);
}

int CWkspTree::ExpandSavedFolders() {
    const CString name = ExpandedStateValueName();
    if (name.IsEmpty() || m_hRoot == nullptr)
        return 0;
    CString text;
    CPRegistry settings;
    settings.PushDirectory(kExpandedStateKey);
    settings.GetValue(name, text);
    CTreeExpandState state(this);
    const int found = state.RestoreExpandedState(m_hRoot, text);
    // The tree takes the focus even when no label was found, but not on the early return above.
    SetFocus();
    return found;
}
