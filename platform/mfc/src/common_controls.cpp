// CSpinButtonCtrl and CAnimateCtrl as messages to their controls; CToolTipCtrl's tools.
#include "lumarc/mfc/common_controls.h"

#include <algorithm>

// Spin button and animation calls each become one message to m_hWnd, and nothing is kept on the
// C++ side. The tooltip works the other way: its tools live in m_tools, keyed by window handle and
// id, and its text and tool calls go through Find without sending anything to the control.
// RelayEvent only records message numbers in m_relayed.
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CAnimateCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

BOOL CSpinButtonCtrl::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    return CWnd::Create(UPDOWN_CLASSW, nullptr, dwStyle, rect, pParentWnd, nID);
}

// UDM_SETRANGE wants the upper limit in the low word and the lower in the high word, so
// SetRange(1, 100) sends 0x00010064. Negative limits keep their 16 bits: -1 travels as 0xFFFF.
void CSpinButtonCtrl::SetRange(short nLower, short nUpper) {
    ::SendMessageW(m_hWnd, UDM_SETRANGE, 0,
                   MAKELONG(static_cast<WORD>(nUpper), static_cast<WORD>(nLower)));
}

// Unlike the packed form, the lower limit goes first here, and both keep their full 32 bits.
void CSpinButtonCtrl::SetRange32(int nLower, int nUpper) {
    ::SendMessageW(m_hWnd, UDM_SETRANGE32, static_cast<WPARAM>(nLower), nUpper);
}

void CSpinButtonCtrl::GetRange(int &lower, int &upper) const {
    ::SendMessageW(m_hWnd, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower),
                   reinterpret_cast<LPARAM>(&upper));
}

// The limits come back packed as SetRange sends them: LOWORD is the upper, HIWORD the lower.
DWORD CSpinButtonCtrl::GetRange() const {
    return static_cast<DWORD>(::SendMessageW(m_hWnd, UDM_GETRANGE, 0, 0));
}

// The message carries 16 bits each way. The cast to short restores the sign of the previous
// position, so 0xFFFB comes back as -5; positions beyond a short need SetPos32.
int CSpinButtonCtrl::SetPos(int nPos) {
    return static_cast<short>(
        ::SendMessageW(m_hWnd, UDM_SETPOS, 0, MAKELONG(static_cast<WORD>(nPos), 0)));
}

int CSpinButtonCtrl::SetPos32(int nPos) {
    return static_cast<int>(::SendMessageW(m_hWnd, UDM_SETPOS32, 0, nPos));
}

int CSpinButtonCtrl::GetPos() const {
    return static_cast<int>(::SendMessageW(m_hWnd, UDM_GETPOS, 0, 0));
}

int CSpinButtonCtrl::GetPos32(LPBOOL lpbError) const {
    return static_cast<int>(
        ::SendMessageW(m_hWnd, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(lpbError)));
}

CWnd *CSpinButtonCtrl::SetBuddy(CWnd *pWndBuddy) {
    return CWnd::FromHandle(reinterpret_cast<HWND>(::SendMessageW(
        m_hWnd, UDM_SETBUDDY, reinterpret_cast<WPARAM>(CWnd::GetSafeHwndOf(pWndBuddy)), 0)));
}

CWnd *CSpinButtonCtrl::GetBuddy() const {
    return CWnd::FromHandle(reinterpret_cast<HWND>(::SendMessageW(m_hWnd, UDM_GETBUDDY, 0, 0)));
}

BOOL CAnimateCtrl::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    return CWnd::Create(ANIMATE_CLASSW, nullptr, dwStyle, rect, pParentWnd, nID);
}

// MAKEINTRESOURCE puts the id in the pointer's value, which is how one message serves both Open
// overloads.
BOOL CAnimateCtrl::Open(UINT nID) {
    return static_cast<BOOL>(
        ::SendMessageW(m_hWnd, ACM_OPENW, 0, reinterpret_cast<LPARAM>(MAKEINTRESOURCE(nID))));
}

