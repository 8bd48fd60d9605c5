// The multiple-document frames: the main frame with its MDI client window, and the child frames
// inside it. The client keeps the active child; commands reach the active child (and its view)
// before the main frame.
#pragma once

#include "lumarc/mfc/frame.h"

class CMDIChildWnd;

class CMDIFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMDIFrameWnd)
public:
    CMDIFrameWnd();

    HWND m_hWndMDIClient;

    CMDIChildWnd *MDIGetActive(BOOL *pbMaximized = nullptr) const;
    void MDIActivate(CWnd *pWndActivate);
    void MDINext();
    virtual BOOL CreateClient(LPCREATESTRUCT lpCreateStruct, CMenu *pWindowMenu);

    BOOL OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) override;
    CFrameWnd *GetActiveFrame() override;
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;

protected:
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext *pContext) override;
    BOOL PreCreateWindow(CREATESTRUCT &cs) override;

    DECLARE_MESSAGE_MAP()
};

class CMDIChildWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMDIChildWnd)
public:
    CMDIChildWnd();

    // A child of the main frame's client (the application's main window when pParentWnd is
    // null); created hidden unless WS_VISIBLE, and then activated.
    virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName,
                        DWORD dwStyle = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                        const RECT &rect = rectDefault, CMDIFrameWnd *pParentWnd = nullptr,
                        CCreateContext *pContext = nullptr);
    BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                   CWnd *pParentWnd = nullptr, CCreateContext *pContext = nullptr) override;
    CMDIFrameWnd *GetMDIFrame() const;
    void MDIActivate();
    void MDIDestroy();
    // Through the client, which activates another child first; the object may be gone after.
    BOOL DestroyWindow() override;
    void ActivateFrame(int nCmdShow = -1) override;
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;

protected:
    afx_msg void OnMDIActivate(BOOL bActivate, CWnd *pActivateWnd, CWnd *pDeactivateWnd);
    afx_msg int OnMouseActivate(CWnd *pDesktopWnd, UINT nHitTest, UINT message);

    DECLARE_MESSAGE_MAP()
};
