// The user-interface part of the Windows API, served by the headless window manager of platmfc:
// window classes and windows in a handle table (handles are never reused), synchronous and
// posted messages with a per-thread queue, focus, capture, activation, timers on the message
// clock, key state, fixed system metrics, scroll bars, menus, rectangles and message boxes
// (answered by the one UiDriver, see lumarc/ui_driver.h). Hosts and tests reach the window
// manager's own controls (pumping, key state, the message clock) through
// lumarc/mfc/window_manager.h.
#pragma once

#include <shellapi.h>
#include <windef.h>

#include "wingdi.h"

// ---- error codes of the window manager (GetLastError) ----
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_INVALID_MENU_HANDLE 1401L
#define ERROR_INVALID_HOOK_HANDLE 1404L
#define ERROR_TLW_WITH_WSCHILD 1406L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_CLASS_HAS_WINDOWS 1412L
#define ERROR_INVALID_INDEX 1413L
#define ERROR_INVALID_THREAD_ID 1444L
#define ERROR_NO_SYSTEM_RESOURCES 1450L

// ---- message boxes ----
#define MB_OK 0x00000000u
// The button sets are consecutive numbers, not bits: MB_YESNOCANCEL (3) equals MB_OKCANCEL |
// MB_ABORTRETRYIGNORE. One set is chosen per box, and a style is decoded by masking and comparing,
// not by testing a single bit.
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_CANCELTRYCONTINUE 0x00000006u
// Isolates the button set: a type of 0x34 (MB_YESNO | MB_ICONEXCLAMATION) gives 0x34 & 0x0F = 4,
// which is MB_YESNO.
#define MB_TYPEMASK 0x0000000Fu

// The icons are also numbers within one hex digit: MB_ICONEXCLAMATION (0x30) contains the bits of
// both MB_ICONHAND and MB_ICONQUESTION. Mask with MB_ICONMASK before comparing, or a warning
// passes for an error.
#define MB_ICONHAND 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONMASK 0x000000F0u

#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_DEFBUTTON4 0x00000300u
// (type & MB_DEFMASK) >> 8 gives the zero-based index of the default button: MB_DEFBUTTON3 gives
// 0x200 >> 8 = 2, the third button. A style without such a flag gives 0, the first button.
#define MB_DEFMASK 0x00000F00u

#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_HELP 0x00004000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u

// Button ids start at 1, which leaves 0 free for MessageBox to report failure.
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDCLOSE 8
#define IDHELP 9
#define IDTRYAGAIN 10
#define IDCONTINUE 11

// ---- window messages ----
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUERYENDSESSION 0x0011
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SYSCOLORCHANGE 0x0015
#define WM_SHOWWINDOW 0x0018
#define WM_ACTIVATEAPP 0x001C
#define WM_CANCELMODE 0x001F
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_CHILDACTIVATE 0x0022
#define WM_GETMINMAXINFO 0x0024
#define WM_NEXTDLGCTL 0x0028
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define WM_DELETEITEM 0x002D
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NOTIFY 0x004E
#define WM_HELP 0x0053
#define WM_CONTEXTMENU 0x007B
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_NCACTIVATE 0x0086
#define WM_GETDLGCODE 0x0087
// The bounds WM_KEYFIRST and WM_KEYLAST are for the filter arguments of GetMessage and
// PeekMessage. This one has the value of WM_KEYDOWN, so a switch cannot have a case for both
// names.
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_KEYLAST 0x0109
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_INITMENU 0x0116
#define WM_INITMENUPOPUP 0x0117
#define WM_MENUSELECT 0x011F
#define WM_ENTERIDLE 0x0121
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138
// Lower bound of the mouse range, equal to WM_MOUSEMOVE. Button and wheel messages run from here
// to WM_MOUSELAST, which equals WM_MOUSEWHEEL.
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSEWHEEL 0x020A
#define WM_MOUSELAST 0x020A
#define WM_PARENTNOTIFY 0x0210
#define WM_ENTERMENULOOP 0x0211
#define WM_EXITMENULOOP 0x0212
#define WM_MDICREATE 0x0220
#define WM_MDIDESTROY 0x0221
#define WM_MDIACTIVATE 0x0222
#define WM_MDIRESTORE 0x0223
#define WM_MDINEXT 0x0224
#define WM_MDIMAXIMIZE 0x0225
#define WM_MDITILE 0x0226
#define WM_MDICASCADE 0x0227
#define WM_MDIICONARRANGE 0x0228
#define WM_MDIGETACTIVE 0x0229
#define WM_MDISETMENU 0x0230
#define WM_CAPTURECHANGED 0x0215
#define WM_CUT 0x0300
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#define WM_CLEAR 0x0303
#define WM_UNDO 0x0304
#define WM_PRINT 0x0317
#define WM_PRINTCLIENT 0x0318
#define WM_APP 0x8000
// Start of the range a window class can use for its own messages, so a number from here has a
// meaning only together with the class that receives it. The dialog messages DM_GETDEFID and
// DM_SETDEFID further down are WM_USER + 0 and WM_USER + 1.
#define WM_USER 0x0400

// WM_SYSCOMMAND commands.
#define SC_SIZE 0xF000
// On Windows the low four bits of the WM_SYSCOMMAND wParam are used internally, so a handler
// compares (wParam & 0xFFF0) with these values. A wParam of 0xF012 still means SC_MOVE once
// masked.
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_NEXTWINDOW 0xF040
#define SC_CLOSE 0xF060
#define SC_RESTORE 0xF120

// WM_ACTIVATE states, WM_MOUSEACTIVATE answers, WM_SIZE kinds, WM_NCHITTEST codes.
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2
#define MA_ACTIVATE 1
#define MA_ACTIVATEANDEAT 2
#define MA_NOACTIVATE 3
#define MA_NOACTIVATEANDEAT 4
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2
// The two negative codes need a signed comparison: a hit-test answer narrowed to an unsigned
// 16-bit value would turn -2 into 65534 and no longer match.
#define HTERROR (-2)
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2

// Mouse-message key flags (wParam).
#define MK_LBUTTON 0x0001
// These are independent bits describing the buttons and keys held during the message: a left drag
// with Shift down carries MK_LBUTTON | MK_SHIFT = 0x0005. Test them with &, not with ==.
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

// WM_GETDLGCODE answers.
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
// Same bit as DLGC_WANTALLKEYS, so an answer of 0x0004 cannot tell which of the two names the
// control used.
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

