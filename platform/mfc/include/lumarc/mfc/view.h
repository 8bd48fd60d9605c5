// CView and CScrollView: windows that show a document. A view joins its document in WM_CREATE
// (from the creation context) and leaves it at WM_NCDESTROY, so its WM_DESTROY handlers still
// see the document and the document's auto-delete happens inside DestroyWindow; the view object
// deletes itself once the dispatch that destroyed it has returned. Printing goes to the
// recording printer (lumarc/mfc/drawing.h): OnFilePrint asks the UiDriver's print dialog unless
// printing directly, OnFilePrintPreview renders every page into a preview job.
#pragma once

#include "lumarc/mfc/print_info.h"
#include "lumarc/mfc/window.h"

class CDocument;
class CDC;
class CFrameWnd;

class CView : public CWnd {
    DECLARE_DYNAMIC(CView)
public:
    ~CView() override;

    CDocument *GetDocument() const { return m_pDocument; }
    // The view's own map, then its document (and the document's template).
    BOOL OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) override;
    // Called once after the frame was made visible by the template (WM_INITIALUPDATE); the
    // default updates the view.
    virtual void OnInitialUpdate();
    // Before drawing or printing a page; for printing the default prints one page unless the
    // maximum page is known.
    virtual void OnPrepareDC(CDC *pDC, CPrintInfo *pInfo = nullptr);
    // Makes the printer context: through the UiDriver's print dialog, or without it when
    // printing directly or previewing. FALSE when cancelled.
    BOOL DoPreparePrinting(CPrintInfo *pInfo);
    // The printing commands views map (ID_FILE_PRINT, ID_FILE_PRINT_DIRECT, the preview).
    afx_msg void OnFilePrint();
    afx_msg void OnFilePrintPreview();

protected:
    CView();

    virtual void OnActivateView(BOOL bActivate, CView *pActivateView, CView *pDeactiveView);
    virtual void OnActivateFrame(UINT nState, CFrameWnd *pFrameWnd);
    // The default repaints the view.
    virtual void OnUpdate(CView *pSender, LPARAM lHint, CObject *pHint);
    virtual void OnDraw(CDC *pDC) = 0;
    virtual BOOL OnPreparePrinting(CPrintInfo *pInfo);
    virtual void OnBeginPrinting(CDC *pDC, CPrintInfo *pInfo);
    virtual void OnEndPrinting(CDC *pDC, CPrintInfo *pInfo);
    // The default draws the page with OnDraw.
    virtual void OnPrint(CDC *pDC, CPrintInfo *pInfo);

    BOOL PreCreateWindow(CREATESTRUCT &cs) override;
    void PostNcDestroy() override;

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnNcDestroy();
    afx_msg void OnPaint();
    afx_msg int OnMouseActivate(CWnd *pDesktopWnd, UINT nHitTest, UINT message);

    CDocument *m_pDocument;

    DECLARE_MESSAGE_MAP()

private:
    void RunPrintJob(CPrintInfo &info);

    friend class CDocument;
    friend class CFrameWnd;
    friend class CMDIChildWnd;
};

class CScrollView : public CView {
    DECLARE_DYNAMIC(CScrollView)
public:
    static const SIZE sizeDefault;

    // Sizes in logical units of the mapping mode; a page or line of sizeDefault is a tenth of
    // the total (a line: a tenth of the page).
    void SetScrollSizes(int nMapMode, SIZE sizeTotal, const SIZE &sizePage = sizeDefault,
                        const SIZE &sizeLine = sizeDefault);
    CSize GetTotalSize() const { return m_totalLog; }
    CPoint GetScrollPosition() const;
    CPoint GetDeviceScrollPosition() const;
    void GetDeviceScrollSizes(int &nMapMode, SIZE &sizeTotal, SIZE &sizePage, SIZE &sizeLine) const;
    void ScrollToPosition(POINT pt);
    void OnPrepareDC(CDC *pDC, CPrintInfo *pInfo = nullptr) override;

protected:
    CScrollView();

    // Shows the scroll bars the total size needs and keeps the position inside the range.
    void UpdateBars();
    virtual BOOL OnScrollBy(CSize sizeScroll, BOOL bDoScroll = TRUE);

    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar *pScrollBar);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar *pScrollBar);

    int m_nMapMode;
    CSize m_totalLog;
    CSize m_totalDev;
    CSize m_pageDev;
    CSize m_lineDev;

    DECLARE_MESSAGE_MAP()

private:
    int ScrollDelta(int bar, UINT nSBCode, UINT nPos) const;
};
