// CPEditListBox: a list box whose entries a person edits in place. Which edits are allowed is
// given at construction (kAllowAdd: new entries, added at the end or inserted before the
// selected one; kAllowDelete: the selected entry deleted with the Delete key), how an entry is
// opened for editing by the edit mode (kEditOnDoubleClick: a double click on it; F2 always
// opens the selected entry). A new entry starts with an empty in-place edit: Enter (or the edit
// losing the focus) keeps the text, Escape or an empty text drops it.
//
// Gestures: Insert inserts before the selected entry (adds at the end when none is selected);
// Down on the last entry, or a double click below it, adds at the end; Delete deletes the
// selected entry; F2 or a double click on an entry edits it.
//
// Derived classes hear of each edit a person makes: Pre* before the list box changes (FALSE
// refuses the edit) and Post* after it changed, with the entry's index. AddString, InsertString
// and DeleteString are the plain list-box calls and notify nobody: a dialog fills the box with
// them without hearing its own entries back.
#pragma once

#include <afxwin.h>

class CPEditListBox : public CListBox {
    DECLARE_DYNAMIC(CPEditListBox)
public:
    // What a person may do besides changing an entry's text.
    enum Features { kAllowAdd = 1, kAllowDelete = 2 };
    // How an entry is opened for editing (besides F2).
    enum EditMode { kEditOnDoubleClick = 4 };
    // The child id of the in-place edit while it is open.
    static constexpr UINT kInPlaceEditId = 0x7F10;

    explicit CPEditListBox(int features = kAllowAdd | kAllowDelete);
    ~CPEditListBox() override;

    void SetEditMode(int mode) { m_editMode = mode; }
    int GetEditMode() const { return m_editMode; }
    int GetFeatures() const { return m_features; }

    // The in-place edit while an entry is being edited (null otherwise).
    CEdit *GetInPlaceEdit() const;
    // Keeps (accept) or drops the text of the open in-place edit; FALSE when none is open or the
    // edit was refused.
    BOOL EndEdit(BOOL accept);

    BOOL PreTranslateMessage(MSG *pMsg) override;

protected:
    // Before a new entry is added or inserted (the text it will have); FALSE refuses it.
    virtual BOOL PreAdd(CString &text);
    // After entry `index` was added at the end.
    virtual void PostAdd(int index);
    // After entry `index` was inserted before the entry that had that index.
    virtual void PostInsert(int index);
    // Before entry `index` is deleted; FALSE keeps it.
    virtual BOOL PreDelete(int index);
    // After entry `index` was deleted.
    virtual void PostDelete(int index);
    // Before entry `index` gets the text `text`; FALSE keeps the old text.
    virtual BOOL PreModify(int index, CString &text);
    // After entry `index` got its new text.
    virtual void PostModify(int index);

    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    class InPlaceEdit;
    friend class InPlaceEdit;

    // Opens the in-place edit over entry `index`: the entry to change, or for a new entry the
    // place it will take (the count of entries: at the end).
    BOOL BeginEdit(int index, bool newEntry);
    BOOL DeleteSelected();

    int m_features;
    int m_editMode = 0;
    InPlaceEdit *m_edit = nullptr;
    int m_editIndex = -1;
    bool m_editIsNew = false;
    bool m_ending = false;
};
