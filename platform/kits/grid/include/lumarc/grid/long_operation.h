// CGXLongOperation: a lengthy step of the grid (a walk to the last record, a sort) that keeps
// the program answering. The step asks NeedMessages now and then (every 500th call) and lets
// DoMessages pump the thread's messages. A person cancels by pressing Escape on a grid while
// the operation runs (or holding it: the key's toggle changes); the process-wide abort
// question then goes to the UiDriver as a Yes/No message box, and Yes cancels. Status texts go
// to the UiDriver for the main frame; when the outermost operation ends the done text is shown.
#pragma once

#include <afxwin.h>

class CGXLongOperation {
public:
    CGXLongOperation();
    ~CGXLongOperation();
    CGXLongOperation(const CGXLongOperation &) = delete;
    CGXLongOperation &operator=(const CGXLongOperation &) = delete;

    void SetStatusText(LPCTSTR text, BOOL bCopyBuffer = TRUE);
    void SetCanAbort(BOOL canAbort) { m_bCanAbort = canAbort; }
    // Rollback is never offered by this kit: a cancelled step keeps what it did.
    void SetCanRollback(BOOL canRollback) { m_bCanRollback = canRollback; }
    BOOL GetRollbackConfirmedState() const { return FALSE; }
    BOOL NeedMessages();
    // Pumps the messages; bAbort becomes TRUE when the person cancelled. Returns !bAbort.
    BOOL DoMessages(BOOL &bAbort);
    BOOL GetAbortState() const { return m_bAborted; }

    static void SetDefaultDoneText(LPCTSTR text);
    static CString GetDefaultDoneText();
    static void SetAbortQuestion(LPCTSTR text);
    static CString GetAbortQuestion();
    // Whether an operation is running on this thread.
    static BOOL IsRunning();
    // A grid saw Escape pressed while an operation ran.
    static void NotifyEscapePressed();

private:
    BOOL m_bCanAbort = TRUE;
    BOOL m_bCanRollback = FALSE;
    BOOL m_bAborted = FALSE;
    unsigned m_calls = 0;
    BOOL m_escapeToggle;
};
