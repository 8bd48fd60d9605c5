// The list of chosen fields (see CPFieldListCtrl.h). A row's text is its field path's name, the
// key the owner operations take; the list itself keeps nothing else.
#include "CPFieldListCtrl.h"

#include <AdFieldDef.h>

BEGIN_MESSAGE_MAP(CPFieldListCtrl, CListCtrl)
ON_NOTIFY_REFLECT(NM_DBLCLK, OnDblClk)
END_MESSAGE_MAP()

CPFieldListCtrl::CPFieldListCtrl() = default;
CPFieldListCtrl::~CPFieldListCtrl() = default;

BOOL CPFieldListCtrl::Initialize() {
    if (GetSafeHwnd() == nullptr)
        return FALSE;
    SetExtendedStyle(GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    return TRUE;
}

int CPFieldListCtrl::AddFieldItem(AdFieldPath *path, int width, const wchar_t *heading,
                                  int notify) {
    if (path == nullptr || GetSafeHwnd() == nullptr)
        return -1;
    const CString name = path->GetName();
    if (notify) {
        if (FieldExists(name))
            return -1;
        AdFieldDef *field = path->GetFieldDef();
        if (field == nullptr ||
            !AddField(name, field->GetFieldType(), width, heading != nullptr ? heading : L""))
            return -1;
    }
    return InsertItem(GetItemCount(), name);
}

int CPFieldListCtrl::RemoveSelected() {
    if (GetSafeHwnd() == nullptr)
        return 0;
    int removed = 0;
    // From the bottom up, so the positions still to visit do not move.
    for (int row = GetItemCount() - 1; row >= 0; --row) {
        if (!(GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED))
            continue;
        if (!RemoveField(GetItemText(row, 0)))
            continue; // the owner kept the field: so does the list
        DeleteItem(row);
        ++removed;
    }
    return removed;
}

int CPFieldListCtrl::FieldExists(const wchar_t *) { return 0; }
int CPFieldListCtrl::AddField(const wchar_t *, AdFieldType_t, int, const wchar_t *) { return 0; }
int CPFieldListCtrl::RemoveField(const wchar_t *) { return 0; }

void CPFieldListCtrl::OnDblClk(NMHDR *, LRESULT *result) {
    RemoveSelected();
    *result = 0;
}
