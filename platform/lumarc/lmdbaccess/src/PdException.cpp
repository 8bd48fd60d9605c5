// The database exception of lmdbaccess.
#include "PdException.h"

#include <algorithm>
#include <cwchar>

// A failure's text and code are fixed at construction and travel unchanged from ThrowPdException
// to the catcher, with run-time class information that lets MFC recognize the type.
IMPLEMENT_DYNAMIC(PdException, CException)

PdException::PdException(const CString &message, int resultCode)
    : m_message(message), m_resultCode(resultCode) {}

PdException::~PdException() = default;

const CString &PdException::GetMessage() const { return m_message; }

int PdException::GetResultCode() const { return m_resultCode; }

BOOL PdException::GetErrorMessage(LPWSTR error, UINT maxError, PUINT helpContext) const {
    if (helpContext)
        *helpContext = 0;
    if (!error || maxError == 0)
        return FALSE;
    // The zero check above keeps this unsigned subtraction from wrapping; a buffer of 4 takes
    // three characters and the terminator.
    size_t length =
        std::min(static_cast<size_t>(m_message.GetLength()), static_cast<size_t>(maxError - 1));
    wmemcpy(error, static_cast<LPCWSTR>(m_message), length);
    error[length] = L'\0';
    return m_message.IsEmpty() ? FALSE : TRUE;
}

void ThrowPdException(const CString &message, int resultCode) {
    throw new PdException(message, resultCode);
}
