// Message maps: the static tables a CCmdTarget class declares with DECLARE_MESSAGE_MAP and fills
// with BEGIN_MESSAGE_MAP ... END_MESSAGE_MAP() and the ON_* entries. Each entry holds a thunk, a
// plain function generated for the entry that converts the message's arguments to the handler's
// parameters and calls it; the handler's signature is checked where the entry is written.
// A command's code is pointer-sized (INT_PTR), because callers pass pointers through it.
#pragma once

#include "lumarc/mfc/afx_defs.h"
#include "lumarc/mfc/geometry.h"
#include "winuser.h"

// Pointers to these types are enough for the signatures below, so they stay incomplete here. The
// downcast in LUMARC_MAP_THUNK does need the full class, so a map has to be written where
// ThisClass is defined and visibly derives from CCmdTarget.
class CCmdTarget;
class CWnd;
class CCmdUI;
class CMenu;
class CDC;
class CScrollBar;

// The framework's own window messages.
#define WM_QUERYAFXWNDPROC 0x0360
#define WM_SIZEPARENT 0x0361
#define WM_SETMESSAGESTRING 0x0362
#define WM_IDLEUPDATECMDUI 0x0363
#define WM_INITIALUPDATE 0x0364
#define WM_COMMANDHELP 0x0365
#define WM_HELPHITTEST 0x0366
#define WM_EXITHELPMODE 0x0367
// A control's WM_COMMAND or WM_NOTIFY offered back to the control is WM_REFLECT_BASE + message.
#define WM_REFLECT_BASE 0xBC00

// The codes of OnCmdMsg for a command and for its update (CCmdUI in pExtra).
#define CN_COMMAND 0
// An update entry stores this as the UINT 0xFFFFFFFF, while the control and notify macros narrow
// their codes to a WORD, at most 0xFFFF. An update entry therefore cannot be equal in code to a
// notification entry for the same id.
#define CN_UPDATE_COMMAND_UI (-1)

namespace lumarc::mfc {

// What a thunk receives: the window message, or the routed command with its id, code and extra.
struct MessageArgs {
    // Window-message thunks read only wParam and lParam; command and notify thunks read only id
    // and extra. The zero defaults let a caller fill just the half that its route uses. No
    // signature below reads message or code.
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    UINT id = 0;
    INT_PTR code = 0;
    // The pointee depends on the entry that matched: a CCmdUI for CmdUpdate, an AFX_NOTIFY for the
    // notify signatures, the sender's own data for CmdExtra. The type is lost in void *, so the
    // compiler cannot catch a mismatch.
    void *extra = nullptr;
};

// A command thunk answers whether the command was handled; a message thunk, the message's result.
using MessageThunk = LRESULT (*)(CCmdTarget *target, const MessageArgs &args);

} // namespace lumarc::mfc

// A plain function pointer, not a pointer to member: it is called as pfn(target, args) and must
// not be cast to a handler's member type.
typedef lumarc::mfc::MessageThunk AFX_PMSG;

// LUMARC_MAP_ENTRY and the terminator in END_MESSAGE_MAP fill this aggregate by position, so
// reordering or inserting a field means changing both.
struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    // The notification code (LOWORD of OnCmdMsg's code), 0 for window messages.
    UINT nCode;
    // nID and nLastID bound the range with both ends included: a single command is written as id,
    // id. Window messages and reflected notifications carry 0, 0 because they are not selected by
    // id.
    UINT nID;
    UINT nLastID;
    // 0 marks the end of a table.
    UINT_PTR nSig;
    // Null only in the terminating entry, so nSig has to be tested before this is called.
    AFX_PMSG pfn;
};

struct AFX_MSGMAP {
    // The base class is reached through a function rather than a table address, because each map
    // is a static inside its GetThisMessageMap and is set up without depending on the
    // initialization order of other source files.
    const AFX_MSGMAP *(PASCAL *pfnGetBaseMap)();
    // No count is stored; a scan has to stop at the entry whose nSig is AfxSig_end.
    const AFX_MSGMAP_ENTRY *lpEntries;
};

// What OnCmdMsg fills instead of calling, when asked for the handler (the update loop's probe).
struct AFX_CMDHANDLERINFO {
    CCmdTarget *pTarget;
    // A thunk, which needs pTarget as its first argument and casts it down to the class whose map
    // held the entry. The two fields are only meaningful as a pair.
    AFX_PMSG pmf;
};

