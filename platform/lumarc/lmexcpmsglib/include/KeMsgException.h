// The platform's failure: an MFC exception, thrown and caught by pointer, that carries one or more
// messages. ThrowKeMsgException is the one way the platform and the deliverables raise it.
#pragma once

#include "KeMessage.h"

#include <afx.h>

#include <vector>

// The messages of an exception, in the order they were added, walked with a POSITION:
//   for (POSITION pos = list.FirstPos(); pos; list.NextPos(pos)) use(list.GetAtPos(pos));
class ExcpMsg {
public:
    // Null when the list is empty.
    POSITION FirstPos() const;
    const KeMessage &GetAtPos(POSITION pos) const;
    // Moves to the next message; null after the last.
    void NextPos(POSITION &pos) const;
    void Add(const KeMessage &message);
    int GetCount() const;

private:
    std::vector<KeMessage> m_messages;
};

class KeMsgException : public CException {
    DECLARE_DYNAMIC(KeMsgException)

public:
    KeMsgException();
    explicit KeMsgException(const KeMessage &message);
    ~KeMsgException() override;

    ExcpMsg &GetExcpMsg();
    const ExcpMsg &GetExcpMsg() const;

    // The full texts of the messages joined by "\n" (messages without text are left out), cut to
    // max-1 characters; FALSE when there is no text. No help context is kept (0).
    BOOL GetErrorMessage(LPWSTR error, UINT maxError, PUINT helpContext = nullptr) const override;

    // Shows the messages in a message box. Without text of their own, the text of `fallbackId`
    // is shown (looked up as every message number is); without that either, the framework's
    // generic text. Returns the button of the answer.
    int ReportError(UINT type = MB_OK, UINT fallbackId = 0) override;

private:
    CString FullText() const;

    ExcpMsg m_messages;
};

// Throws a new KeMsgException holding a copy of `message` as it is.
[[noreturn]] void ThrowKeMsgException(KeMessage &message);
