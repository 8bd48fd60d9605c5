// CPFieldListCtrl: the list of fields a person has chosen (a report format's fields). Rows are
// field paths by name; adding and removing go through three owner operations that a subclass
// answers (the base answers 0 to each). A double click removes the selected rows.
#pragma once

#include <AdTypes.h>
#include <afxcmn.h>

class AdFieldPath;

class CPFieldListCtrl : public CListCtrl {
public:
    CPFieldListCtrl();
    ~CPFieldListCtrl() override;

    // Prepares the bound list (after the caller added its column).
    virtual BOOL Initialize();
    // Appends a row for `path` (its name as the field's name). With `notify` 1 the owner is asked
    // first: a field it has already adds no row, and the owner's AddField must agree. Answers the
    // row's index, -1 when nothing was added.
    int AddFieldItem(AdFieldPath *path, int width, const wchar_t *heading, int notify);
    // Removes the selected rows, each after the owner's RemoveField agreed. Answers the rows gone.
    int RemoveSelected();

    // The owner operations.
    virtual int FieldExists(const wchar_t *name);
    virtual int AddField(const wchar_t *name, AdFieldType_t type, int width, const wchar_t *text);
    virtual int RemoveField(const wchar_t *name);

protected:
    afx_msg void OnDblClk(NMHDR *notify, LRESULT *result);
    DECLARE_MESSAGE_MAP()
};