// pExtra of the WM_NOTIFY routes.
struct AFX_NOTIFY {
    // The handler writes the notification's result here. It is separate from the thunk's return
    // value, which only says whether the notification was handled.
    LRESULT *pResult;
    NMHDR *pNMHDR;
};

// Each thunk already has its handler's signature compiled in, so nSig only has to tell a real
// entry from the end of the table.
#define AfxSig_end 0
#define AfxSig_entry 1

namespace lumarc::mfc::detail {

// Framework services the thunks need; defined in platmfc.
CWnd *WindowFromHandle(HWND window);
CMenu *MenuFromHandle(HMENU menu);
CDC *DcFromHandle(HDC dc);
CScrollBar *ScrollBarFromHandle(HWND window);
// Runs an update handler the way the framework does: the command stops being routed unless the
// handler calls ContinueRouting. Returns whether it was handled.
BOOL RunUpdateHandler(void *cmdUI, void (*call)(void *context, CCmdUI *ui), void *context);

// The cast through short keeps the sign of a 16-bit coordinate: a low word of 0xFFF6 gives -10,
// where LOWORD alone would give 65526.
inline int SignedLow(LPARAM value) { return static_cast<short>(LOWORD(value)); }
inline int SignedHigh(LPARAM value) { return static_cast<short>(HIWORD(value)); }

// One structure per handler signature: Member<C> is the handler's type in class C, Invoke calls
// it with the arguments taken from the message.
struct CmdVoid {
    // The alias gives LUMARC_MAP_THUNK an exact type to cast &ThisClass::member to. That cast
    // picks the right overload, accepts a handler inherited from a base class, and fails to
    // compile when the parameters or return type differ.
    template <class C> using Member = void (C::*)();
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &) {
        (self->*f)();
        // A void handler has no way to decline, so the command counts as handled. Signatures with
        // a BOOL handler exist for those that may need to pass it on.
        return TRUE;
    }
};
struct CmdBool {
    template <class C> using Member = BOOL (C::*)();
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &) {
        // The handler's own BOOL is the answer, so FALSE reports the notification as not handled.
        return (self->*f)();
    }
};
// One handler serves a whole range and receives the id that was actually sent, not the entry's
// first id: with a range of 100 to 109 and command 104 it gets 104.
struct CmdRange {
    template <class C> using Member = void (C::*)(UINT);
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &args) {
        (self->*f)(args.id);
        return TRUE;
    }
};
// Also used by ON_COMMAND_EX for a single id, so that handler must take the UINT as well, even
// though it can have only one value there.
struct CmdRangeBool {
    template <class C> using Member = BOOL (C::*)(UINT);
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &args) {
        return (self->*f)(args.id);
    }
};
struct CmdExtra {
    template <class C> using Member = BOOL (C::*)(void *);
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &args) {
        // The pointer is passed on untouched; sender and handler must agree on what it points to.
        return (self->*f)(args.extra);
    }
};
struct CmdUpdate {
    template <class C> using Member = void (C::*)(CCmdUI *);
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &args) {
        // RunUpdateHandler is an ordinary function taking a plain function pointer, which a
        // capturing lambda cannot become. The object and the member pointer therefore travel
        // together through the void * context.
        struct Context {
            C *self;
            Member<C> f;
        } context{self, f};
        // The context lives in this stack frame, so it is valid only while RunUpdateHandler runs
        // and must not be kept for a later call.
        return RunUpdateHandler(
            args.extra,
            [](void *raw, CCmdUI *ui) {
                // The cast has to name the same Context type whose address is passed below, since
                // void * carries no check.
                auto *bound = static_cast<Context *>(raw);
                (bound->self->*bound->f)(ui);
            },
            &context);
    }
};
struct Notify {
    template <class C> using Member = void (C::*)(NMHDR *, LRESULT *);
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &args) {
        // The route must supply an AFX_NOTIFY in extra; it is dereferenced without a test.
        auto *notify = static_cast<AFX_NOTIFY *>(args.extra);
        (self->*f)(notify->pNMHDR, notify->pResult);
        // TRUE means handled; the value for the control goes through pResult instead.
        return TRUE;
    }
};
// As Notify, but the handler's BOOL decides whether the notification counts as handled,
// independently of what it stores in pResult.
struct NotifyBool {
    template <class C> using Member = BOOL (C::*)(NMHDR *, LRESULT *);
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &args) {
        auto *notify = static_cast<AFX_NOTIFY *>(args.extra);
        return (self->*f)(notify->pNMHDR, notify->pResult);
    }
};
struct NotifyRange {
    template <class C> using Member = void (C::*)(UINT, NMHDR *, LRESULT *);
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &args) {
        auto *notify = static_cast<AFX_NOTIFY *>(args.extra);
        (self->*f)(args.id, notify->pNMHDR, notify->pResult);
        return TRUE;
    }
};
// Serves ON_NOTIFY_EX too, so a handler for a single id still receives the id as its first
// parameter.
struct NotifyRangeBool {
    template <class C> using Member = BOOL (C::*)(UINT, NMHDR *, LRESULT *);
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &args) {
        auto *notify = static_cast<AFX_NOTIFY *>(args.extra);
        return (self->*f)(args.id, notify->pNMHDR, notify->pResult);
    }
};
// The undecoded form: the handler unpacks both parameters itself, and its return value becomes the
// message's result unchanged.
struct Message {
    template <class C> using Member = LRESULT (C::*)(WPARAM, LPARAM);
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &args) {
        return (self->*f)(args.wParam, args.lParam);
    }
};
struct ThreadMessage {
    template <class C> using Member = void (C::*)(WPARAM, LPARAM);
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &args) {
        (self->*f)(args.wParam, args.lParam);
        // Unlike Void, this returns TRUE after a void handler: the value reports that the message
        // was handled rather than giving a window message's result.
        return TRUE;
    }
};
// Takes the same handler type as CmdVoid but returns 0, because here the value is the message's
// result and not a handled flag. Using one in place of the other would compile and change the
// meaning.
struct Void {
    template <class C> using Member = void (C::*)();
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &) {
        (self->*f)();
        return 0;
    }
};
struct Create {
    template <class C> using Member = int (C::*)(LPCREATESTRUCT);
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &args) {
        // The int widens to LRESULT with its sign, so a handler's -1 arrives as -1, which for
        // WM_CREATE makes window creation fail.
        return (self->*f)(reinterpret_cast<LPCREATESTRUCT>(args.lParam));
    }
};
struct NcCreate {
    template <class C> using Member = BOOL (C::*)(LPCREATESTRUCT);
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &args) {
        // For WM_NCCREATE the failure value is FALSE, not the -1 of WM_CREATE.
        return (self->*f)(reinterpret_cast<LPCREATESTRUCT>(args.lParam));
    }
};
// Width and height are unsigned words, so they are taken without sign extension, unlike the
// coordinates in Move: lParam 0x02580320 gives 800 by 600.
struct Size {
    template <class C> using Member = void (C::*)(UINT, int, int);
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &args) {
        (self->*f)(static_cast<UINT>(args.wParam), LOWORD(args.lParam), HIWORD(args.lParam));
        return 0;
    }
};
// A window may lie left of or above the origin, so both words are sign-extended: lParam 0x0014FFF6
// gives x = -10, y = 20.
struct Move {
    template <class C> using Member = void (C::*)(int, int);
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &args) {
        (self->*f)(SignedLow(args.lParam), SignedHigh(args.lParam));
        return 0;
    }
};
// The window passed is the other one in the change: the one losing focus for WM_SETFOCUS, the one
// receiving it for WM_KILLFOCUS. The handle in wParam can be null.
struct Focus {
    template <class C> using Member = void (C::*)(CWnd *);
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &args) {
        (self->*f)(WindowFromHandle(reinterpret_cast<HWND>(args.wParam)));
        return 0;
    }
};
// The handler type equals that of Focus, but WM_CAPTURECHANGED carries the window in lParam, so
// the two are not interchangeable.
struct CaptureChanged {
    template <class C> using Member = void (C::*)(CWnd *);
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &args) {
        (self->*f)(WindowFromHandle(reinterpret_cast<HWND>(args.lParam)));
        return 0;
    }
};
// wParam packs two values: the activation state in the low word and the minimized flag in the high
// word. 0x00010002 gives state 2 and a nonzero flag.
struct Activate {
    template <class C> using Member = void (C::*)(UINT, CWnd *, BOOL);
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &args) {
        (self->*f)(LOWORD(args.wParam), WindowFromHandle(reinterpret_cast<HWND>(args.lParam)),
                   HIWORD(args.wParam));
        return 0;
    }
};
struct MouseActivate {
    template <class C> using Member = int (C::*)(CWnd *, UINT, UINT);
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &args) {
        return (self->*f)(WindowFromHandle(reinterpret_cast<HWND>(args.wParam)),
                          LOWORD(args.lParam), HIWORD(args.lParam));
    }
};
// Shared by mouse moves and the button messages: wParam holds the key and button flags, lParam the
// packed position in client coordinates.
struct Mouse {
    template <class C> using Member = void (C::*)(UINT, CPoint);
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &args) {
        (self->*f)(static_cast<UINT>(args.wParam), CPoint(args.lParam));
        return 0;
    }
};
struct HelpInfo {
    template <class C> using Member = BOOL (C::*)(HELPINFO *);
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &args) {
        return (self->*f)(reinterpret_cast<HELPINFO *>(args.lParam));
    }
};
// Shared by the key and character messages. The low word of lParam is the repeat count and the
// high word the flags: 0x401E0001 gives a count of 1 and flags 0x401E, whose low byte is the scan
// code 0x1E.
struct Key {
    template <class C> using Member = void (C::*)(UINT, UINT, UINT);
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &args) {
        (self->*f)(static_cast<UINT>(args.wParam), LOWORD(args.lParam), HIWORD(args.lParam));
        return 0;
    }
};
// The timer id keeps its pointer width, so an id made from an address is not cut to 32 bits.
struct TimerTick {
    template <class C> using Member = void (C::*)(UINT_PTR);
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &args) {
        (self->*f)(static_cast<UINT_PTR>(args.wParam));
        return 0;
    }
};
// A nonzero answer tells the system that the background has been erased; zero leaves it marked for
// erasing.
struct EraseBackground {
    template <class C> using Member = BOOL (C::*)(CDC *);
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &args) {
        return (self->*f)(DcFromHandle(reinterpret_cast<HDC>(args.wParam)));
    }
};
// An lParam of 0 means the message came from a ShowWindow call rather than from a change in the
// owner window.
struct ShowWindow {
    template <class C> using Member = void (C::*)(BOOL, UINT);
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &args) {
        (self->*f)(static_cast<BOOL>(args.wParam), static_cast<UINT>(args.lParam));
        return 0;
    }
};
// The low word of lParam is the position of the item that opens the popup, the high word is
// nonzero for the window menu.
struct InitMenuPopup {
    template <class C> using Member = void (C::*)(CMenu *, UINT, BOOL);
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &args) {
        (self->*f)(MenuFromHandle(reinterpret_cast<HMENU>(args.wParam)), LOWORD(args.lParam),
                   HIWORD(args.lParam));
        return 0;
    }
};
// The point is in screen coordinates, unlike the client coordinates Mouse delivers for button
// messages.
struct ContextMenu {
    template <class C> using Member = void (C::*)(CWnd *, CPoint);
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &args) {
        (self->*f)(WindowFromHandle(reinterpret_cast<HWND>(args.wParam)), CPoint(args.lParam));
        return 0;
    }
};
struct DialogCode {
    template <class C> using Member = UINT (C::*)();
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &) {
        return (self->*f)();
    }
};
struct Enable {
    template <class C> using Member = void (C::*)(BOOL);
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &args) {
        (self->*f)(static_cast<BOOL>(args.wParam));
        return 0;
    }
};
// The result matters here, unlike in Enable: when the title bar is about to become inactive, FALSE
// prevents the change.
struct NcActivate {
    template <class C> using Member = BOOL (C::*)(BOOL);
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &args) {
        return (self->*f)(static_cast<BOOL>(args.wParam));
    }
};
// Serves both position messages. The structure belongs to the sender: while the change is pending,
// a handler can alter it through the pointer, and the pointer must not be kept afterwards.
struct WindowPos {
    template <class C> using Member = void (C::*)(WINDOWPOS *);
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &args) {
        (self->*f)(reinterpret_cast<WINDOWPOS *>(args.lParam));
        return 0;
    }
};
// The low word of lParam is the hit-test code, the high word the mouse message that caused it.
// TRUE ends further processing of the cursor message.
struct SetCursor {
    template <class C> using Member = BOOL (C::*)(CWnd *, UINT, UINT);
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &args) {
        return (self->*f)(WindowFromHandle(reinterpret_cast<HWND>(args.wParam)),
                          LOWORD(args.lParam), HIWORD(args.lParam));
    }
};
// The position is only 16 bits wide, so scroll ranges beyond 65535 cannot be read from it. lParam
// is null when the message comes from a window's own scroll bar rather than a scroll bar control.
struct Scroll {
    template <class C> using Member = void (C::*)(UINT, UINT, CScrollBar *);
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &args) {
        (self->*f)(LOWORD(args.wParam), HIWORD(args.wParam),
                   ScrollBarFromHandle(reinterpret_cast<HWND>(args.lParam)));
        return 0;
    }
};
// Both the child losing activation and the one gaining it receive this message, with the former in
// wParam and the latter in lParam. The handler takes them in the opposite order, activated first.
struct MdiActivate {
    template <class C> using Member = void (C::*)(BOOL, CWnd *, CWnd *);
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &args) {
        auto activated = reinterpret_cast<HWND>(args.lParam);
        (self->*f)(self->m_hWnd == activated, WindowFromHandle(activated),
                   WindowFromHandle(reinterpret_cast<HWND>(args.wParam)));
        return 0;
    }
};
// lParam stays whole because its layout depends on the message and on the value in wParam.
struct UintLparam {
    template <class C> using Member = void (C::*)(UINT, LPARAM);
    template <class C> static LRESULT Invoke(C *self, Member<C> f, const MessageArgs &args) {
        (self->*f)(static_cast<UINT>(args.wParam), args.lParam);
        return 0;
    }
};

} // namespace lumarc::mfc::detail