// ---- window styles ----
#define WS_OVERLAPPED 0x00000000L
// This is the top bit of a 32-bit style. Code that holds styles in a signed 32-bit integer sees a
// popup window's style as negative, so test the bit with & rather than by magnitude.
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
// Two bits, WS_BORDER | WS_DLGFRAME. To ask whether a window has a caption, compare (style &
// WS_CAPTION) == WS_CAPTION; a plain nonzero test is also true for a window that has just a
// border.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
// The next two values reuse the bits of WS_GROUP and WS_TABSTOP. The reading depends on the
// window: group and tab stop for controls in a dialog, minimize and maximize boxes for a window
// with a caption and a system menu.
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_TILED WS_OVERLAPPED
#define WS_ICONIC WS_MINIMIZE
#define WS_SIZEBOX WS_THICKFRAME
// Adds up to 0x00CF0000: caption 0xC00000, system menu 0x80000, sizing frame 0x40000 and the two
// boxes 0x20000 and 0x10000. WS_OVERLAPPED contributes nothing because it is 0, which also means
// it cannot be tested with &.
#define WS_OVERLAPPEDWINDOW                                                                        \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
// Equals 0x80880000. It has WS_BORDER but not WS_DLGFRAME, so it does not include a full
// WS_CAPTION.
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#define WS_CHILDWINDOW WS_CHILD

#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_NOPARENTNOTIFY 0x00000004L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_MDICHILD 0x00000040L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_CONTEXTHELP 0x00000400L
#define WS_EX_CONTROLPARENT 0x00010000L
#define WS_EX_STATICEDGE 0x00020000L
#define WS_EX_APPWINDOW 0x00040000L
#define WS_EX_OVERLAPPEDWINDOW (WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE)

// Class styles.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800
#define CS_GLOBALCLASS 0x4000

// The literal 0x80000000 is unsigned, so the cast turns it into the smallest int, -2147483648.
// That makes it comparable with the int position and size arguments of CreateWindowEx and keeps it
// apart from usable coordinates.
#define CW_USEDEFAULT (static_cast<int>(0x80000000))

// ---- ShowWindow commands (SW_HIDE, SW_SHOWNORMAL and SW_SHOW come from shellapi.h) ----
#define SW_NORMAL SW_SHOWNORMAL
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
// Same value as SW_SHOWMAXIMIZED, so the two are one command. The minimizing commands differ:
// SW_SHOWMINIMIZED is 2, SW_MINIMIZE is 6 and SW_SHOWMINNOACTIVE is 7.
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// ---- SetWindowPos ----
#define SWP_NOSIZE 0x0001
// Most of these flags switch something off, so flags of 0 moves, resizes, reorders and activates
// the window. A pure move needs SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE = 0x0015; the arguments
// for the suppressed parts are then ignored.
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOCOPYBITS 0x0100
#define SWP_NOOWNERZORDER 0x0200
#define SWP_NOSENDCHANGING 0x0400
// Set by the window manager in WM_WINDOWPOSCHANGED when the client area kept its place or size.
#define SWP_NOCLIENTSIZE 0x0800
#define SWP_NOCLIENTMOVE 0x1000
#define HWND_TOP (reinterpret_cast<HWND>(0))
// These are markers for the insertAfter argument of SetWindowPos, not windows. HWND_TOP is the
// null handle, so a null left in insertAfter asks for the top of the order unless SWP_NOZORDER is
// given.
#define HWND_BOTTOM (reinterpret_cast<HWND>(1))
#define HWND_TOPMOST (reinterpret_cast<HWND>(-1))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(-2))

// ---- GetWindow, GetAncestor, window longs ----
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3
// The predefined indexes are negative so that they cannot collide with the offsets from 0 upwards,
// which address the cbWndExtra bytes reserved by the window's class.
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)
#define GWL_ID GWLP_ID
// The GWL_ names of pointer-sized values are plain aliases of the GWLP_ ones. Read and write a
// procedure or user data through the LongPtr calls: the LONG of GetWindowLong can be too narrow
// for a pointer.
#define GWL_WNDPROC GWLP_WNDPROC
#define GWL_USERDATA GWLP_USERDATA

// ---- PeekMessage ----
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

// ---- virtual keys ----
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
// Codes for one side of the keyboard. Key messages on Windows carry the general VK_SHIFT,
// VK_CONTROL and VK_MENU (Alt) in wParam; the sided codes are meant for GetKeyState and
// GetAsyncKeyState.
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5

// ---- system metrics (fixed values, see GetSystemMetrics) ----
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CYVTHUMB 9
#define SM_CXHTHUMB 10
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_MOUSEPRESENT 19
#define SM_CYVSCROLL 20
#define SM_CXHSCROLL 21
#define SM_SWAPBUTTON 23
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXSIZE 30
#define SM_CYSIZE 31
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXMINTRACK 34
#define SM_CYMINTRACK 35
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXFIXEDFRAME SM_CXDLGFRAME
#define SM_CYFIXEDFRAME SM_CYDLGFRAME
#define SM_CMOUSEBUTTONS 43
#define SM_CXEDGE 45
#define SM_CYEDGE 46
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CXMAXIMIZED 61
#define SM_CYMAXIMIZED 62
#define SM_CXDRAG 68
#define SM_CYDRAG 69
#define SM_CMONITORS 80

// ---- scroll bars ----
#define SB_HORZ 0
#define SB_VERT 1
// Says that the window passed to a scroll bar call is itself a scroll bar control; SB_HORZ and
// SB_VERT instead address a bar that belongs to the window's frame.
#define SB_CTL 2
#define SB_BOTH 3
#define SB_LINEUP 0
// The horizontal and vertical names share values, so a code of 0 is a line up or a line left
// depending on whether it came with WM_VSCROLL or WM_HSCROLL.
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
// With this code and SB_THUMBTRACK the position travels in the high word of wParam, which holds 16
// bits: position 70000 would arrive as 4464. For larger ranges read nTrackPos through
// GetScrollInfo with SIF_TRACKPOS.
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8
#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_DISABLENOSCROLL 0x0008
#define SIF_TRACKPOS 0x0010
// Adds up to 0x0017. SIF_DISABLENOSCROLL (0x0008) is left out because it is an option for setting
// a bar and selects no field of SCROLLINFO.
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)

// Resource ids in place of names, as the resource calls take them.
#define MAKEINTRESOURCEW(id)                                                                      \
    (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(id))))
// The id is cut to 16 bits before it becomes a pointer: 100 becomes the pointer value 100, while
// 0x10001 becomes 1. The result carries a number and must not be read as text.
#define MAKEINTRESOURCE MAKEINTRESOURCEW
// True when nothing is set above the low 16 bits, as with the pointers MAKEINTRESOURCE builds. A
// null name also tests true and reads as id 0, so check for null first where that matters.
#define IS_INTRESOURCE(name) ((reinterpret_cast<ULONG_PTR>(name) >> 16) == 0)

