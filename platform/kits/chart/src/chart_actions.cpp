// Person actions on a chart window (lumarc/kits/chart_actions.h).
#include "lumarc/kits/chart_actions.h"

BOOL DoubleClickChartPoint(CChart2D *chart, int set, int point) {
    if (chart == nullptr || !::IsWindow(chart->m_hWnd))
        return FALSE;
    CRect client;
    chart->GetClientRect(&client);
    int x = 0, y = 0;
    if (!lumarc::kits::chart::FindPoint(chart->Spec(), client.Width(), client.Height(), set, point,
                                        x, y))
        return FALSE;
    const HWND window = chart->m_hWnd;
    const LPARAM at = MAKELPARAM(x, y);
    ::SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::SendMessageW(window, WM_LBUTTONUP, 0, at);
    // The second press of a double click arrives as WM_LBUTTONDBLCLK; the pick may close the
    // window (a drill-down replaces the view).
    if (::IsWindow(window)) {
        ::SendMessageW(window, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
        if (::IsWindow(window))
            ::SendMessageW(window, WM_LBUTTONUP, 0, at);
    }
    return TRUE;
}