// ---- declaring and defining maps ----

// clang-format off
#define DECLARE_MESSAGE_MAP()                                                                      \
protected:                                                                                         \
    static const AFX_MSGMAP *PASCAL GetThisMessageMap();                                           \
    const AFX_MSGMAP *GetMessageMap() const override;

// Opens a function body and an array that only END_MESSAGE_MAP closes, so nothing but entries may
// stand between the two. ThisClass is marked unused because a map without entries never names it.
// The thunks are written inside a member function, which lets them reach protected and private
// handlers.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                     \
    const AFX_MSGMAP *theClass::GetMessageMap() const { return GetThisMessageMap(); }              \
    const AFX_MSGMAP *PASCAL theClass::GetThisMessageMap() {                                       \
        typedef theClass ThisClass __attribute__((unused));                                       \
        typedef baseClass TheBaseClass;                                                            \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

// Adds the terminator that every scan relies on and links to the base class's map, so the base
// needs its own GetThisMessageMap. Both tables are static, so the returned pointer stays valid
// after the call.
#define END_MESSAGE_MAP()                                                                          \
            {0, 0, 0, 0, AfxSig_end, nullptr}};                                                    \
        static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap,                    \
                                              &_messageEntries[0]};                                \
        return &messageMap;                                                                        \
    }