// ---- menus ----
#define MF_INSERT 0x00000000L
// The operation flags overlap the item flags below: MF_CHANGE is MF_HILITE (0x80), MF_APPEND is
// MF_OWNERDRAW (0x100), MF_DELETE is MF_USECHECKBITMAPS (0x200) and MF_REMOVE is MF_DEFAULT
// (0x1000). A value can be decoded only when it is known which group it was built from.
#define MF_CHANGE 0x00000080L
#define MF_APPEND 0x00000100L
#define MF_DELETE 0x00000200L
#define MF_REMOVE 0x00001000L
// Zero, so an item argument is taken as a command id whenever MF_BYPOSITION is missing. Test for
// MF_BYPOSITION; (flags & MF_BYCOMMAND) is 0 for every value.
#define MF_BYCOMMAND 0x00000000L
#define MF_BYPOSITION 0x00000400L
#define MF_SEPARATOR 0x00000800L
// Zero as well: an item is enabled when neither MF_GRAYED nor MF_DISABLED is set. MF_UNCHECKED,
// MF_STRING and MF_UNHILITE likewise stand for the absence of a bit.
#define MF_ENABLED 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_UNCHECKED 0x00000000L
#define MF_CHECKED 0x00000008L
#define MF_USECHECKBITMAPS 0x00000200L
#define MF_STRING 0x00000000L
#define MF_BITMAP 0x00000004L
#define MF_OWNERDRAW 0x00000100L
#define MF_POPUP 0x00000010L
#define MF_MENUBARBREAK 0x00000020L
#define MF_MENUBREAK 0x00000040L
#define MF_UNHILITE 0x00000000L
#define MF_HILITE 0x00000080L
#define MF_DEFAULT 0x00001000L
#define MF_RIGHTJUSTIFY 0x00004000L
// MF_GRAYED | MF_DISABLED, 1 | 2 = 3. Comparing a state with == MFS_GRAYED misses an item that has
// just one of the two bits.
#define MFS_GRAYED 0x00000003L
#define MFS_DISABLED MFS_GRAYED
#define MFS_CHECKED MF_CHECKED
#define MFS_DEFAULT MF_DEFAULT
#define TPM_LEFTBUTTON 0x0000L
#define TPM_RIGHTBUTTON 0x0002L
#define TPM_LEFTALIGN 0x0000L
#define TPM_CENTERALIGN 0x0004L
#define TPM_RIGHTALIGN 0x0008L
#define TPM_TOPALIGN 0x0000L
#define TPM_VCENTERALIGN 0x0010L
#define TPM_BOTTOMALIGN 0x0020L
#define TPM_NONOTIFY 0x0080L
#define TPM_RETURNCMD 0x0100L

// ---- help ----
#define HELP_CONTEXT 0x0001L
#define HELP_QUIT 0x0002L
#define HELP_INDEX 0x0003L
// Same number as HELP_INDEX, so whoever receives the command cannot tell the two apart.
#define HELP_CONTENTS 0x0003L
#define HELP_HELPONHELP 0x0004L
#define HELP_SETINDEX 0x0005L
#define HELP_CONTEXTPOPUP 0x0008L
#define HELP_FINDER 0x000BL
#define HELPINFO_WINDOW 0x0001
#define HELPINFO_MENUITEM 0x0002

// ---- hooks (only the computer-based-training hook's window creation is reported) ----
#define WH_CBT 5
// For this code the hook's wParam is the new window's handle and its lParam points to a
// CBT_CREATEWND. On Windows a nonzero answer from the hook stops the creation.
#define HCBT_CREATEWND 3
#define HCBT_DESTROYWND 4

// ---- system colours (GetSysColor) ----
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_3DSHADOW COLOR_BTNSHADOW
// Both spellings, HIGHLIGHT and HILIGHT, name index 20, the same as COLOR_BTNHIGHLIGHT.
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DHILIGHT COLOR_BTNHIGHLIGHT

// ---- clipboard formats ----
#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_DIB 8
#define CF_UNICODETEXT 13
#define ERROR_CLIPBOARD_NOT_OPEN 1418L

// ---- DrawText ----
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
// The DT_ prefix is shared with the device technologies in wingdi.h: DT_CENTER and DT_RASDISPLAY
// are both 1 but belong to different calls. DT_TOP and DT_LEFT are 0, so they apply when no other
// alignment flag is given.
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
// Takes effect together with DT_SINGLELINE, as DT_BOTTOM does; text that may wrap has to be placed
// by measuring it first with DT_CALCRECT.
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_NOCLIP 0x00000100
// Measures instead of drawing: the rectangle passed to DrawText is adjusted to fit the text.
// Callers therefore hand in a copy when they still need the original bounds.
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_END_ELLIPSIS 0x00008000

// Gives hooks a handle type of their own, so that passing an HHOOK where a window or menu handle
// is expected does not compile.
DECLARE_HANDLE(HHOOK);
// 16 bits wide; RegisterClass answers 0 when registration fails, so 0 is not a valid atom.
typedef WORD ATOM;

// The return value becomes the result of SendMessage for the message, so its meaning is set by
// each message. CALLBACK is part of the type: a procedure declared with another calling convention
// must not be forced into it with a cast.
typedef LRESULT(CALLBACK *WNDPROC)(HWND, UINT, WPARAM, LPARAM);
// Called with the window, WM_TIMER, the timer's id and the current time. The id lets one function
// serve several timers.
typedef void(CALLBACK *TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
typedef LRESULT(CALLBACK *HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);
// Return TRUE to go on to the next window; FALSE ends the enumeration early, for instance once the
// wanted window has been found.
typedef BOOL(CALLBACK *WNDENUMPROC)(HWND, LPARAM);

// GetMessage or PeekMessage fills this in, and the loop then passes the same structure to
// TranslateMessage and DispatchMessage. A null hwnd marks a message posted to the thread, which
// has no window procedure to be dispatched to.
typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    // Cursor position in screen coordinates at the time of the message; use ScreenToClient before
    // comparing it with a client rectangle.
    POINT pt;
} MSG, *LPMSG, *PMSG;

typedef struct tagWNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    // Extra bytes reserved for each window of the class, reached with GetWindowLongPtr at offsets
    // from 0. An offset plus the size of the value has to stay within this count.
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    // The menu for windows created with a null menu argument; either a resource name or
    // MAKEINTRESOURCE(id).
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
} WNDCLASSW, *LPWNDCLASSW, WNDCLASS, *LPWNDCLASS;

