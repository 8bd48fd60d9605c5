// The CException family. Exceptions are thrown and caught by pointer and released with Delete():
// a heap exception frees itself once, a static one (the memory, invalid-argument,
// not-supported and resource exceptions are static) never. TRY/CATCH map onto C++ try/catch and
// release the caught exception at END_CATCH unless THROW_LAST passed it on.
#pragma once

#include "afxstr.h"
#include "lumarc/mfc/runtime_class.h"
#include "winuser.h"

class CException : public CObject {
    DECLARE_DYNAMIC(CException)
public:
    CException();
    // FALSE for an exception that lives on the stack or in static storage.
    explicit CException(BOOL autoDelete);
    ~CException() override;

    // Frees the exception when it is auto-deleting; otherwise does nothing.
    void Delete();

    // Copies the text, cut to maxError-1 characters, and returns TRUE; FALSE and "" when the
    // exception has no text. *helpContext receives 0.
    virtual BOOL GetErrorMessage(LPTSTR error, UINT maxError, PUINT helpContext = nullptr) const;
    // A message box with GetErrorMessage's text; without one, the string `fallbackId` (0: the
    // framework's "no error message is available"). Returns the box's answer.
    virtual int ReportError(UINT type = MB_OK, UINT fallbackId = 0);

    BOOL m_bAutoDelete;
};

// An exception whose text is one string resource of the framework or of the application.
class CSimpleException : public CException {
    DECLARE_DYNAMIC(CSimpleException)
public:
    CSimpleException();
    explicit CSimpleException(BOOL autoDelete);
    CSimpleException(BOOL autoDelete, UINT resourceId);

    BOOL GetErrorMessage(LPTSTR error, UINT maxError, PUINT helpContext = nullptr) const override;

    UINT m_nResourceID;
};

class CMemoryException : public CSimpleException {
    DECLARE_DYNAMIC(CMemoryException)
public:
    CMemoryException();
    CMemoryException(BOOL autoDelete, UINT resourceId);
};

class CInvalidArgException : public CSimpleException {
    DECLARE_DYNAMIC(CInvalidArgException)
public:
    CInvalidArgException();
    CInvalidArgException(BOOL autoDelete, UINT resourceId);
};

class CNotSupportedException : public CSimpleException {
    DECLARE_DYNAMIC(CNotSupportedException)
public:
    CNotSupportedException();
    CNotSupportedException(BOOL autoDelete, UINT resourceId);
};

class CResourceException : public CSimpleException {
    DECLARE_DYNAMIC(CResourceException)
public:
    CResourceException();
    CResourceException(BOOL autoDelete, UINT resourceId);
};

// Thrown after the user has been told (a failed data exchange); has the generic text.
class CUserException : public CSimpleException {
    DECLARE_DYNAMIC(CUserException)
public:
    CUserException();
    CUserException(BOOL autoDelete, UINT resourceId);
};

class CFileException : public CException {
    DECLARE_DYNAMIC(CFileException)
public:
    enum {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile
    };

    explicit CFileException(int cause = none, LONG osError = -1, LPCTSTR fileName = nullptr);

    // The cause that an errno value stands for.
    static int PASCAL ErrnoToException(int error);
    static int PASCAL OsErrorToException(LONG osError);
    [[noreturn]] static void PASCAL ThrowErrno(int error, LPCTSTR fileName = nullptr);
    [[noreturn]] static void PASCAL ThrowOsError(LONG osError, LPCTSTR fileName = nullptr);

    // A sentence naming the file (or "an unnamed file").
    BOOL GetErrorMessage(LPTSTR error, UINT maxError, PUINT helpContext = nullptr) const override;

    int m_cause;
    LONG m_lOsError;
    CString m_strFileName;
};

class CArchiveException : public CException {
    DECLARE_DYNAMIC(CArchiveException)
public:
    enum {
        none,
        genericException,
        readOnly,
        endOfFile,
        writeOnly,
        badIndex,
        badClass,
        badSchema,
        bufferFull
    };

    explicit CArchiveException(int cause = none, LPCTSTR archiveName = nullptr);

    BOOL GetErrorMessage(LPTSTR error, UINT maxError, PUINT helpContext = nullptr) const override;

    int m_cause;
    CString m_strFileName;
};

[[noreturn]] void AFXAPI AfxThrowMemoryException();
[[noreturn]] void AFXAPI AfxThrowInvalidArgException();
[[noreturn]] void AFXAPI AfxThrowNotSupportedException();
[[noreturn]] void AFXAPI AfxThrowResourceException();
[[noreturn]] void AFXAPI AfxThrowUserException();
[[noreturn]] void AFXAPI AfxThrowFileException(int cause, LONG osError = -1,
                                               LPCTSTR fileName = nullptr);
[[noreturn]] void AFXAPI AfxThrowArchiveException(int cause, LPCTSTR archiveName = nullptr);

namespace lumarc::mfc {

// operator new that reports failure as CMemoryException* instead of std::bad_alloc.
void *AllocateOrThrow(size_t bytes);

// Holds the exception a CATCH block caught and Delete()s it when the block is left, unless
// THROW_LAST handed it on.
class ExceptionLink {
public:
    ExceptionLink() = default;
    ~ExceptionLink() {
        if (exception_)
            exception_->Delete();
    }
    ExceptionLink(const ExceptionLink &) = delete;
    ExceptionLink &operator=(const ExceptionLink &) = delete;
    void Hold(CException *exception) { exception_ = exception; }
    void Release() { exception_ = nullptr; }

private:
    CException *exception_ = nullptr;
};

} // namespace lumarc::mfc

#define TRY                                                                                        \
    {                                                                                              \
        ::lumarc::mfc::ExceptionLink afxExceptionLink;                                             \
        try {
#define CATCH(class_name, e)                                                                       \
    }                                                                                              \
    catch (class_name * e) {                                                                       \
        afxExceptionLink.Hold(e);
#define AND_CATCH(class_name, e) CATCH(class_name, e)
#define END_CATCH                                                                                  \
    }                                                                                              \
    }
#define CATCH_ALL(e) CATCH(CException, e)
#define AND_CATCH_ALL(e) CATCH(CException, e)
#define END_CATCH_ALL END_CATCH
#define END_TRY                                                                                    \
    }                                                                                              \
    catch (CException * afxCaught) {                                                               \
        afxExceptionLink.Hold(afxCaught);                                                          \
    }                                                                                              \
    }
#define THROW(e) throw e
#define THROW_LAST() (afxExceptionLink.Release(), throw)