// clang-format on

// The thunk of one entry: calls ThisClass::member, whose type the signature fixes.
#define LUMARC_MAP_THUNK(signature, member)                                                        \
    [](CCmdTarget *lumarcTarget, const ::lumarc::mfc::MessageArgs &lumarcArgs) -> LRESULT {        \
        using LumarcSignature = ::lumarc::mfc::detail::signature;                                  \
        return LumarcSignature::Invoke(                                                            \
            static_cast<ThisClass *>(lumarcTarget),                                                \
            static_cast<LumarcSignature::Member<ThisClass>>(&ThisClass::member), lumarcArgs);      \
    }

// The casts to UINT allow negative codes and enumerators inside braces, where narrowing would not
// compile. The trailing comma is part of the macro, so entries are written one after another
// without separators.
#define LUMARC_MAP_ENTRY(message, code, first, last, signature, member)                            \
    {static_cast<UINT>(message),                                                                   \
     static_cast<UINT>(code),                                                                      \
     static_cast<UINT>(first),                                                                     \
     static_cast<UINT>(last),                                                                      \
     AfxSig_entry,                                                                                 \
     LUMARC_MAP_THUNK(signature, member)},

// ---- commands and their updates ----
#define ON_COMMAND(id, memberFxn)                                                                  \
    LUMARC_MAP_ENTRY(WM_COMMAND, CN_COMMAND, id, id, CmdVoid, memberFxn)
