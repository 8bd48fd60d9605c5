// Long operations: message pumping, cancelling by Escape with the abort question, status texts.
#include "lumarc/grid/long_operation.h"

#include <lumarc/mfc/window_manager.h>
#include <lumarc/ui_driver.h>

#include <mutex>

namespace {

// Keeps the interface alive during a long loop: the loop calls NeedMessages at each step and, when
// that says so, DoMessages, which pumps messages, looks for an Escape press and may ask whether to
// abort. Nesting depth and a pending Escape are shared by the operations of one thread, while the
// texts are shared by the process under a mutex. When the outermost operation ends, the done text
// goes to the status line.
constexpr unsigned kMessageInterval = 500;

// Operations nest per thread (the UI thread); the texts are the process's.
struct LongOperationState {
    int depth = 0;
    bool escapePressed = false;
};

LongOperationState &State() {
    thread_local LongOperationState state;
    return state;
}

struct LongOperationTexts {
    std::mutex mutex;
    CString doneText = L"Ready";
    CString abortQuestion = L"Cancel the operation?";
};

LongOperationTexts &Texts() {
    static LongOperationTexts texts;
    return texts;
}

CString DoneText() {
    std::lock_guard<std::mutex> lock(Texts().mutex);
    return Texts().doneText;
}

CString AbortQuestion() {
    std::lock_guard<std::mutex> lock(Texts().mutex);
    return Texts().abortQuestion;
}

// Bit 0 of GetKeyState flips with each press of the key, so a reading that differs from an earlier
// one reveals a press even after the key is up again.
BOOL EscapeToggle() { return (GetKeyState(VK_ESCAPE) & 1) != 0; }

HWND StatusFrame() {
    CWnd *main = AfxGetMainWnd();
    return CWnd::GetSafeHwndOf(main);
}

} // namespace

CGXLongOperation::CGXLongOperation() : m_escapeToggle(EscapeToggle()) {
    // The outermost operation starts with no pending Escape; a nested one leaves the flag alone,
    // so a press already made is not lost.
    if (State().depth++ == 0)
        State().escapePressed = false;
}

CGXLongOperation::~CGXLongOperation() {
    if (--State().depth == 0) {
        State().escapePressed = false;
        lumarc::mfc::ReportStatusText(StatusFrame(), DoneText().GetString());
    }
}

void CGXLongOperation::SetStatusText(LPCTSTR text, BOOL bCopyBuffer) {
    (void)bCopyBuffer;
    lumarc::mfc::ReportStatusText(StatusFrame(), text == nullptr ? L"" : text);
}

// TRUE once in 500 calls, so a tight loop rarely pays for pumping.
BOOL CGXLongOperation::NeedMessages() { return ++m_calls % kMessageInterval == 0; }

BOOL CGXLongOperation::DoMessages(BOOL &bAbort) {
    bAbort = m_bAborted;
    // An abort is final for this object: later calls neither pump nor ask again.
    if (m_bAborted)
        return FALSE;
    lumarc::mfc::PumpMessages();
    BOOL toggle = EscapeToggle();
    bool pressed = State().escapePressed || toggle != m_escapeToggle;
    // Both signs of a press are reset before the question, so one press asks once.
    State().escapePressed = false;
    m_escapeToggle = toggle;
    if (!pressed || !m_bCanAbort)
        return TRUE;
    lumarc::mfc::MessageBoxRequest request;
    request.text = AbortQuestion().GetString();
    CWinApp *app = AfxGetApp();
    if (app != nullptr && app->m_pszAppName != nullptr)
        request.caption = app->m_pszAppName;
    request.type = MB_YESNO | MB_ICONQUESTION;
    request.owner = StatusFrame();
    if (lumarc::mfc::AskMessageBox(request) == IDYES)
        m_bAborted = TRUE;
    bAbort = m_bAborted;
    return !m_bAborted;
}

void CGXLongOperation::SetDefaultDoneText(LPCTSTR text) {
    std::lock_guard<std::mutex> lock(Texts().mutex);
    Texts().doneText = text;
}

CString CGXLongOperation::GetDefaultDoneText() { return DoneText(); }

void CGXLongOperation::SetAbortQuestion(LPCTSTR text) {
    std::lock_guard<std::mutex> lock(Texts().mutex);
    Texts().abortQuestion = text;
}

CString CGXLongOperation::GetAbortQuestion() { return AbortQuestion(); }

BOOL CGXLongOperation::IsRunning() { return State().depth > 0; }

void CGXLongOperation::NotifyEscapePressed() {
    // Outside an operation a press is dropped.
    if (State().depth > 0)
        State().escapePressed = true;
}
