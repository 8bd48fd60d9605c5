// Running a report into a report document, and how the failures of a run are shown: in the
// person's message boxes, or - for a report run at start-up, which has an owner window - in a
// warning box owned by that window that names the report.
#pragma once

#include "DeskpanesApi.h"

#include <afxwin.h>

class CCReport;
class CPTreeReport;

namespace deskpanes {

// Opens the item's report document through the host's report template, gives it a copy of the
// report's format and the report's query (after the person answered its prompted filters), runs
// it and tells the item's host the record count. TRUE when the report ran; on failure no
// half-shown document stays open.
DESKPANES_API BOOL RunReportItem(CCReport *report, CPTreeReport *item, HWND owner);

// Shows the failures of one report run (see above); `path` is the item's full path.
class ReportRunErrors {
public:
    ReportRunErrors(HWND owner, const CString &path) : m_owner(owner), m_path(path) {}

    // An exception (freed here).
    void Show(CException *failure) const;
    // A ready text.
    void Show(const CString &text) const;
    // A string-table message.
    void Show(UINT id) const;

private:
    void OwnedBox(const CString &message) const;

    HWND m_owner;
    CString m_path;
};

} // namespace deskpanes