// The handler takes the id and returns BOOL; FALSE leaves the command unhandled by this entry.
#define ON_COMMAND_EX(id, memberFxn)                                                               \
    LUMARC_MAP_ENTRY(WM_COMMAND, CN_COMMAND, id, id, CmdRangeBool, memberFxn)
#define ON_COMMAND_RANGE(id, idLast, memberFxn)                                                    \
    LUMARC_MAP_ENTRY(WM_COMMAND, CN_COMMAND, id, idLast, CmdRange, memberFxn)
#define ON_COMMAND_EX_RANGE(id, idLast, memberFxn)                                                 \
    LUMARC_MAP_ENTRY(WM_COMMAND, CN_COMMAND, id, idLast, CmdRangeBool, memberFxn)
// A command whose handler takes OnCmdMsg's pExtra and answers with its own BOOL (requests
// between objects); reached with code 0 only.
#define ON_COMMAND_PEXTRA(id, memberFxn)                                                           \
    LUMARC_MAP_ENTRY(WM_COMMAND, CN_COMMAND, id, id, CmdExtra, memberFxn)
// Pairs with an ON_COMMAND for the same id; only the code keeps the two entries apart, so both can
// stand in one map.
#define ON_UPDATE_COMMAND_UI(id, memberFxn)                                                        \
    LUMARC_MAP_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, id, id, CmdUpdate, memberFxn)
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn)                                          \
    LUMARC_MAP_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, id, idLast, CmdUpdate, memberFxn)

