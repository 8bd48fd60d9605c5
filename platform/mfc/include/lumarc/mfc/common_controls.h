// The smaller common controls' wrappers: CSpinButtonCtrl (up-down with an optional buddy edit),
// CAnimateCtrl (a clip's open and playing state; headless there are no frames) and
// CToolTipCtrl (the tools registered for a window; headless nothing pops up, so the tools and
// the relayed messages are kept for hosts and tests to read).
#pragma once

#include "commctrl.h"
#include "lumarc/mfc/window.h"

#include <vector>

class CSpinButtonCtrl : public CWnd {
    DECLARE_DYNAMIC(CSpinButtonCtrl)
public:
    virtual BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID);
    using CWnd::Create;

    void SetRange(short nLower, short nUpper);
    void SetRange32(int nLower, int nUpper);
    void GetRange(int &lower, int &upper) const;
    DWORD GetRange() const;
    // The previous position; clamped into the range; written into a UDS_SETBUDDYINT buddy.
    int SetPos(int nPos);
    int SetPos32(int nPos);
    // Read back from a UDS_SETBUDDYINT buddy's text; the high word is nonzero when that text is
    // not a number.
    int GetPos() const;
    int GetPos32(LPBOOL lpbError = nullptr) const;
    CWnd *SetBuddy(CWnd *pWndBuddy);
    CWnd *GetBuddy() const;
};

class CAnimateCtrl : public CWnd {
    DECLARE_DYNAMIC(CAnimateCtrl)
public:
    virtual BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID);
    using CWnd::Create;

    BOOL Open(UINT nID);
    BOOL Open(LPCTSTR lpszFileName);
    // nRep -1 repeats for ever, 0 plays nothing.
    BOOL Play(UINT nFrom, UINT nTo, UINT nRep);
    BOOL Stop();
    BOOL Close();
    BOOL IsPlaying() const;
};

class CToolTipCtrl : public CWnd {
    DECLARE_DYNAMIC(CToolTipCtrl)
public:
    struct Tool {
        HWND window = nullptr;
        UINT_PTR id = 0;
        CString text;
        RECT rect{0, 0, 0, 0};
    };

    virtual BOOL Create(CWnd *pParentWnd, DWORD dwStyle = 0);
    using CWnd::Create;

    // The text is a string resource (loaded through the resource chain) or given.
    BOOL AddTool(CWnd *pWnd, UINT nIDText, LPCRECT lpRectTool = nullptr, UINT_PTR nIDTool = 0);
    BOOL AddTool(CWnd *pWnd, LPCTSTR lpszText, LPCRECT lpRectTool = nullptr, UINT_PTR nIDTool = 0);
    void DelTool(CWnd *pWnd, UINT_PTR nIDTool = 0);
    void UpdateTipText(LPCTSTR lpszText, CWnd *pWnd, UINT_PTR nIDTool = 0);
    void GetText(CString &str, CWnd *pWnd, UINT_PTR nIDTool = 0) const;
    int GetToolCount() const { return static_cast<int>(m_tools.size()); }
    void Activate(BOOL bActivate) { m_bActive = bActivate; }
    BOOL IsActive() const { return m_bActive; }
    // Mouse messages a window passes on; kept (message numbers) while the tooltip is active.
    void RelayEvent(LPMSG lpMsg);

    const std::vector<Tool> &Tools() const { return m_tools; }
    const std::vector<UINT> &RelayedMessages() const { return m_relayed; }

private:
    Tool *Find(CWnd *pWnd, UINT_PTR nIDTool);

    std::vector<Tool> m_tools;
    std::vector<UINT> m_relayed;
    BOOL m_bActive = TRUE;
};
