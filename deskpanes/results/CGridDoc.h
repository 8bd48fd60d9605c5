// CGridDoc: the document of a grid query, whose result the grid view shows. It chooses the
// frame's tab after each execution, lets the record form step through the grid's rows, tells its
// item when it closes, and installs the "Grid" settings once per process. The chart document and
// the record-form document derive from it.
#pragma once

#include "CQueryDoc.h"

class DESKPANES_API CGridDoc : public CQueryDoc {
    DECLARE_DYNCREATE(CGridDoc)

public:
    // Tells the item that its title bar changes (UM_UPDATETITLEBAR) before the base lets the
    // item go.
    ~CGridDoc() override;

    void Serialize(CArchive &ar) override;
    BOOL OnNewDocument() override { return FALSE; }
    // Posts the tab for the frame: 0 results, 1 a built query's definition, 2 the field list, 3
    // declared SQL.
    void SetFrameTab(int tab) override;

    // Showing a record is the record-form document's; a plain grid document shows none.
    virtual BOOL DisplayForm(const CString &recordId);
    virtual BOOL DisplayReadOnlyForm(const CString &recordId);

    // The record form's navigation through the rows of the document's grid view (0 or nothing
    // without one).
    BOOL IsLastShown();
    BOOL IsFirstShown();
    void ShowFirst();
    void ShowLast();
    void ShowNext();
    void ShowPrev();

    // Writes the "Grid" settings a fresh installation needs, once per process, keeping values
    // that are already there.
    static void InstallRegistryValues();

protected:
    CGridDoc();
};
