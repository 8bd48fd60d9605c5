// CFrameWnd: the window around one or more views. Commands reach the frame's active view first
// (then the view's document and template), then the frame's own map, then the application
// object. On WM_INITMENUPOPUP the frame runs the update loop over the popup; on WM_CLOSE it asks
// the active document (CanCloseFrame) and closes the document with its last frame. Frames
// delete themselves once the dispatch that destroyed them has returned.
#pragma once

#include "afxres.h"
#include "lumarc/mfc/window.h"

class CDocument;
class CDocTemplate;
class CView;

// Frame styles (in the window style's low word).
#define FWS_ADDTOTITLE 0x00008000L
#define FWS_PREFIXTITLE 0x00004000L
#define FWS_SNAPTOBARS 0x00002000L

// The style of a view that CreateView makes.
#define AFX_WS_DEFAULT_VIEW (WS_CHILD | WS_VISIBLE)

// What a frame being created needs to make its views: passed as the frame's creation
// parameter and on to each view's.
struct CCreateContext {
    CRuntimeClass *m_pNewViewClass = nullptr;
    CDocument *m_pCurrentDoc = nullptr;
    CDocTemplate *m_pNewDocTemplate = nullptr;
    CView *m_pLastView = nullptr;
    CFrameWnd *m_pCurrentFrame = nullptr;
};

class CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)
public:
    // Position and size left to the window manager (CW_USEDEFAULT).
    static const CRect rectDefault;

    CFrameWnd();
    ~CFrameWnd() override;

    // The object deletes itself when creation fails.
    virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName,
                        DWORD dwStyle = WS_OVERLAPPEDWINDOW, const RECT &rect = rectDefault,
                        CWnd *pParentWnd = nullptr, LPCTSTR lpszMenuName = nullptr,
                        DWORD dwExStyle = 0, CCreateContext *pContext = nullptr);
    // Creates the frame with the title of string nIDResource (its first "\n" part) and
    // nIDResource as help context.
    virtual BOOL LoadFrame(UINT nIDResource,
                           DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd *pParentWnd = nullptr, CCreateContext *pContext = nullptr);

    virtual CView *GetActiveView() const { return m_pViewActive; }
    // Tells the old and the new view (OnActivateView) unless bNotify is FALSE.
    void SetActiveView(CView *pViewNew, BOOL bNotify = TRUE);
    virtual CDocument *GetActiveDocument();
    virtual CFrameWnd *GetActiveFrame();
    // -1: show normally when hidden.
    virtual void ActivateFrame(int nCmdShow = -1);
    // Makes the first pane the active view; when bMakeVisible, sends WM_INITIALUPDATE to the
    // views and activates the frame; then retitles it.
    void InitialUpdateFrame(CDocument *pDoc, BOOL bMakeVisible);
    virtual void OnUpdateFrameTitle(BOOL bAddToTitle);
    void UpdateFrameTitleForDocument(LPCTSTR lpszDocName);
    CString GetTitle() const { return m_strTitle; }
    void SetTitle(LPCTSTR lpszTitle) { m_strTitle = lpszTitle; }
    // Lays the pane AFX_IDW_PANE_FIRST over the client area.
    virtual void RecalcLayout(BOOL bNotify = TRUE);
    void SetMessageText(LPCTSTR lpszText);
    void SetMessageText(UINT nID);
    // The status text of a command: its string's part before "\n".
    virtual void GetMessageString(UINT nID, CString &rMessage) const;
    CWnd *CreateView(CCreateContext *pContext, UINT nID = AFX_IDW_PANE_FIRST);

    BOOL OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) override;

    BOOL m_bAutoMenuEnable;
    // This frame's number among the frames of its document, 0 when it is the only one.
    int m_nWindow;
    UINT m_nIDHelp;
    UINT m_nIDLastMessage;
    CString m_strTitle;
    HMENU m_hMenuDefault;

protected:
    // The default creates one view of the context's view class as the first pane.
    virtual BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext *pContext);
    int OnCreateHelper(LPCREATESTRUCT lpcs, CCreateContext *pContext);
    BOOL PreCreateWindow(CREATESTRUCT &cs) override;
    void PostNcDestroy() override;
    BOOL PreTranslateMessage(MSG *pMsg) override;

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnClose();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnSetFocus(CWnd *pOldWnd);
    afx_msg void OnActivate(UINT nState, CWnd *pWndOther, BOOL bMinimized);
    afx_msg void OnInitMenuPopup(CMenu *pPopupMenu, UINT nIndex, BOOL bSysMenu);
    afx_msg LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);

    CView *m_pViewActive;

    DECLARE_MESSAGE_MAP()
};
