// CCRView: the window of a report run - draws the engine document's pages, prints them one page
// per printer page, and passes the items' title update (1036) to its document as a command.
#pragma once

#include <afxwin.h>

class CCRDoc;

class CCRView : public CView {
    DECLARE_DYNCREATE(CCRView)

public:
    CCRView();
    ~CCRView() override;

    // The engine document whose run the view shows (the report document sets it).
    void SetEngineDocument(CCRDoc *engine) { m_engine = engine; }
    CCRDoc *GetEngineDocument() const { return m_engine; }

protected:
    void OnDraw(CDC *dc) override;
    BOOL OnPreparePrinting(CPrintInfo *info) override;
    void OnPrint(CDC *dc, CPrintInfo *info) override;
    afx_msg LRESULT OnUpdateTitle(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    CCRDoc *m_engine = nullptr;
};
