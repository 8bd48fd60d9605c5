// The client's report window: its report document is the library's report document, and its view
// is the report engine's view (it draws and prints the report's pages). The report template of the
// client makes these.
#pragma once

#include "CReportDoc.h"
#include "DeskClientDocuments.h"

#include <CCRView.h>
#include <afxwin.h>

#include <vector>

class CDeskClientReportDoc : public CReportDoc {
    DECLARE_DYNCREATE(CDeskClientReportDoc)
};

// The engine's view over the document's engine document; it records the document's update hints
// as the client's other views do.
class CDeskClientReportView : public CCRView {
    DECLARE_DYNCREATE(CDeskClientReportView)
public:
    CDeskClientReportDoc *GetDocument() const {
        return static_cast<CDeskClientReportDoc *>(m_pDocument);
    }

    // The hints of the document's updates, in order.
    std::vector<LPARAM> m_hints;

protected:
    void OnInitialUpdate() override;
    void OnUpdate(CView *pSender, LPARAM lHint, CObject *pHint) override;
    // The record form's "Revert/Skip All" is recorded by the main window.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};
