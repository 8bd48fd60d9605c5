// The client's report window: its report document is the library's report document, and its view
// shows the title and the record count of the last run. The report template of the client makes
// these.
#pragma once

#include "CReportDoc.h"
#include "DeskClientDocuments.h"

#include <afxwin.h>

class CDeskClientReportDoc : public CReportDoc {
    DECLARE_DYNCREATE(CDeskClientReportDoc)
};

// Records like the client's other views (update hints, the revert command).
class CDeskClientReportView : public CDeskClientView {
    DECLARE_DYNCREATE(CDeskClientReportView)
public:
    CDeskClientReportDoc *GetDocument() const {
        return static_cast<CDeskClientReportDoc *>(m_pDocument);
    }

protected:
    void OnDraw(CDC *pDC) override;
};
