// CScrollView: a view larger than its window, scrolled with the window's scroll bars.
#include "lumarc/mfc/view.h"

#include "lumarc/mfc/dc.h"

#include <algorithm>

// Scrolls a view by shifting the drawing origin against positions held in the window's own scroll
// bars. SetScrollSizes turns logical sizes into pixels, and UpdateBars hands them to the bars,
// with the client size as the page. No member caches the position: each scroll reads it from the
// bars, and ScrollDelta turns a bar message into an offset that OnScrollBy applies before
// invalidating. The repaint then goes through OnPrepareDC, which moves the viewport origin by the
// negated position.
IMPLEMENT_DYNAMIC(CScrollView, CView)

BEGIN_MESSAGE_MAP(CScrollView, CView)
ON_WM_SIZE()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
END_MESSAGE_MAP()

const SIZE CScrollView::sizeDefault = {0, 0};

namespace {

// Maps both the origin and the extent and keeps the absolute distance, because modes such as
// MM_LOMETRIC have y pointing up and would give a negative height.
CSize ToDevice(int mapMode, SIZE size) {
    HDC screen = ::GetDC(nullptr);
    ::SetMapMode(screen, mapMode);
    POINT points[2] = {{0, 0}, {size.cx, size.cy}};
    ::LPtoDP(screen, points, 2);
    ::ReleaseDC(nullptr, screen);
    return CSize(std::abs(points[1].x - points[0].x), std::abs(points[1].y - points[0].y));
}

} // namespace

// Zero is not a GDI mapping mode (MM_TEXT is 1), so it marks sizes not yet set: UpdateBars then
// does nothing and drawing falls back to MM_TEXT.
CScrollView::CScrollView() : m_nMapMode(0) {}

void CScrollView::SetScrollSizes(int nMapMode, SIZE sizeTotal, const SIZE &sizePage,
                                 const SIZE &sizeLine) {
    m_nMapMode = nMapMode;
    m_totalLog = sizeTotal;
    m_totalDev = ToDevice(nMapMode, sizeTotal);
    m_pageDev = ToDevice(nMapMode, sizePage);
    m_lineDev = ToDevice(nMapMode, sizeLine);
    // A zero page becomes a tenth of the total and a zero line a tenth of the page: 1000 pixels
    // give 100 and 10. The page has to be settled first, since the line derives from it.
    if (m_pageDev.cx == 0)
        m_pageDev.cx = m_totalDev.cx / 10;
    if (m_pageDev.cy == 0)
        m_pageDev.cy = m_totalDev.cy / 10;
    if (m_lineDev.cx == 0)
        m_lineDev.cx = m_pageDev.cx / 10;
    if (m_lineDev.cy == 0)
        m_lineDev.cy = m_pageDev.cy / 10;
    // The sizes may be set before the window exists; OnSize then brings the bars up to date.
    if (m_hWnd != nullptr) {
        UpdateBars();
        Invalidate(TRUE);
    }
}

CPoint CScrollView::GetDeviceScrollPosition() const {
    return CPoint(GetScrollPos(SB_HORZ), GetScrollPos(SB_VERT));
}

CPoint CScrollView::GetScrollPosition() const {
    CPoint position = GetDeviceScrollPosition();
    if (m_nMapMode != MM_TEXT && m_nMapMode != 0) {
        HDC screen = ::GetDC(nullptr);
        ::SetMapMode(screen, m_nMapMode);
        ::DPtoLP(screen, &position, 1);
        ::ReleaseDC(nullptr, screen);
    }
    return position;
}

void CScrollView::GetDeviceScrollSizes(int &nMapMode, SIZE &sizeTotal, SIZE &sizePage,
                                       SIZE &sizeLine) const {
    nMapMode = m_nMapMode;
    sizeTotal = m_totalDev;
    sizePage = m_pageDev;
    sizeLine = m_lineDev;
}

