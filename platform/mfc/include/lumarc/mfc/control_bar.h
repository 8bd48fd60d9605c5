// CControlBar: the base of docking bars. Headless there is no docking: a bar is a child window
// of its frame (the dock site) with the bar and docking styles kept as data, and the frame's
// layout is the host's.
#pragma once

#include "afxres.h"
#include "lumarc/mfc/window.h"

#define CBRS_ALIGN_LEFT 0x1000L
#define CBRS_ALIGN_TOP 0x2000L
#define CBRS_ALIGN_RIGHT 0x4000L
#define CBRS_ALIGN_BOTTOM 0x8000L
#define CBRS_ALIGN_ANY 0xF000L
#define CBRS_BORDER_LEFT 0x0100L
#define CBRS_BORDER_TOP 0x0200L
#define CBRS_BORDER_RIGHT 0x0400L
#define CBRS_BORDER_BOTTOM 0x0800L
#define CBRS_BORDER_ANY 0x0F00L
#define CBRS_TOOLTIPS 0x0010L
#define CBRS_FLYBY 0x0020L
#define CBRS_SIZE_DYNAMIC 0x0040L
#define CBRS_LEFT (CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT)
#define CBRS_TOP (CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM)
#define CBRS_RIGHT (CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT)
#define CBRS_BOTTOM (CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP)

class CFrameWnd;

class CControlBar : public CWnd {
    DECLARE_DYNAMIC(CControlBar)
public:
    CControlBar();

    DWORD GetBarStyle() const { return m_dwStyle; }
    void SetBarStyle(DWORD dwStyle) { m_dwStyle = dwStyle; }
    void EnableDocking(DWORD dwDockStyle) { m_dwDockStyle = dwDockStyle & CBRS_ALIGN_ANY; }
    // The frame that holds the bar (set when the bar is created).
    CFrameWnd *GetDockingFrame() const { return m_pDockSite; }
    // The frame's command-update pass over the bar's controls; a bar without controls to update
    // does nothing.
    virtual void OnUpdateCmdUI(CFrameWnd *pTarget, BOOL bDisableIfNoHndler);

    DWORD m_dwStyle;
    DWORD m_dwDockStyle;
    CFrameWnd *m_pDockSite;
    // Bars made with new delete themselves once their window is gone.
    BOOL m_bAutoDelete;

    // -1 (the window is not made) when the window's own creation fails; records the dock site.
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);

protected:
    void PostNcDestroy() override;

    DECLARE_MESSAGE_MAP()
};