// The arguments of CreateWindowEx, passed by pointer in the lParam of WM_NCCREATE and WM_CREATE.
// The order is nearly the reverse of the parameter list, with cy before cx and y before x, so a
// positional initializer written in the usual order would swap width and height.
typedef struct tagCREATESTRUCTW {
    // The `param` argument of CreateWindowEx, unchanged. It is the usual way to get an object's
    // pointer to its window procedure before any other call can store one in GWLP_USERDATA.
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    // Signed, although CreateWindowEx takes the style as a DWORD: convert it to DWORD before
    // ordering or shifting, since WS_POPUP occupies the top bit.
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTW, *LPCREATESTRUCTW, CREATESTRUCT, *LPCREATESTRUCT;

typedef struct tagCBT_CREATEWNDW {
    LPCREATESTRUCTW lpcs;
    HWND hwndInsertAfter;
} CBT_CREATEWNDW, *LPCBT_CREATEWNDW, CBT_CREATEWND, *LPCBT_CREATEWND;

// The lParam of WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED. In the first the handler may still
// edit the fields to correct the move; in the second the change is done. Check `flags` before
// using a field: with SWP_NOMOVE set, x and y carry no request.
typedef struct tagWINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
} WINDOWPOS, *LPWINDOWPOS, *PWINDOWPOS;

// Notifications with more data put this header first in their own structure, so the lParam of
// WM_NOTIFY can be read as an NMHDR and converted to the larger type once hwndFrom and code are
// known.
typedef struct tagNMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
} NMHDR, *LPNMHDR;

// Common notification codes, sent as WM_NOTIFY.
#define NM_FIRST 0U
// NM_FIRST is unsigned, so the subtraction wraps to 0xFFFFFFFE, which matches the UINT type of
// NMHDR::code. Keep the comparison unsigned; a wider signed copy of -2 would not be equal.
#define NM_CLICK (NM_FIRST - 2)
#define NM_DBLCLK (NM_FIRST - 3)
#define NM_RETURN (NM_FIRST - 4)
#define NM_RCLICK (NM_FIRST - 5)
#define NM_RDBLCLK (NM_FIRST - 6)
#define NM_SETFOCUS (NM_FIRST - 7)
#define NM_KILLFOCUS (NM_FIRST - 8)

// Control notifications sent as WM_COMMAND (the high word of wParam).
#define BN_CLICKED 0
// MAKEWPARAM(id, code) builds the wParam, and lParam holds the control's handle. A menu command
// also has 0 in the high word, so a nonzero lParam is what separates a click on a button from a
// menu choice.
#define BN_PAINT 1
#define BN_HILITE 2
#define BN_UNHILITE 3
#define BN_DISABLE 4
#define BN_DOUBLECLICKED 5
#define BN_SETFOCUS 6
#define BN_KILLFOCUS 7
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_ERRSPACE 0x0500
#define EN_MAXTEXT 0x0501
#define EN_HSCROLL 0x0601
#define EN_VSCROLL 0x0602
// HIWORD yields this as 65535, not -1, so convert the high word to short before comparing.
// LBN_ERRSPACE (-2) likewise arrives as 65534.
#define CBN_ERRSPACE (-1)
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10
#define LBN_ERRSPACE (-2)
// The codes are unique only within one kind of control: 1 is LBN_SELCHANGE, CBN_SELCHANGE,
// BN_PAINT and STN_DBLCLK. Decide by the control's id first and by the code second.
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SELCANCEL 3
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5
#define STN_CLICKED 0
#define STN_DBLCLK 1

// Button messages and check states.
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
// Also nonzero, so a three-state box has to be compared with BST_CHECKED; a plain truth test
// counts the undecided state as checked.
#define BST_INDETERMINATE 0x0002

// The lParam of WM_HELP. iContextType tells how to read hItemHandle: a window for HELPINFO_WINDOW,
// a menu for HELPINFO_MENUITEM.
typedef struct tagHELPINFO {
    UINT cbSize;
    int iContextType;
    int iCtrlId;
    HANDLE hItemHandle;
    DWORD_PTR dwContextId;
    POINT MousePos;
} HELPINFO, *LPHELPINFO;

// Filled by BeginPaint and handed back unchanged to EndPaint. The context in hdc is for use
// between those two calls; rcPaint bounds the part that needs drawing, and a nonzero fErase means
// the background still has to be erased.
typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

// Set cbSize and fMask before passing this to either call: the SIF_ bits in fMask choose which
// fields SetScrollInfo reads and GetScrollInfo fills. Fields that are not selected keep what they
// held, so they must not be taken as results.
typedef struct tagSCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    // With a page size set, the thumb stops at nMax - nPage + 1: for a range of 0 to 99 and a page
    // of 10, the highest position is 99 - 10 + 1 = 90. Hence nMax is the last unit of the content,
    // not the last position.
    UINT nPage;
    int nPos;
    int nTrackPos;
} SCROLLINFO, *LPSCROLLINFO;
typedef const SCROLLINFO *LPCSCROLLINFO;

// lpCreateParams of an MDI client window.
typedef struct tagCLIENTCREATESTRUCT {
    // The menu to which the list of open child windows is appended.
    HANDLE hWindowMenu;
    // Children get consecutive command ids from here: with 5000, the third child created is 5002.
    // Choose a start above the program's own command ids so that they cannot meet.
    UINT idFirstChild;
} CLIENTCREATESTRUCT, *LPCLIENTCREATESTRUCT;

// The step through DWORD stops sign extension. MAKELONG(1, 0xFFFF) is 0xFFFF0001, negative as a
// LONG; converted directly to a 64-bit type it would fill the upper half with ones, while through
// DWORD the upper half stays 0.
#define MAKEWPARAM(l, h) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#define MAKELPARAM(l, h) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#define MAKELRESULT(l, h) (static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(l, h))))
// The cast to short brings back the sign that LOWORD drops: x = -10 is packed as 0xFFF6, LOWORD
// gives 65526, and the short is -10 again. Such coordinates occur while the mouse is captured and
// moves left of or above the window.
#define GET_X_LPARAM(lp) (static_cast<int>(static_cast<short>(LOWORD(lp))))
#define GET_Y_LPARAM(lp) (static_cast<int>(static_cast<short>(HIWORD(lp))))

extern "C" {

// ---- message boxes and sounds ----
// Goes to the installed UiDriver (caption NULL: "Error", as Windows does); without a driver the
// default button of the style answers.
int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
// Recorded by the UiDriver.
BOOL WINAPI MessageBeep(UINT type);
// Recorded by the UiDriver; always TRUE.
BOOL WINAPI WinHelpW(HWND window, LPCWSTR helpFile, UINT command, ULONG_PTR data);

// ---- window classes ----
// A class belongs to the module that registers it; CS_GLOBALCLASS classes and the built-in
// classes are found from any module. Names compare case-insensitively. The built-in classes are
// "AfxWnd", "AfxFrameOrView", "AfxMDIFrame" (default processing) and "MDIClient".
ATOM WINAPI RegisterClassW(const WNDCLASSW *windowClass);
// Fails (ERROR_CLASS_HAS_WINDOWS) while windows of the class exist.
BOOL WINAPI UnregisterClassW(LPCWSTR className, HINSTANCE instance);
BOOL WINAPI GetClassInfoW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSW windowClass);
// maxCount includes the terminator, so a buffer of 8 holds at most 7 characters and a longer name
// is cut. The result is the number of characters copied, without the terminator.
int WINAPI GetClassNameW(HWND window, LPWSTR className, int maxCount);