void CScrollView::ScrollToPosition(POINT pt) {
    CPoint device = pt;
    if (m_nMapMode != MM_TEXT && m_nMapMode != 0) {
        HDC screen = ::GetDC(nullptr);
        ::SetMapMode(screen, m_nMapMode);
        ::LPtoDP(screen, &device, 1);
        ::ReleaseDC(nullptr, screen);
    }
    CPoint current = GetDeviceScrollPosition();
    // OnScrollBy takes an offset, so the current position is subtracted: from 40, a target of 100
    // gives 60. The absolute y suits modes whose logical y runs upwards.
    OnScrollBy(CSize(device.x - current.x, std::abs(device.y) - current.y), TRUE);
}

void CScrollView::OnPrepareDC(CDC *pDC, CPrintInfo *pInfo) {
    pDC->SetMapMode(m_nMapMode == 0 ? MM_TEXT : m_nMapMode);
    CPoint origin(0, 0);
    if (!pDC->IsPrinting())
        origin = -GetDeviceScrollPosition();
    // The viewport origin is in device units, so the position needs no conversion. Scrolled down
    // by 100, the origin is -100 and the content at 100 appears at the top.
    pDC->SetViewportOrg(origin);
    CView::OnPrepareDC(pDC, pInfo);
}

void CScrollView::UpdateBars() {
    if (m_nMapMode == 0)
        return;
    // Each bar narrows the client area, which may call for the other: settle both twice.
    for (int pass = 0; pass < 2; ++pass) {
        CRect client;
        GetClientRect(&client);
        // The range is inclusive, hence the total less one. With a total of 1000 and a client of
        // 300, the last reachable position is 999 - 300 + 1 = 700. SIF_POS is left out, so the
        // zero position is ignored.
        SCROLLINFO horizontal{sizeof(SCROLLINFO),
                              SIF_RANGE | SIF_PAGE,
                              0,
                              std::max<int>(m_totalDev.cx - 1, 0),
                              static_cast<UINT>(client.Width()),
                              0,
                              0};
        ::SetScrollInfo(m_hWnd, SB_HORZ, &horizontal, TRUE);
        GetClientRect(&client);
        SCROLLINFO vertical{sizeof(SCROLLINFO),
                            SIF_RANGE | SIF_PAGE,
                            0,
                            std::max<int>(m_totalDev.cy - 1, 0),
                            static_cast<UINT>(client.Height()),
                            0,
                            0};
        ::SetScrollInfo(m_hWnd, SB_VERT, &vertical, TRUE);
    }
}

BOOL CScrollView::OnScrollBy(CSize sizeScroll, BOOL bDoScroll) {
    CPoint before = GetDeviceScrollPosition();
    if (!bDoScroll)
        return sizeScroll.cx != 0 || sizeScroll.cy != 0;
    SetScrollPos(SB_HORZ, before.x + sizeScroll.cx);
    SetScrollPos(SB_VERT, before.y + sizeScroll.cy);
    // SetScrollPos limits the position to the range, so it is read back to learn whether anything
    // moved; at an end nothing is repainted.
    CPoint after = GetDeviceScrollPosition();
    if (after == before)
        return FALSE;
    Invalidate(TRUE);
    return TRUE;
}

int CScrollView::ScrollDelta(int bar, UINT nSBCode, UINT nPos) const {
    int position = GetScrollPos(bar);
    int line = bar == SB_HORZ ? m_lineDev.cx : m_lineDev.cy;
    int page = bar == SB_HORZ ? m_pageDev.cx : m_pageDev.cy;
    int total = bar == SB_HORZ ? m_totalDev.cx : m_totalDev.cy;
    switch (nSBCode) {
    case SB_LINEUP:
        return -line;
    case SB_LINEDOWN:
        return line;
    case SB_PAGEUP:
        return -page;
    case SB_PAGEDOWN:
        return page;
    case SB_TOP:
        return -position;
    case SB_BOTTOM:
        // This aims past the last reachable position and relies on the bar to limit it.
        return total - position;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        return static_cast<int>(nPos) - position;
    default:
        return 0;
    }
}

void CScrollView::OnSize(UINT nType, int cx, int cy) {
    CView::OnSize(nType, cx, cy);
    UpdateBars();
}

void CScrollView::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar *) {
    OnScrollBy(CSize(ScrollDelta(SB_HORZ, nSBCode, nPos), 0), TRUE);
}

void CScrollView::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar *) {
    OnScrollBy(CSize(0, ScrollDelta(SB_VERT, nSBCode, nPos)), TRUE);
}
