// CPFormDoc: the record-form document - a grid document whose grid view has the record form
// beside it. The grid shows a row's record in the form through DisplayForm and
// DisplayReadOnlyForm. The form itself (loading a record, editing, its actions) is the record
// form's; until that lands, this document shows no record and answers 0, and the desktop host's
// test double stands in for it.
#pragma once

#include "CGridDoc.h"

class DESKPANES_API CPFormDoc : public CGridDoc {
    DECLARE_DYNCREATE(CPFormDoc)

public:
    CPFormDoc();
    ~CPFormDoc() override;

    using CGridDoc::DisplayForm;
    using CGridDoc::DisplayReadOnlyForm;
    // Shows the record for editing: non-zero once it is the form's record.
    virtual BOOL DisplayForm(CString recordId, const wchar_t *entityDefName, int reload);
    // Shows the record read-only.
    virtual BOOL DisplayReadOnlyForm(CString recordId, const wchar_t *entityDefName);
};