// ---- windows ----
HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                            int x, int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param);
// Synchronous: WM_DESTROY to the window and then its children (parents first), WM_NCDESTROY to
// the children and then the window (children first); the handle is dead when it returns.
BOOL WINAPI DestroyWindow(HWND window);
// Because handles are not reused, a stale handle cannot turn valid again by coming to name a newer
// window.
BOOL WINAPI IsWindow(HWND window);
// Covers descendants at any depth, not just direct children; a window is not its own child.
BOOL WINAPI IsChild(HWND parent, HWND window);
// For a popup window this gives the owner rather than a parent. Use GetAncestor with GA_PARENT
// when the owner must not be mixed in.
HWND WINAPI GetParent(HWND window);
// Returns the previous parent. WS_CHILD and WS_POPUP are not adjusted to the new relation, so a
// caller turning a top-level window into a child has to change the style as well.
HWND WINAPI SetParent(HWND child, HWND newParent);
HWND WINAPI GetAncestor(HWND window, UINT flags);
HWND WINAPI GetWindow(HWND window, UINT command);
HWND WINAPI GetTopWindow(HWND window);
HWND WINAPI GetLastActivePopup(HWND window);
BOOL WINAPI EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM data);
// Looks among the direct children and gives null when no child has the id, so a control nested
// inside another child has to be asked for through that child.
HWND WINAPI GetDlgItem(HWND dialog, int id);
int WINAPI GetDlgCtrlID(HWND window);
LRESULT WINAPI SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WINAPI SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
UINT WINAPI GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int maxCount);
// isSigned decides how the bits are printed: 0xFFFFFFFF becomes "-1" with TRUE and "4294967295"
// with FALSE. Read the text back with the same choice.
BOOL WINAPI SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// BM_SETCHECK/BM_GETCHECK to the dialog's item; CheckRadioButton checks `check` and unchecks the
// other items from `first` to `last`.
BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check);
UINT WINAPI IsDlgButtonChecked(HWND dialog, int id);
BOOL WINAPI CheckRadioButton(HWND dialog, int first, int last, int check);
// A result of 0 is either the number 0 or text that is not a number; `translated` tells which.
// With isSigned, convert the UINT result to int to get a negative number.
UINT WINAPI GetDlgItemInt(HWND dialog, int id, BOOL *translated, BOOL isSigned);

LONG_PTR WINAPI GetWindowLongPtrW(HWND window, int index);
// Returns the previous value. When GWLP_WNDPROC is replaced, keep that value: the new procedure
// passes the messages it does not handle to it through CallWindowProc, and it is needed to undo
// the replacement.
LONG_PTR WINAPI SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
LONG WINAPI GetWindowLongW(HWND window, int index);
LONG WINAPI SetWindowLongW(HWND window, int index, LONG value);

BOOL WINAPI SetWindowTextW(HWND window, LPCWSTR text);
int WINAPI GetWindowTextW(HWND window, LPWSTR text, int maxCount);
// Does not count the terminator: for a text of length 5, GetWindowText needs a buffer and a
// maxCount of 6.
int WINAPI GetWindowTextLengthW(HWND window);

// The result says whether the window was visible before the call, not whether the call succeeded.
BOOL WINAPI ShowWindow(HWND window, int command);
// Takes the parents into account: a child with WS_VISIBLE inside a hidden parent is not visible.
// Read the style bit itself to learn the child's own setting.
BOOL WINAPI IsWindowVisible(HWND window);
// Nonzero means the window was disabled before. Code that disables a window for a while can use
// the result to restore the earlier state rather than enabling it regardless.
BOOL WINAPI EnableWindow(HWND window, BOOL enable);
BOOL WINAPI IsWindowEnabled(HWND window);
BOOL WINAPI IsIconic(HWND window);
BOOL WINAPI IsZoomed(HWND window);
BOOL WINAPI BringWindowToTop(HWND window);

// ---- geometry (fixed metrics: see GetSystemMetrics) ----
BOOL WINAPI GetWindowRect(HWND window, LPRECT rect);
// The rectangle is in client coordinates, so left and top are 0 and right and bottom are the width
// and height. GetWindowRect, by contrast, answers in screen coordinates.
BOOL WINAPI GetClientRect(HWND window, LPRECT rect);
BOOL WINAPI ClientToScreen(HWND window, LPPOINT point);
BOOL WINAPI ScreenToClient(HWND window, LPPOINT point);
// A null window stands for the screen. A RECT can be converted in place as two points with a count
// of 2.
int WINAPI MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
// Turns a wanted client rectangle into the window rectangle around it, so left and top can become
// negative. Take the size from the differences: right - left and bottom - top. Scroll bars are not
// included and have to be added with SM_CXVSCROLL and SM_CYHSCROLL.
BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
int WINAPI GetSystemMetrics(int index);
DWORD WINAPI GetSysColor(int index);

// ---- painting ----
BOOL WINAPI InvalidateRect(HWND window, const RECT *rect, BOOL erase);
BOOL WINAPI ValidateRect(HWND window, const RECT *rect);
BOOL WINAPI GetUpdateRect(HWND window, LPRECT rect, BOOL erase);
// Sends WM_PAINT straight to the window procedure instead of waiting for the queue to run dry, and
// does nothing when the update region is empty. Call it after InvalidateRect when the result must
// show at once.
BOOL WINAPI UpdateWindow(HWND window);
// Also validates the update region. A WM_PAINT handler that neither calls this nor passes the
// message to DefWindowProc leaves the region in place, and the queue goes on producing WM_PAINT.
HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT paint);
BOOL WINAPI EndPaint(HWND window, const PAINTSTRUCT *paint);
// Pair with ReleaseDC for the same window. For drawing in answer to WM_PAINT use BeginPaint
// instead, since this call leaves the update region as it is.
HDC WINAPI GetDC(HWND window);
HDC WINAPI GetWindowDC(HWND window);
int WINAPI ReleaseDC(HWND window, HDC dc);
// Leaves out the right and bottom edges: a rectangle from 0 to 10 covers 0 through 9, so
// rectangles that share an edge do not overlap.
int WINAPI FillRect(HDC dc, const RECT *rect, HBRUSH brush);
int WINAPI FrameRect(HDC dc, const RECT *rect, HBRUSH brush);
// A count of -1 takes the text up to its terminator. The result is the height of the text, which
// is what stacks one block below another.
int WINAPI DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format);