// ---- control notifications (WM_COMMAND from a child control) ----
#define ON_CONTROL(notifyCode, id, memberFxn)                                                      \
    LUMARC_MAP_ENTRY(WM_COMMAND, static_cast<WORD>(notifyCode), id, id, CmdVoid, memberFxn)
// The handler learns which control sent the notification from its UINT parameter, but not which
// code, so different codes need different handlers or entries.
#define ON_CONTROL_RANGE(notifyCode, id, idLast, memberFxn)                                        \
    LUMARC_MAP_ENTRY(WM_COMMAND, static_cast<WORD>(notifyCode), id, idLast, CmdRange, memberFxn)
// The control handles its own notification here, so no id is needed and both bounds are 0. The
// message is 0xBC00 + 0x0111 = 0xBD11, which keeps it apart from commands sent by the control's
// children.
#define ON_CONTROL_REFLECT(notifyCode, memberFxn)                                                  \
    LUMARC_MAP_ENTRY(WM_REFLECT_BASE + WM_COMMAND, static_cast<WORD>(notifyCode), 0, 0, CmdVoid,   \
                     memberFxn)
#define ON_CONTROL_REFLECT_EX(notifyCode, memberFxn)                                               \
    LUMARC_MAP_ENTRY(WM_REFLECT_BASE + WM_COMMAND, static_cast<WORD>(notifyCode), 0, 0, CmdBool,   \
                     memberFxn)
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_BN_SETFOCUS(id, memberFxn) ON_CONTROL(BN_SETFOCUS, id, memberFxn)
#define ON_BN_KILLFOCUS(id, memberFxn) ON_CONTROL(BN_KILLFOCUS, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_MAXTEXT(id, memberFxn) ON_CONTROL(EN_MAXTEXT, id, memberFxn)
// Codes of different control classes can share a number, as CBN_SELCHANGE and LBN_SELCHANGE do.
// Matching goes by id and code, so the macro does not check what kind of control has the id.
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_DBLCLK(id, memberFxn) ON_CONTROL(CBN_DBLCLK, id, memberFxn)
#define ON_CBN_SETFOCUS(id, memberFxn) ON_CONTROL(CBN_SETFOCUS, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(CBN_KILLFOCUS, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_EDITUPDATE(id, memberFxn) ON_CONTROL(CBN_EDITUPDATE, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(CBN_CLOSEUP, id, memberFxn)
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(CBN_SELENDOK, id, memberFxn)
#define ON_CBN_SELENDCANCEL(id, memberFxn) ON_CONTROL(CBN_SELENDCANCEL, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_LBN_SETFOCUS(id, memberFxn) ON_CONTROL(LBN_SETFOCUS, id, memberFxn)
#define ON_LBN_KILLFOCUS(id, memberFxn) ON_CONTROL(LBN_KILLFOCUS, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)
#define ON_STN_DBLCLK(id, memberFxn) ON_CONTROL(STN_DBLCLK, id, memberFxn)

// ---- WM_NOTIFY ----
#define ON_NOTIFY(notifyCode, id, memberFxn)                                                       \
    LUMARC_MAP_ENTRY(WM_NOTIFY, static_cast<WORD>(notifyCode), id, id, Notify, memberFxn)
// Common notification codes are negative; the WORD cast stores NM_CLICK, -2, as 0xFFFE, in line
// with the low word kept in nCode.
#define ON_NOTIFY_RANGE(notifyCode, id, idLast, memberFxn)                                         \
    LUMARC_MAP_ENTRY(WM_NOTIFY, static_cast<WORD>(notifyCode), id, idLast, NotifyRange, memberFxn)
#define ON_NOTIFY_EX(notifyCode, id, memberFxn)                                                    \
    LUMARC_MAP_ENTRY(WM_NOTIFY, static_cast<WORD>(notifyCode), id, id, NotifyRangeBool, memberFxn)
