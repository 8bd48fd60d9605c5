// CPQBDEntityTree: the field tree of a record type - its fields, and under a reference field the
// fields of the record type it refers to (read when the person expands it) - from which a person
// picks a field path. Activating a field (double click, Enter) asks the associated window with
// message UM_FIELDTREE_CANADD (1134) and, when it answers non-zero, sends UM_FIELDTREE_ADD (1133)
// with the field path as wParam.
#pragma once

#include <AdQueryDef.h>
#include <AdSession.h>
#include <afxcmn.h>

#include <memory>
#include <vector>

class AdEntityDef;
class AdFieldPath;

inline constexpr UINT UM_FIELDTREE_ADD = WM_USER + 109;    // 1133
inline constexpr UINT UM_FIELDTREE_CANADD = WM_USER + 110; // 1134
// How many reference steps below the record type's own fields the tree opens (lmctrl addition):
// a record type that refers to itself would otherwise expand for ever.
inline constexpr int kFieldTreeMaxReferenceSteps = 5;

class CPQBDEntityTree : public CTreeCtrl {
public:
    // `query` may be null (no query's fields are marked).
    CPQBDEntityTree(AdSessionPtr session, AdQueryDefPtr query);
    ~CPQBDEntityTree() override;

    // What WM_GETDLGCODE answers (the report-format dialog asks for arrows and characters, 129).
    void SetDlgCode(UINT code) { m_dlgCode = code; }
    // The window told when a field is activated.
    void AssociateWnd(CWnd *window) { m_associated = window; }
    // Fills the tree with the record type's fields (reference fields expandable).
    BOOL Initialize(AdEntityDef *entityDef);
    // The selected field's path (owned by the tree, valid while it lives), null when no field is
    // selected.
    AdFieldPath *CurrentSelection();

protected:
    afx_msg UINT OnGetDlgCode();
    afx_msg void OnItemExpanding(NMHDR *notify, LRESULT *result);
    afx_msg void OnDblClk(NMHDR *notify, LRESULT *result);
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    DECLARE_MESSAGE_MAP()

private:
    struct State;
    // lmctrl's own steps: one item of a path (expandable when it leads on), and telling the
    // associated window of the selected field.
    HTREEITEM AddPathItem(HTREEITEM parent, AdFieldPath *path, int depth);
    void Activate();
    std::unique_ptr<State> m_state;
    UINT m_dlgCode = 0;
    CWnd *m_associated = nullptr;
};
