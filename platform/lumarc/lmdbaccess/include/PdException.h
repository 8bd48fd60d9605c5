// The failure of the platform's database connection: an MFC exception, thrown and caught by
// pointer and freed with Delete(), that carries SQLite's own error text.
#pragma once

#include <afx.h>

class PdException : public CException {
    DECLARE_DYNAMIC(PdException)

public:
    // `message` is the text SQLite gave for the failure (sqlite3_errmsg), or the connection's own
    // text for a misuse that SQLite never saw; `resultCode` is SQLite's extended result code, 0
    // for such a misuse.
    explicit PdException(const CString &message, int resultCode = 0);
    ~PdException() override;

    const CString &GetMessage() const;
    int GetResultCode() const;

    // The message cut to maxError-1 characters; FALSE (and an empty buffer) when there is none.
    BOOL GetErrorMessage(LPWSTR error, UINT maxError, PUINT helpContext = nullptr) const override;

private:
    CString m_message;
    int m_resultCode;
};

// Throws a new PdException; the one way lmdbaccess raises its failure.
[[noreturn]] void ThrowPdException(const CString &message, int resultCode = 0);