BOOL CAnimateCtrl::Open(LPCTSTR lpszFileName) {
    return static_cast<BOOL>(
        ::SendMessageW(m_hWnd, ACM_OPENW, 0, reinterpret_cast<LPARAM>(lpszFileName)));
}

// Frames are packed with the first in the low word; an nTo of -1 narrows to 0xFFFF, which means
// the last frame.
BOOL CAnimateCtrl::Play(UINT nFrom, UINT nTo, UINT nRep) {
    return static_cast<BOOL>(::SendMessageW(
        m_hWnd, ACM_PLAY, nRep, MAKELONG(static_cast<WORD>(nFrom), static_cast<WORD>(nTo))));
}

BOOL CAnimateCtrl::Stop() { return static_cast<BOOL>(::SendMessageW(m_hWnd, ACM_STOP, 0, 0)); }

// ACM_OPEN with a null name unloads the current clip.
BOOL CAnimateCtrl::Close() { return Open(static_cast<LPCTSTR>(nullptr)); }

BOOL CAnimateCtrl::IsPlaying() const {
    return static_cast<BOOL>(::SendMessageW(m_hWnd, ACM_ISPLAYING, 0, 0));
}

BOOL CToolTipCtrl::Create(CWnd *pParentWnd, DWORD dwStyle) {
    // A tooltip is a popup owned by the window whose tools it shows.
    return CWnd::CreateEx(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | dwStyle, 0, 0, 0, 0,
                          CWnd::GetSafeHwndOf(pParentWnd), nullptr);
}

// The pointer leads into m_tools itself, so adding or erasing a tool can invalidate it; use it at
// once.
CToolTipCtrl::Tool *CToolTipCtrl::Find(CWnd *pWnd, UINT_PTR nIDTool) {
    HWND window = CWnd::GetSafeHwndOf(pWnd);
    auto found = std::find_if(m_tools.begin(), m_tools.end(), [&](const Tool &tool) {
        return tool.window == window && tool.id == nIDTool;
    });
    return found == m_tools.end() ? nullptr : &*found;
}

BOOL CToolTipCtrl::AddTool(CWnd *pWnd, UINT nIDText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
    CString text;
    if (!text.LoadString(nIDText))
        return FALSE;
    return AddTool(pWnd, text, lpRectTool, nIDTool);
}

BOOL CToolTipCtrl::AddTool(CWnd *pWnd, LPCTSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
    if (m_hWnd == nullptr || pWnd == nullptr || pWnd->m_hWnd == nullptr)
        return FALSE;
    Tool tool;
    tool.window = pWnd->m_hWnd;
    tool.id = nIDTool;
    tool.text = lpszText != nullptr ? lpszText : L"";
    if (lpRectTool != nullptr)
        tool.rect = *lpRectTool;
    // Replacing a tool with the same window and id keeps the pair unique, which Find relies on.
    // The whole entry is overwritten, rectangle included.
    if (Tool *existing = Find(pWnd, nIDTool))
        *existing = tool;
    else
        m_tools.push_back(tool);
    return TRUE;
}

void CToolTipCtrl::DelTool(CWnd *pWnd, UINT_PTR nIDTool) {
    // Subtracting data() turns the pointer into an index: the third tool gives begin() + 2.
    if (Tool *tool = Find(pWnd, nIDTool))
        m_tools.erase(m_tools.begin() + (tool - m_tools.data()));
}

void CToolTipCtrl::UpdateTipText(LPCTSTR lpszText, CWnd *pWnd, UINT_PTR nIDTool) {
    if (Tool *tool = Find(pWnd, nIDTool))
        tool->text = lpszText != nullptr ? lpszText : L"";
}

void CToolTipCtrl::GetText(CString &str, CWnd *pWnd, UINT_PTR nIDTool) const {
    // Find is not const, hence the cast; the tool is only read. An unknown tool gives an empty
    // string, just like one without text.
    const Tool *tool = const_cast<CToolTipCtrl *>(this)->Find(pWnd, nIDTool);
    str = tool != nullptr ? tool->text : CString();
}

void CToolTipCtrl::RelayEvent(LPMSG lpMsg) {
    if (m_bActive && lpMsg != nullptr)
        m_relayed.push_back(lpMsg->message);
}
