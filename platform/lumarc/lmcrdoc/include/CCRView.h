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
    // Draws the report's first lines, as many as the window holds.
    void OnDraw(CDC *dc) override;
    BOOL OnPreparePrinting(CPrintInfo *info) override;
    // The page count follows from the printer's page height and font.
    void OnBeginPrinting(CDC *dc, CPrintInfo *info) override;
    void OnPrint(CDC *dc, CPrintInfo *info) override;
    afx_msg LRESULT OnUpdateTitle(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    CCRDoc *m_engine = nullptr;
    // Lines on one printed page, set when printing begins.
    int m_linesPerPage = 1;
};
