// CPQueryList: the library's list of open workspace items (grid queries, charts, reports and
// report formats), whether they sit in the tree or were made for a query or report that has no
// tree entry. It finds an open item by its query definition, report, path or item id, gives new
// items names no open item has, and asks the person to save modified items before the host
// closes. Items add themselves when made and leave when destroyed; only when the list itself goes
// does it destroy the items still in it.
#pragma once

#include "DeskpanesApi.h"

#include <AdQueryDef.h>
#include <afxcoll.h>
#include <afxwin.h>

class CCReport;
class CPTreeLeaf;
class CPTreeQuery;
class CPTreeReport;

class DESKPANES_API CPQueryList : public CPtrList {
public:
    // The owner is the save dialog's parent; none given: the application's main window now.
    explicit CPQueryList(CWnd *owner = nullptr);
    // Destroys every item still in the list, in list order.
    ~CPQueryList() override;

    // Appends the item when it is a CPTreeLeaf; anything else is ignored.
    void AddLeaf(CPTreeLeaf *item);
    // Removes the first entry holding the item, if any.
    void RemoveLeaf(CPTreeLeaf *item);

    // The first query item holding this very definition (not an equal copy); null when none.
    CPTreeQuery *FindQuery(AdQueryDefPtr query);
    // The first report item whose report has the same query id and report-format id.
    CPTreeReport *FindReport(CCReport *report);
    // The first item whose full path is exactly `path` (with case).
    CPTreeLeaf *FindName(const CString &path);
    // The first item of that workspace item id.
    CPTreeLeaf *FindLeaf(long id);

    // `base` followed by a blank and the first number from 1 up that no open item's name has.
    CString MakeUniqueName(const wchar_t *base);

    // 0 when the main window says an editing record form may close without asking, else 1 when
    // any item is modified.
    int AnyModified();
    // Asks the person to save the modified items (the save dialog); 0 when they cancel, else 1,
    // every item then counting as not modified.
    int QuerySaveAll();
    // Saves the items in list order; stops at the first one that refuses.
    void SaveAll();

    CWnd *GetOwner() const { return m_owner; }

private:
    CWnd *m_owner;
};