#define ON_NOTIFY_EX_RANGE(notifyCode, id, idLast, memberFxn)                                      \
    LUMARC_MAP_ENTRY(WM_NOTIFY, static_cast<WORD>(notifyCode), id, idLast, NotifyRangeBool,        \
                     memberFxn)
// Gives 0xBC00 + 0x004E = 0xBC4E as the message, distinct from a reflected WM_COMMAND.
#define ON_NOTIFY_REFLECT(notifyCode, memberFxn)                                                   \
    LUMARC_MAP_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, static_cast<WORD>(notifyCode), 0, 0, Notify,     \
                     memberFxn)
#define ON_NOTIFY_REFLECT_EX(notifyCode, memberFxn)                                                \
    LUMARC_MAP_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, static_cast<WORD>(notifyCode), 0, 0, NotifyBool, \
                     memberFxn)

// ---- window messages ----
#define ON_MESSAGE(message, memberFxn) LUMARC_MAP_ENTRY(message, 0, 0, 0, Message, memberFxn)
// The handler sees neither parameter, and the message's result is always 0.
#define ON_MESSAGE_VOID(message, memberFxn) LUMARC_MAP_ENTRY(message, 0, 0, 0, Void, memberFxn)
#define ON_THREAD_MESSAGE(message, memberFxn)                                                      \
    LUMARC_MAP_ENTRY(message, 0, 0, 0, ThreadMessage, memberFxn)

// The ON_WM_ macros take no arguments: the handler's name and signature are fixed, and a class
// lacking a matching member fails to compile at its map.
#define ON_WM_CREATE() LUMARC_MAP_ENTRY(WM_CREATE, 0, 0, 0, Create, OnCreate)
#define ON_WM_NCCREATE() LUMARC_MAP_ENTRY(WM_NCCREATE, 0, 0, 0, NcCreate, OnNcCreate)
#define ON_WM_DESTROY() LUMARC_MAP_ENTRY(WM_DESTROY, 0, 0, 0, Void, OnDestroy)
#define ON_WM_NCDESTROY() LUMARC_MAP_ENTRY(WM_NCDESTROY, 0, 0, 0, Void, OnNcDestroy)
#define ON_WM_CLOSE() LUMARC_MAP_ENTRY(WM_CLOSE, 0, 0, 0, Void, OnClose)
#define ON_WM_PAINT() LUMARC_MAP_ENTRY(WM_PAINT, 0, 0, 0, Void, OnPaint)
#define ON_WM_ERASEBKGND() LUMARC_MAP_ENTRY(WM_ERASEBKGND, 0, 0, 0, EraseBackground, OnEraseBkgnd)
#define ON_WM_SIZE() LUMARC_MAP_ENTRY(WM_SIZE, 0, 0, 0, Size, OnSize)
#define ON_WM_MOVE() LUMARC_MAP_ENTRY(WM_MOVE, 0, 0, 0, Move, OnMove)
#define ON_WM_SETFOCUS() LUMARC_MAP_ENTRY(WM_SETFOCUS, 0, 0, 0, Focus, OnSetFocus)
#define ON_WM_KILLFOCUS() LUMARC_MAP_ENTRY(WM_KILLFOCUS, 0, 0, 0, Focus, OnKillFocus)
#define ON_WM_ACTIVATE() LUMARC_MAP_ENTRY(WM_ACTIVATE, 0, 0, 0, Activate, OnActivate)
#define ON_WM_MOUSEACTIVATE()                                                                      \
    LUMARC_MAP_ENTRY(WM_MOUSEACTIVATE, 0, 0, 0, MouseActivate, OnMouseActivate)