// ---- scroll bars ----
int WINAPI SetScrollInfo(HWND window, int bar, LPCSCROLLINFO info, BOOL redraw);
BOOL WINAPI GetScrollInfo(HWND window, int bar, LPSCROLLINFO info);
// Returns the previous position. The position is kept within the range, so read it back with
// GetScrollPos before scrolling the content by the difference.
int WINAPI SetScrollPos(HWND window, int bar, int pos, BOOL redraw);
int WINAPI GetScrollPos(HWND window, int bar);
BOOL WINAPI SetScrollRange(HWND window, int bar, int minPos, int maxPos, BOOL redraw);
BOOL WINAPI GetScrollRange(HWND window, int bar, int *minPos, int *maxPos);
// Showing a bar sets WS_VSCROLL/WS_HSCROLL, which narrows the client area by the bar's width.
BOOL WINAPI ShowScrollBar(HWND window, int bar, BOOL show);

// ---- messages ----
// Synchronous and re-entrant: the window's procedure runs on the caller's stack. 0 for a dead
// handle (ERROR_INVALID_WINDOW_HANDLE).
LRESULT WINAPI SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queued on the window's thread (a null window: the calling thread, as a thread message).
BOOL WINAPI PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The message arrives with a null hwnd, so the receiving loop has to act on it itself:
// DispatchMessage has no window to give it to.
BOOL WINAPI PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Returns at once and the loop ends later: GetMessage returns 0 on meeting WM_QUIT, with exitCode
// in the message's wParam.
void WINAPI PostQuitMessage(int exitCode);
// Posted messages first, then WM_QUIT, then WM_PAINT for visible windows with an update region,
// then due timers. GetMessageW waits for another thread's post or timer when there is none.
BOOL WINAPI GetMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax);
// Does not wait: FALSE means nothing matched. Unlike GetMessage it returns TRUE for WM_QUIT, so a
// loop built on it has to check msg->message. PM_NOREMOVE leaves the message queued, and the same
// one is found again.
BOOL WINAPI PeekMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT remove);
LRESULT WINAPI DispatchMessageW(const MSG *msg);
// Adds the character message for a key press to the queue and leaves `msg` itself unchanged. Skip
// it and windows receive WM_KEYDOWN without the WM_CHAR that carries typed text.
BOOL WINAPI TranslateMessage(const MSG *msg);
BOOL WINAPI WaitMessage();
LONG WINAPI GetMessageTime();
DWORD WINAPI GetCurrentThreadId();
// Default processing of every message a window procedure does not handle.
LRESULT WINAPI DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// For calling a procedure that SetWindowLongPtr replaced. Use it rather than a direct call,
// because the stored value need not be a plain function pointer on Windows.
LRESULT WINAPI CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                               LPARAM lParam);

// ---- timers (due on the message clock, see lumarc/mfc/window_manager.h) ----
UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC callback);
BOOL WINAPI KillTimer(HWND window, UINT_PTR id);

// ---- input ----
HWND WINAPI SetFocus(HWND window);
HWND WINAPI GetFocus();
HWND WINAPI SetActiveWindow(HWND window);
HWND WINAPI GetActiveWindow();
BOOL WINAPI SetForegroundWindow(HWND window);
HWND WINAPI GetForegroundWindow();
HWND WINAPI SetCapture(HWND window);
BOOL WINAPI ReleaseCapture();
HWND WINAPI GetCapture();
// High bit set while the key is down, low bit toggled (tests set the state through
// lumarc::mfc::SetKeyState).
SHORT WINAPI GetKeyState(int virtualKey);
SHORT WINAPI GetAsyncKeyState(int virtualKey);
BOOL WINAPI GetCursorPos(LPPOINT point);
BOOL WINAPI SetCursorPos(int x, int y);

// ---- hooks ----
HHOOK WINAPI SetWindowsHookExW(int hookId, HOOKPROC procedure, HINSTANCE module, DWORD threadId);
BOOL WINAPI UnhookWindowsHookEx(HHOOK hook);
// Passes the event to the hook installed before this one; a hook that leaves it out hides the
// event from the earlier hooks. Return its result unless the hook means to decide the matter
// itself.
LRESULT WINAPI CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);

// ---- menus ----
HMENU WINAPI CreateMenu();
HMENU WINAPI CreatePopupMenu();
// Destroys the menu and its submenus.
BOOL WINAPI DestroyMenu(HMENU menu);
BOOL WINAPI IsMenu(HMENU menu);
// The flags decide how the last two arguments are read. With MF_POPUP, idNewItem is the submenu's
// HMENU, which is why it is pointer-sized; the submenu then belongs to this menu and is destroyed
// with it.
BOOL WINAPI AppendMenuW(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem);
// Inserts before the item named by `position`, which is a command id unless flags contains
// MF_BYPOSITION.
BOOL WINAPI InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem);
// Replaces the whole item, so flags must repeat whatever is to be kept: leaving out MF_CHECKED
// clears the check mark.
BOOL WINAPI ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem);
// DeleteMenu destroys a popup item's submenu; RemoveMenu leaves it to the caller.
BOOL WINAPI DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL WINAPI RemoveMenu(HMENU menu, UINT position, UINT flags);
// The previous state (MF_GRAYED/MF_DISABLED or MF_CHECKED), -1 when there is no such item.
UINT WINAPI EnableMenuItem(HMENU menu, UINT idEnableItem, UINT enable);
DWORD WINAPI CheckMenuItem(HMENU menu, UINT idCheckItem, UINT check);
int WINAPI GetMenuItemCount(HMENU menu);
// 0 for a separator, -1 (0xFFFFFFFF) for a popup item or a position past the end.
UINT WINAPI GetMenuItemID(HMENU menu, int position);
// For a popup item the low byte holds the flags and the next byte the number of items in its
// submenu: a submenu of 5 adds 0x0500. Mask with 0xFF before testing flags; a missing item gives
// 0xFFFFFFFF, in which each flag appears set, so test for that first.
UINT WINAPI GetMenuState(HMENU menu, UINT id, UINT flags);
int WINAPI GetMenuStringW(HMENU menu, UINT item, LPWSTR text, int maxCount, UINT flags);
HMENU WINAPI GetSubMenu(HMENU menu, int position);
BOOL WINAPI SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition);
UINT WINAPI GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT flags);
HMENU WINAPI GetMenu(HWND window);
// The window's former menu is detached and not destroyed, so the caller keeps it or calls
// DestroyMenu. The menu attached at the end goes with the window.
BOOL WINAPI SetMenu(HWND window, HMENU menu);
// Shows a popup menu: the owner gets WM_INITMENUPOPUP (unless TPM_NONOTIFY), then the UiDriver
// picks an item (lumarc/ui_driver.h). With TPM_RETURNCMD the command is returned (0: none) and
// nothing is sent; otherwise it is posted to the owner as WM_COMMAND and TRUE returned. A pick
// that is not an enabled command item of the menu counts as dismissing it.
BOOL WINAPI TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                           const RECT *rect);
// A menu resource of the module (lumarc/mfc/menu_template.h), as a new menu bar; null when the
// module has none of that id (name is MAKEINTRESOURCE(id)).
HMENU WINAPI LoadMenuW(HINSTANCE module, LPCWSTR name);
// A bitmap resource of the module (lumarc/mfc/drawing.h RegisterBitmapResource), as a new
// bitmap of its size; null when the module has none of that id.
HBITMAP WINAPI LoadBitmapW(HINSTANCE module, LPCWSTR name);
BOOL WINAPI DrawMenuBar(HWND window);

