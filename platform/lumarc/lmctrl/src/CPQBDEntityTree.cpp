// The field tree of a record type (see CPQBDEntityTree.h). Each item's data is the position + 1
// of its entry in the tree's state (0 for an item the tree did not make); the entries point at
// field paths the session keeps, and the tree holds the session so they outlive it.
#include "CPQBDEntityTree.h"

#include <AdEntityDef.h>
#include <AdFieldDef.h>

#include <lumarc/text.h>

#include <set>
#include <string>

namespace {

// The last step of a path: what a person reads in the tree (the parent item says the rest).
CString LastStep(const CString &path) {
    const int dot = path.ReverseFind(L'.');
    return dot < 0 ? path : path.Mid(dot + 1);
}

std::wstring Folded(const CString &text) { return lumarc::text::FoldCase(text.GetString()); }

} // namespace

struct CPQBDEntityTree::State {
    struct Entry {
        AdFieldPath *path;
        int depth;           // 1 for the record type's own fields
        bool filled = false; // its target's fields are in the tree
    };
    AdSessionPtr session;
    AdQueryDefPtr query;
    std::vector<Entry> entries;
    std::set<std::wstring> queryFields; // the query's column paths, case folded

    // The entry behind a tree item, null for an item the tree did not make.
    Entry *Of(const CTreeCtrl &tree, HTREEITEM item) {
        if (item == nullptr)
            return nullptr;
        const DWORD_PTR data = tree.GetItemData(item);
        if (data == 0 || data > entries.size())
            return nullptr;
        return &entries[data - 1];
    }
};

BEGIN_MESSAGE_MAP(CPQBDEntityTree, CTreeCtrl)
ON_WM_GETDLGCODE()
ON_WM_KEYDOWN()
ON_NOTIFY_REFLECT(TVN_ITEMEXPANDING, OnItemExpanding)
ON_NOTIFY_REFLECT(NM_DBLCLK, OnDblClk)
END_MESSAGE_MAP()

CPQBDEntityTree::CPQBDEntityTree(AdSessionPtr session, AdQueryDefPtr query)
    : m_state(std::make_unique<State>()) {
    m_state->session = session;
    m_state->query = query;
}

CPQBDEntityTree::~CPQBDEntityTree() = default;

BOOL CPQBDEntityTree::Initialize(AdEntityDef *entityDef) {
    DeleteAllItems();
    m_state->entries.clear();
    m_state->queryFields.clear();
    if (entityDef == nullptr || GetSafeHwnd() == nullptr)
        return FALSE;
    if (m_state->query)
        for (int i = 1; i <= m_state->query->GetFieldCount(); ++i) // positions from 1
            if (AdQueryFieldDef *column = m_state->query->GetField(i))
                if (AdFieldPath *path = column->GetFieldPath())
                    m_state->queryFields.insert(Folded(path->GetName()));
    AdFieldPathSetPtr own = entityDef->GetLocalFieldPaths(1, 0);
    for (int i = 0; i < own->GetLength(); ++i)
        if (AdFieldPath *path = own->GetItem(i))
            AddPathItem(TVI_ROOT, path, 1);
    return TRUE;
}

HTREEITEM CPQBDEntityTree::AddPathItem(HTREEITEM parent, AdFieldPath *path, int depth) {
    AdFieldDef *field = path->GetFieldDef();
    // Only a single reference leads on: a query joins through nothing else.
    const bool opens = field != nullptr && field->GetFieldType() == AD_FIELD_REFERENCE &&
                       depth <= kFieldTreeMaxReferenceSteps;
    m_state->entries.push_back({path, depth});
    const CString name = path->GetName();
    TVINSERTSTRUCT insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN | TVIF_STATE;
    CString text = LastStep(name);
    insert.item.pszText = text.GetBuffer();
    insert.item.lParam = static_cast<LPARAM>(m_state->entries.size());
    insert.item.cChildren = opens ? 1 : 0;
    insert.item.stateMask = TVIS_BOLD;
    insert.item.state = m_state->queryFields.count(Folded(name)) ? TVIS_BOLD : 0;
    HTREEITEM item = InsertItem(&insert);
    text.ReleaseBuffer();
    return item;
}

AdFieldPath *CPQBDEntityTree::CurrentSelection() {
    State::Entry *entry =
        GetSafeHwnd() != nullptr ? m_state->Of(*this, GetSelectedItem()) : nullptr;
    return entry != nullptr ? entry->path : nullptr;
}

UINT CPQBDEntityTree::OnGetDlgCode() {
    // Enter activates the selected field rather than pressing the dialog's default button.
    const MSG *asked = GetCurrentMessage();
    const MSG *key = asked != nullptr ? reinterpret_cast<const MSG *>(asked->lParam) : nullptr;
    if (key != nullptr && key->message == WM_KEYDOWN && key->wParam == VK_RETURN)
        return m_dlgCode | DLGC_WANTMESSAGE;
    return m_dlgCode;
}

void CPQBDEntityTree::OnItemExpanding(NMHDR *notify, LRESULT *result) {
    *result = 0;
    auto *tree = reinterpret_cast<NMTREEVIEW *>(notify);
    if (tree->action != TVE_EXPAND)
        return;
    HTREEITEM item = tree->itemNew.hItem;
    State::Entry *entry = m_state->Of(*this, item);
    if (entry == nullptr || entry->filled)
        return;
    entry->filled = true;
    // Copied out: adding entries below moves the vector.
    AdFieldPath *path = entry->path;
    const int depth = entry->depth;
    AdFieldPathSetPtr below = path->GetSubPaths(1);
    for (int i = 0; i < below->GetLength(); ++i)
        if (AdFieldPath *next = below->GetItem(i))
            AddPathItem(item, next, depth + 1);
    if (below->GetLength() == 0) {
        // The target lost its fields: nothing to open.
        TVITEM plain{};
        plain.mask = TVIF_CHILDREN;
        plain.hItem = item;
        SetItem(&plain);
        *result = 1;
    }
}

void CPQBDEntityTree::Activate() {
    AdFieldPath *path = CurrentSelection();
    if (path == nullptr || m_associated == nullptr || m_associated->GetSafeHwnd() == nullptr)
        return;
    const WPARAM chosen = reinterpret_cast<WPARAM>(path);
    if (m_associated->SendMessage(UM_FIELDTREE_CANADD, chosen, 0) != 0)
        m_associated->SendMessage(UM_FIELDTREE_ADD, chosen, 0);
}

void CPQBDEntityTree::OnDblClk(NMHDR *, LRESULT *result) {
    Activate();
    *result = 0;
}

void CPQBDEntityTree::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    if (key == VK_RETURN) {
        Activate();
        return;
    }
    CTreeCtrl::OnKeyDown(key, repeat, flags);
}