#define ON_WM_NCACTIVATE() LUMARC_MAP_ENTRY(WM_NCACTIVATE, 0, 0, 0, NcActivate, OnNcActivate)
#define ON_WM_MOUSEMOVE() LUMARC_MAP_ENTRY(WM_MOUSEMOVE, 0, 0, 0, Mouse, OnMouseMove)
#define ON_WM_LBUTTONDOWN() LUMARC_MAP_ENTRY(WM_LBUTTONDOWN, 0, 0, 0, Mouse, OnLButtonDown)
#define ON_WM_LBUTTONUP() LUMARC_MAP_ENTRY(WM_LBUTTONUP, 0, 0, 0, Mouse, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() LUMARC_MAP_ENTRY(WM_LBUTTONDBLCLK, 0, 0, 0, Mouse, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() LUMARC_MAP_ENTRY(WM_RBUTTONDOWN, 0, 0, 0, Mouse, OnRButtonDown)
#define ON_WM_RBUTTONUP() LUMARC_MAP_ENTRY(WM_RBUTTONUP, 0, 0, 0, Mouse, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() LUMARC_MAP_ENTRY(WM_RBUTTONDBLCLK, 0, 0, 0, Mouse, OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN() LUMARC_MAP_ENTRY(WM_MBUTTONDOWN, 0, 0, 0, Mouse, OnMButtonDown)
#define ON_WM_MBUTTONUP() LUMARC_MAP_ENTRY(WM_MBUTTONUP, 0, 0, 0, Mouse, OnMButtonUp)
// The one window-message macro here whose name differs from its message: it matches WM_HELP.
#define ON_WM_HELPINFO() LUMARC_MAP_ENTRY(WM_HELP, 0, 0, 0, HelpInfo, OnHelpInfo)
#define ON_WM_KEYDOWN() LUMARC_MAP_ENTRY(WM_KEYDOWN, 0, 0, 0, Key, OnKeyDown)
#define ON_WM_KEYUP() LUMARC_MAP_ENTRY(WM_KEYUP, 0, 0, 0, Key, OnKeyUp)
#define ON_WM_CHAR() LUMARC_MAP_ENTRY(WM_CHAR, 0, 0, 0, Key, OnChar)
#define ON_WM_SYSKEYDOWN() LUMARC_MAP_ENTRY(WM_SYSKEYDOWN, 0, 0, 0, Key, OnSysKeyDown)
#define ON_WM_TIMER() LUMARC_MAP_ENTRY(WM_TIMER, 0, 0, 0, TimerTick, OnTimer)
#define ON_WM_SHOWWINDOW() LUMARC_MAP_ENTRY(WM_SHOWWINDOW, 0, 0, 0, ShowWindow, OnShowWindow)
#define ON_WM_INITMENUPOPUP()                                                                      \
    LUMARC_MAP_ENTRY(WM_INITMENUPOPUP, 0, 0, 0, InitMenuPopup, OnInitMenuPopup)
#define ON_WM_CONTEXTMENU() LUMARC_MAP_ENTRY(WM_CONTEXTMENU, 0, 0, 0, ContextMenu, OnContextMenu)
#define ON_WM_GETDLGCODE() LUMARC_MAP_ENTRY(WM_GETDLGCODE, 0, 0, 0, DialogCode, OnGetDlgCode)
#define ON_WM_ENABLE() LUMARC_MAP_ENTRY(WM_ENABLE, 0, 0, 0, Enable, OnEnable)
#define ON_WM_CAPTURECHANGED()                                                                     \
    LUMARC_MAP_ENTRY(WM_CAPTURECHANGED, 0, 0, 0, CaptureChanged, OnCaptureChanged)
#define ON_WM_WINDOWPOSCHANGED()                                                                   \
    LUMARC_MAP_ENTRY(WM_WINDOWPOSCHANGED, 0, 0, 0, WindowPos, OnWindowPosChanged)
// Uses the same signature as the changed message, but arrives before the move or resize, when
// edits to the structure still take effect.
#define ON_WM_WINDOWPOSCHANGING()                                                                  \
    LUMARC_MAP_ENTRY(WM_WINDOWPOSCHANGING, 0, 0, 0, WindowPos, OnWindowPosChanging)
#define ON_WM_SETCURSOR() LUMARC_MAP_ENTRY(WM_SETCURSOR, 0, 0, 0, SetCursor, OnSetCursor)
#define ON_WM_HSCROLL() LUMARC_MAP_ENTRY(WM_HSCROLL, 0, 0, 0, Scroll, OnHScroll)
#define ON_WM_VSCROLL() LUMARC_MAP_ENTRY(WM_VSCROLL, 0, 0, 0, Scroll, OnVScroll)
// The entry behind a handler such as CMDIChildWnd::OnMDIActivate; it belongs in the child's map,
// since the thunk compares the child's own handle.
#define ON_WM_MDIACTIVATE() LUMARC_MAP_ENTRY(WM_MDIACTIVATE, 0, 0, 0, MdiActivate, OnMDIActivate)
#define ON_WM_SYSCOMMAND() LUMARC_MAP_ENTRY(WM_SYSCOMMAND, 0, 0, 0, UintLparam, OnSysCommand)
#define ON_WM_PARENTNOTIFY() LUMARC_MAP_ENTRY(WM_PARENTNOTIFY, 0, 0, 0, UintLparam, OnParentNotify)
#define ON_WM_CANCELMODE() LUMARC_MAP_ENTRY(WM_CANCELMODE, 0, 0, 0, Void, OnCancelMode)