// ---- clipboard ----
// One clipboard for the process, opened by one caller at a time (a second open fails with
// ERROR_ACCESS_DENIED until CloseClipboard). Data are global memory blocks (GlobalAlloc) that
// belong to the clipboard once set: replaced or emptied, it frees them.
BOOL WINAPI OpenClipboard(HWND newOwner);
BOOL WINAPI CloseClipboard();
// Frees the old contents and makes the window that opened the clipboard its owner. Copying runs
// OpenClipboard, EmptyClipboard, SetClipboardData for each format, CloseClipboard.
BOOL WINAPI EmptyClipboard();
HANDLE WINAPI SetClipboardData(UINT format, HANDLE mem);
// The handle still belongs to the clipboard: do not free it, and copy the data out before
// CloseClipboard, after which it may be replaced.
HANDLE WINAPI GetClipboardData(UINT format);
BOOL WINAPI IsClipboardFormatAvailable(UINT format);
int WINAPI CountClipboardFormats();
HWND WINAPI GetClipboardOwner();

// ---- rectangles ----
BOOL WINAPI SetRect(LPRECT rect, int left, int top, int right, int bottom);
BOOL WINAPI SetRectEmpty(LPRECT rect);
BOOL WINAPI CopyRect(LPRECT destination, const RECT *source);
// Moves each edge outwards, so the size changes by twice the amount: 10 to 20 with dx = 2 becomes
// 8 to 22, 14 wide. Negative amounts shrink.
BOOL WINAPI InflateRect(LPRECT rect, int dx, int dy);
BOOL WINAPI OffsetRect(LPRECT rect, int dx, int dy);
// Empty means no area: right <= left or bottom <= top. An inverted rectangle therefore counts as
// empty.
BOOL WINAPI IsRectEmpty(const RECT *rect);
// Left and top are inside, right and bottom are not: for 0 to 10, x = 0 is a hit and x = 10 a
// miss. An inverted rectangle contains no point.
BOOL WINAPI PtInRect(const RECT *rect, POINT point);
BOOL WINAPI EqualRect(const RECT *first, const RECT *second);
BOOL WINAPI IntersectRect(LPRECT destination, const RECT *first, const RECT *second);
// An empty input is ignored instead of stretching the result to its coordinates, so a bounding box
// can be gathered starting from an empty rectangle.
BOOL WINAPI UnionRect(LPRECT destination, const RECT *first, const RECT *second);
// Cuts only where the rest is still one rectangle: 0,0,100,100 less 50,0,100,100 gives 0,0,50,100,
// but less 50,50,100,100 it stays whole, since the remainder would be L-shaped.
BOOL WINAPI SubtractRect(LPRECT destination, const RECT *first, const RECT *second);

} // extern "C"

// The names callers write without the W, as functions rather than macros, so that members of the
// same name (CWnd::SendMessage, CWnd::SetWindowText, ...) keep theirs.
inline int MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    return MessageBoxW(owner, text, caption, type);
}
inline BOOL WinHelp(HWND window, LPCWSTR helpFile, UINT command, ULONG_PTR data) {
    return WinHelpW(window, helpFile, command, data);
}
inline ATOM RegisterClass(const WNDCLASSW *windowClass) { return RegisterClassW(windowClass); }
inline BOOL UnregisterClass(LPCWSTR className, HINSTANCE instance) {
    return UnregisterClassW(className, instance);
}
inline BOOL GetClassInfo(HINSTANCE instance, LPCWSTR className, LPWNDCLASSW windowClass) {
    return GetClassInfoW(instance, className, windowClass);
}
inline int GetClassName(HWND window, LPWSTR className, int maxCount) {
    return GetClassNameW(window, className, maxCount);
}
inline HWND CreateWindowEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                           int y, int width, int height, HWND parent, HMENU menu,
                           HINSTANCE instance, LPVOID param) {
    return CreateWindowExW(exStyle, className, windowName, style, x, y, width, height, parent, menu,
                           instance, param);
}
// There is no window function behind this name on Windows either: it is CreateWindowExW with an
// extended style of 0, so use CreateWindowEx when a WS_EX_ style is needed at creation.
inline HWND CreateWindowW(LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                          int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                          LPVOID param) {
    return CreateWindowExW(0, className, windowName, style, x, y, width, height, parent, menu,
                           instance, param);
}
inline HWND CreateWindow(LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                         int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                         LPVOID param) {
    return CreateWindowW(className, windowName, style, x, y, width, height, parent, menu, instance,
                         param);
}
inline LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessageW(window, message, wParam, lParam);
}
inline BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return PostMessageW(window, message, wParam, lParam);
}
inline BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    return PostThreadMessageW(threadId, message, wParam, lParam);
}
inline BOOL GetMessage(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
    return GetMessageW(msg, window, filterMin, filterMax);
}
inline BOOL PeekMessage(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT remove) {
    return PeekMessageW(msg, window, filterMin, filterMax, remove);
}
inline LRESULT DispatchMessage(const MSG *msg) { return DispatchMessageW(msg); }
inline LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}
inline LRESULT CallWindowProc(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                              LPARAM lParam) {
    return CallWindowProcW(procedure, window, message, wParam, lParam);
}
inline LONG_PTR GetWindowLongPtr(HWND window, int index) {
    return GetWindowLongPtrW(window, index);
}
inline LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value) {
    return SetWindowLongPtrW(window, index, value);
}
inline LONG GetWindowLong(HWND window, int index) { return GetWindowLongW(window, index); }
inline LONG SetWindowLong(HWND window, int index, LONG value) {
    return SetWindowLongW(window, index, value);
}
inline BOOL SetWindowText(HWND window, LPCWSTR text) { return SetWindowTextW(window, text); }
inline int GetWindowText(HWND window, LPWSTR text, int maxCount) {
    return GetWindowTextW(window, text, maxCount);
}
inline int GetWindowTextLength(HWND window) { return GetWindowTextLengthW(window); }
inline LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendDlgItemMessageW(dialog, id, message, wParam, lParam);
}
inline BOOL SetDlgItemText(HWND dialog, int id, LPCWSTR text) {
    return SetDlgItemTextW(dialog, id, text);
}
inline UINT GetDlgItemText(HWND dialog, int id, LPWSTR text, int maxCount) {
    return GetDlgItemTextW(dialog, id, text, maxCount);
}
inline HHOOK SetWindowsHookEx(int hookId, HOOKPROC procedure, HINSTANCE module, DWORD threadId) {
    return SetWindowsHookExW(hookId, procedure, module, threadId);
}
inline BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem) {
    return AppendMenuW(menu, flags, idNewItem, newItem);
}
inline BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem) {
    return InsertMenuW(menu, position, flags, idNewItem, newItem);
}
inline BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem) {
    return ModifyMenuW(menu, position, flags, idNewItem, newItem);
}
inline HMENU LoadMenu(HINSTANCE module, LPCWSTR name) { return LoadMenuW(module, name); }
inline int GetMenuString(HMENU menu, UINT item, LPWSTR text, int maxCount, UINT flags) {
    return GetMenuStringW(menu, item, text, maxCount, flags);
}
inline int DrawText(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format) {
    return DrawTextW(dc, text, count, rect, format);
}

