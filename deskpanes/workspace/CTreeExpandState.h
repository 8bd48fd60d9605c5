// CTreeExpandState: records which entries of a tree control are open and which one is selected
// as one text, and opens and selects the same entries again from such a text. The text is the
// labels of the open (or selected) entries joined by "\", each open entry's subtree closed by a
// tab-"p" marker, the selected entry followed by tab-"e" (it was open) or tab-"s" (it was not).
// The workspace tree keeps one such text per database in the settings.
#pragma once

#include "DeskpanesApi.h"

#include <afxcmn.h>
#include <afxcoll.h>

class DESKPANES_API CTreeExpandState {
public:
    explicit CTreeExpandState(CTreeCtrl *tree);

    // Depth 0, both stacks empty, no selected entry, an empty text.
    void Reset();
    void Push(HTREEITEM entry, WORD skip);
    // An empty stack gives no entry and the skip flag 1.
    void Pop(HTREEITEM &entry, WORD &skip);
    // The first child of `entry` labelled `label` (without case); an entry without children
    // gives itself; a null entry searches the top-level entries.
    HTREEITEM FindChildByLabel(HTREEITEM entry, const CString &label);
    // Appends a "\" unless the text is empty, then the token.
    void AppendToken(const CString &token);
    // The state of the whole tree, from `first` and its following siblings.
    CString GetExpandedState(HTREEITEM first);
    // Opens and selects what `text` names, from the parent of `first`; 1 when at least one label
    // was found.
    int RestoreExpandedState(HTREEITEM first, const CString &text);

private:
    void Record(HTREEITEM entry);

    CTreeCtrl *m_pTree;
    CPtrArray m_entries;
    CWordArray m_skips;
    int m_depth = 0;
    TVITEM m_item{};
    HTREEITEM m_hSelected = nullptr;
    CString m_text;
};
