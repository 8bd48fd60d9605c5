// The database classes' exception: CDBException and its thrower. There is no database connection
// class here; the system's data goes through the record store, and code written against the
// framework's database layer reports its failures with this exception.
#pragma once

#include "lumarc/mfc/exceptions.h"

typedef short RETCODE;
typedef void *HSTMT;
class CDatabase;

// The return code is the database layer's (SQL_ERROR -1 and the like). The text may be empty, as
// for a fetch status nobody describes: GetErrorMessage then answers FALSE and ReportError shows
// its fallback text.
class CDBException : public CException {
    DECLARE_DYNAMIC(CDBException)
public:
    explicit CDBException(RETCODE retCode = 0, LPCTSTR error = nullptr);

    BOOL GetErrorMessage(LPTSTR error, UINT maxError, PUINT helpContext = nullptr) const override;

    RETCODE m_nRetCode;
    CString m_strError;
    CString m_strStateNativeOrigin;
};

// Throws a CDBException with the return code and no text; `database` and `statement` are not
// read (there is no connection object to describe the failure).
[[noreturn]] void AFXAPI AfxThrowDBException(RETCODE retCode, CDatabase *database = nullptr,
                                             HSTMT statement = nullptr);