// ---- the standard controls: styles, messages and answers ----
#define ES_LEFT 0x0000L
#define ES_MULTILINE 0x0004L
#define ES_UPPERCASE 0x0008L
#define ES_LOWERCASE 0x0010L
#define ES_PASSWORD 0x0020L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L
#define ES_NOHIDESEL 0x0100L
#define ES_READONLY 0x0800L
#define ES_WANTRETURN 0x1000L
#define ES_NUMBER 0x2000L
#define EM_GETSEL 0x00B0
// wParam is the start and lParam the end of the selection; 0 and -1 select the whole text, while a
// start of -1 removes the selection. The end position is not itself selected.
#define EM_SETSEL 0x00B1
#define EM_GETMODIFY 0x00B8
#define EM_SETMODIFY 0x00B9
#define EM_LIMITTEXT 0x00C5
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_REPLACESEL 0x00C2
#define EM_SETREADONLY 0x00CF
#define EM_SETPASSWORDCHAR 0x00CC
#define EM_GETPASSWORDCHAR 0x00D2
#define EM_GETLIMITTEXT 0x00D5

#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_RADIOBUTTON 0x00000004L
#define BS_3STATE 0x00000005L
#define BS_AUTO3STATE 0x00000006L
#define BS_GROUPBOX 0x00000007L
#define BS_AUTORADIOBUTTON 0x00000009L
// The button kinds are numbers in the low four bits: BS_AUTOCHECKBOX (3) has the bits of
// BS_DEFPUSHBUTTON and BS_CHECKBOX. Find the kind with (style & BS_TYPEMASK) and ==.
#define BS_TYPEMASK 0x0000000FL

#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
// Without this style a static control does not report clicks, so STN_CLICKED and STN_DBLCLK do not
// reach the parent.
#define SS_NOTIFY 0x00000100L

#define CBS_SIMPLE 0x0001L
#define CBS_DROPDOWN 0x0002L
// Equal to CBS_SIMPLE | CBS_DROPDOWN, so a test for CBS_DROPDOWN alone also accepts it. Compare
// the low two bits as one number.
#define CBS_DROPDOWNLIST 0x0003L
#define CBS_AUTOHSCROLL 0x0040L
#define CBS_SORT 0x0100L
#define CBS_HASSTRINGS 0x0200L
// Negative, so keep results signed when checking them. CB_GETCURSEL gives it when nothing is
// selected. For CB_GETITEMDATA it is ambiguous if -1 was stored as an item's data.
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)
#define CB_GETEDITSEL 0x0140
#define CB_LIMITTEXT 0x0141
#define CB_SETEDITSEL 0x0142
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
// The message carries no buffer size, so ask CB_GETLBTEXTLEN first and provide room for that
// length plus the terminator. LB_GETTEXT and LB_GETTEXTLEN work as the same pair.
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
// Places the text at the given index even under CBS_SORT, where CB_ADDSTRING would sort it in;
// index -1 appends. Mixing the two in a sorted list can leave it out of order.
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRING 0x014C
#define CB_SELECTSTRING 0x014D
#define CB_SETCURSEL 0x014E
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
// Matches the whole text, where CB_FINDSTRING accepts an item that merely begins with it:
// searching for "10" can stop at "100".
#define CB_FINDSTRINGEXACT 0x0158
#define CB_GETDROPPEDWIDTH 0x015F
#define CB_SETDROPPEDWIDTH 0x0160

#define LBS_NOTIFY 0x0001L
#define LBS_SORT 0x0002L
#define LBS_OWNERDRAWFIXED 0x0010L
#define LBS_HASSTRINGS 0x0040L
#define LBS_MULTIPLESEL 0x0008L
#define LBS_NOINTEGRALHEIGHT 0x0100L
#define LBS_EXTENDEDSEL 0x0800L
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
// For single-selection lists; lists with LBS_MULTIPLESEL or LBS_EXTENDEDSEL use LB_SETSEL. An
// index of -1 clears the selection.
#define LB_SETCURSEL 0x0186
#define LB_GETCURSEL 0x0188
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_SELECTSTRING 0x018C
#define LB_FINDSTRING 0x018F
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_FINDSTRINGEXACT 0x01A2
#define LB_SELITEMRANGEEX 0x0183
#define LB_SETSEL 0x0185
#define LB_GETSEL 0x0187
#define LB_GETSELCOUNT 0x0190
#define LB_GETSELITEMS 0x0191
// Carries first and last in the two words of lParam, which limits them to 16 bits.
// LB_SELITEMRANGEEX passes them in wParam and lParam and so reaches larger indexes.
#define LB_SELITEMRANGE 0x019B
#define LB_SETANCHORINDEX 0x019C
#define LB_GETANCHORINDEX 0x019D
#define LB_SETCARETINDEX 0x019E
#define LB_GETCARETINDEX 0x019F
#define LB_GETITEMRECT 0x0198
#define LB_GETITEMHEIGHT 0x01A1

// ---- dialogs ----
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_CONTROL 0x0400L
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
// The high word of a dialog's answer to DM_GETDEFID, with the default button's id in the low word.
// Check it before using the id: a window that does not know the message typically answers 0, which
// lacks this mark.
#define DC_HASDEFID 0x534B
#define WC_DIALOG L"#32770"
// Enter, Escape and Tab for a dialog whose window or control the message is for; TRUE when the
// dialog used the message.
BOOL WINAPI IsDialogMessageW(HWND dialog, LPMSG message);
// In a message loop this goes before TranslateMessage and DispatchMessage, and both are skipped
// when it returns TRUE; otherwise a key the dialog has already used would be handled a second
// time.
inline BOOL IsDialogMessage(HWND dialog, LPMSG message) { return IsDialogMessageW(dialog, message); }
