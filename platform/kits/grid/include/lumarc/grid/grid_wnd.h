// The grid as a window: CGXGridWnd (a child window or a "GXWND" dialog control subclassed
// with SubclassDlgItem), and CGXGridView (a document view that is a grid). Both hand the
// messages their maps leave to the grid engine (CGXGridCore::OnGridWndMsg) in DefWindowProc,
// so a derived class's handlers run first and reach the kit by calling the base handler.
#pragma once

#include "lumarc/grid/grid_core.h"

class CGXGridWnd : public CWnd, public CGXGridCore {
    DECLARE_DYNCREATE(CGXGridWnd)
public:
    // Registers the "GXWND" class when it is not registered.
    CGXGridWnd();
    ~CGXGridWnd() override;

    // The global window class "GXWND" that dialog templates name; TRUE when it is registered
    // after the call.
    static BOOL RegisterClass();
    // Dialogs unregister it when they are destroyed; the next grid registers it again.
    static BOOL UnregisterClass();
    static BOOL IsClassRegistered();

    BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID);
    // Sets the grid up after the window exists (created or subclassed).
    virtual void Initialize();
    BOOL PreTranslateMessage(MSG *pMsg) override;

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PreSubclassWindow() override;

    DECLARE_MESSAGE_MAP()
};

// The kit's view base.
class CGXView : public CView {
    DECLARE_DYNAMIC(CGXView)
protected:
    CGXView() = default;
    void OnDraw(CDC *pDC) override;
};

class CGXGridView : public CGXView, public CGXGridCore {
    DECLARE_DYNCREATE(CGXGridView)
public:
    CGXGridView();
    ~CGXGridView() override;
    void OnInitialUpdate() override;

protected:
    void OnDraw(CDC *pDC) override;
    // Printing prints every row, page by page (CGXGridCore::OnGridBeginPrinting).
    BOOL OnPreparePrinting(CPrintInfo *pInfo) override;
    void OnBeginPrinting(CDC *pDC, CPrintInfo *pInfo) override;
    void OnPrint(CDC *pDC, CPrintInfo *pInfo) override;
    void OnEndPrinting(CDC *pDC, CPrintInfo *pInfo) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    // Edit > Find and Find Next reach the grid's search (the map's handlers must be the
    // window's own members).
    void OnFindCommand() { OnEditFind(); }
    void OnFindNextCommand() { OnEditFindNext(); }

    DECLARE_MESSAGE_MAP()
};
