// The CException family: Delete, the texts of each kind (string resources of the framework,
// overridable through the resource chain), ReportError and the AfxThrow helpers.
#include "lumarc/mfc/exceptions.h"

#include "afxdb.h"
#include "afxres.h"
#include "lumarc/mfc/message_box.h"
#include "lumarc/mfc/resource_strings.h"

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <new>
#include <vector>

// Errors travel as thrown pointers to exception objects, which later supply the text shown to the
// user. Each GetErrorMessage picks its text from a resource id, a cause or a stored string and
// hands it to CopyMessage, whose FALSE for an empty text sends ReportError to its fallback
// message. The throw helpers either reuse a static object with auto-delete off or allocate a new
// one, so a handler that ends with Delete is right for both. The errno helpers map the error to a
// cause and keep the raw value beside it.
IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CSimpleException, CException)
IMPLEMENT_DYNAMIC(CMemoryException, CSimpleException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CSimpleException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CSimpleException)
IMPLEMENT_DYNAMIC(CResourceException, CSimpleException)
IMPLEMENT_DYNAMIC(CUserException, CSimpleException)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)
IMPLEMENT_DYNAMIC(CDBException, CException)

namespace {

// Copies `text` into the caller's buffer as GetErrorMessage promises.
BOOL CopyMessage(const CString &text, LPTSTR error, UINT maxError, PUINT helpContext) {
    // No text here has a help topic, so the context is zeroed before any early return and the
    // caller never reads an unset value.
    if (helpContext != nullptr)
        *helpContext = 0;
    if (error == nullptr || maxError == 0)
        return FALSE;
    // An empty text still terminates the buffer, but the FALSE result tells the caller that there
    // is nothing to show.
    if (text.IsEmpty()) {
        error[0] = L'\0';
        return FALSE;
    }
    // One place is kept for the terminator: with maxError 5 and an 11-character text, min(11, 4)
    // copies 4 characters and the zero goes to index 4.
    size_t length = std::min<size_t>(static_cast<size_t>(text.GetLength()), maxError - 1);
    std::wmemcpy(error, text.GetString(), length);
    error[length] = L'\0';
    return TRUE;
}

// Loads the string `id` and puts the file name in its first placeholder. An empty name is replaced
// by a resource text, or by the English literal when that resource cannot be loaded, so the
// sentence never has a gap.
CString FileText(UINT id, const CString &fileName) {
    CString name = fileName;
    if (name.IsEmpty() && !name.LoadString(AFX_IDS_UNNAMED_FILE))
        name = L"an unnamed file";
    CString text;
    AfxFormatString1(text, id, name);
    return text;
}

} // namespace

CException::CException() : m_bAutoDelete(TRUE) {}

CException::CException(BOOL autoDelete) : m_bAutoDelete(autoDelete) {}

CException::~CException() = default;

void CException::Delete() {
    // Static exceptions are built with FALSE and pass through here untouched. Otherwise the object
    // must have come from new, and the handler must not use the pointer after this call.
    if (m_bAutoDelete > 0) {
        // Cleared first, so that a destructor reaching Delete again does not free twice.
        m_bAutoDelete = FALSE;
        delete this;
    }
}

// The base class has no text of its own, so this yields an empty buffer and FALSE, which makes
// ReportError use its fallback.
BOOL CException::GetErrorMessage(LPTSTR error, UINT maxError, PUINT helpContext) const {
    return CopyMessage(CString(), error, maxError, helpContext);
}

// Shows the exception's own text if GetErrorMessage supplies one, else the string `fallbackId`,
// and returns the button reported by AfxMessageBox. It does not delete the exception; that stays
// with the handler.
int CException::ReportError(UINT type, UINT fallbackId) {
    // Large enough for every text the system composes, so a message is never cut here.
    std::vector<wchar_t> buffer(8192);
    UINT helpContext = 0;
    if (GetErrorMessage(buffer.data(), static_cast<UINT>(buffer.size()), &helpContext))
        return AfxMessageBox(buffer.data(), type, helpContext);
    // Zero means that the caller named no fallback, so a general text is used instead.
    if (fallbackId == 0)
        fallbackId = AFX_IDP_NO_ERROR_AVAILABLE;
    return AfxMessageBox(fallbackId, type, helpContext);
}

CSimpleException::CSimpleException() : m_nResourceID(0) {}

CSimpleException::CSimpleException(BOOL autoDelete) : CException(autoDelete), m_nResourceID(0) {}

CSimpleException::CSimpleException(BOOL autoDelete, UINT resourceId)
    : CException(autoDelete), m_nResourceID(resourceId) {}

// With id 0, or a string that fails to load, the text stays empty and the result is FALSE.
BOOL CSimpleException::GetErrorMessage(LPTSTR error, UINT maxError, PUINT helpContext) const {
    CString text;
    if (m_nResourceID != 0)
        text.LoadString(m_nResourceID);
    return CopyMessage(text, error, maxError, helpContext);
}

CMemoryException::CMemoryException() : CSimpleException(TRUE, AFX_IDS_MEMORY_EXCEPTION) {}
CMemoryException::CMemoryException(BOOL autoDelete, UINT resourceId)
    : CSimpleException(autoDelete, resourceId) {}

CInvalidArgException::CInvalidArgException()
    : CSimpleException(TRUE, AFX_IDS_INVALID_ARG_EXCEPTION) {}
CInvalidArgException::CInvalidArgException(BOOL autoDelete, UINT resourceId)
    : CSimpleException(autoDelete, resourceId) {}

CNotSupportedException::CNotSupportedException()
    : CSimpleException(TRUE, AFX_IDS_NOT_SUPPORTED_EXCEPTION) {}
CNotSupportedException::CNotSupportedException(BOOL autoDelete, UINT resourceId)
    : CSimpleException(autoDelete, resourceId) {}

CResourceException::CResourceException() : CSimpleException(TRUE, AFX_IDS_RESOURCE_EXCEPTION) {}
CResourceException::CResourceException(BOOL autoDelete, UINT resourceId)
    : CSimpleException(autoDelete, resourceId) {}

CUserException::CUserException() : CSimpleException(TRUE, AFX_IDS_USER_EXCEPTION) {}
CUserException::CUserException(BOOL autoDelete, UINT resourceId)
    : CSimpleException(autoDelete, resourceId) {}

CFileException::CFileException(int cause, LONG osError, LPCTSTR fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}

// Folds many errno values into the few causes the file exception knows. Several errors share one
// cause, so the mapping cannot be reversed; the exact value survives only in m_lOsError. Values
// without a case become genericException.
int PASCAL CFileException::ErrnoToException(int error) {
    switch (error) {
    case 0:
        return none;
    case ENOENT:
        return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return badPath;
    case EMFILE:
    case ENFILE:
        return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
        return accessDenied;
    case EBADF:
        return invalidFile;
    case EBUSY:
        return removeCurrentDir;
    // lseek gives EINVAL for a position before the start and ESPIPE for a pipe, but an EINVAL from
    // any other call gets this cause too.
    case EINVAL:
    case ESPIPE:
    case EOVERFLOW:
        return badSeek;
    case EIO:
        return hardIO;
    case ETXTBSY:
        return sharingViolation;
    case EDEADLK:
    case ENOLCK:
        return lockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return diskFull;
    default:
        return genericException;
    }
}

// System errors on this platform are errno values, so both mappings share one table.
int PASCAL CFileException::OsErrorToException(LONG osError) {
    return ErrnoToException(static_cast<int>(osError));
}

// Takes the error as a parameter, so the caller reads errno before anything else can overwrite it.
void PASCAL CFileException::ThrowErrno(int error, LPCTSTR fileName) {
    AfxThrowFileException(ErrnoToException(error), error, fileName);
}

void PASCAL CFileException::ThrowOsError(LONG osError, LPCTSTR fileName) {
    AfxThrowFileException(OsErrorToException(osError), osError, fileName);
}

BOOL CFileException::GetErrorMessage(LPTSTR error, UINT maxError, PUINT helpContext) const {
    // The strings are numbered in the order of the causes, so cause `none` gives AFX_IDP_FILE_NONE
    // and each next cause the next id. A new cause needs its string at the matching place.
    UINT id = AFX_IDP_FILE_NONE + static_cast<UINT>(m_cause);
    // A cause outside the enumeration would point at an unrelated string, so the generic text
    // replaces it.
    if (m_cause < none || m_cause > endOfFile)
        id = AFX_IDP_FILE_GENERIC;
    return CopyMessage(FileText(id, m_strFileName), error, maxError, helpContext);
}

CArchiveException::CArchiveException(int cause, LPCTSTR archiveName)
    : m_cause(cause), m_strFileName(archiveName) {}

BOOL CArchiveException::GetErrorMessage(LPTSTR error, UINT maxError, PUINT helpContext) const {
    // The same scheme as for files: base id plus cause, with bufferFull as the last cause that has
    // its own string.
    UINT id = AFX_IDP_ARCH_NONE + static_cast<UINT>(m_cause);
    if (m_cause < none || m_cause > bufferFull)
        id = AFX_IDP_ARCH_GENERIC;
    return CopyMessage(FileText(id, m_strFileName), error, maxError, helpContext);
}

CDBException::CDBException(RETCODE retCode, LPCTSTR error)
    : m_nRetCode(retCode), m_strError(error) {}

// The text is the stored one, not a resource; without it the result is FALSE.
BOOL CDBException::GetErrorMessage(LPTSTR error, UINT maxError, PUINT helpContext) const {
    return CopyMessage(m_strError, error, maxError, helpContext);
}

// The exceptions thrown where allocating a new one could itself fail (or would be wasted) are
// static and never deleted.
void AFXAPI AfxThrowMemoryException() {
    // Built on the first throw and shared by every later one. FALSE keeps Delete from freeing
    // static storage.
    static CMemoryException exception(FALSE, AFX_IDS_MEMORY_EXCEPTION);
    throw &exception;
}

void AFXAPI AfxThrowInvalidArgException() {
    static CInvalidArgException exception(FALSE, AFX_IDS_INVALID_ARG_EXCEPTION);
    throw &exception;
}

void AFXAPI AfxThrowNotSupportedException() {
    static CNotSupportedException exception(FALSE, AFX_IDS_NOT_SUPPORTED_EXCEPTION);
    throw &exception;
}

void AFXAPI AfxThrowResourceException() {
    static CResourceException exception(FALSE, AFX_IDS_RESOURCE_EXCEPTION);
    throw &exception;
}

// Allocated on each throw with auto-delete on, so the handler must call Delete or the object
// leaks.
void AFXAPI AfxThrowUserException() { throw new CUserException; }

void AFXAPI AfxThrowFileException(int cause, LONG osError, LPCTSTR fileName) {
    throw new CFileException(cause, osError, fileName);
}

void AFXAPI AfxThrowArchiveException(int cause, LPCTSTR archiveName) {
    throw new CArchiveException(cause, archiveName);
}

// Only the return code reaches the exception; the database and the statement are not used.
void AFXAPI AfxThrowDBException(RETCODE retCode, CDatabase *, HSTMT) {
    throw new CDBException(retCode);
}

namespace lumarc::mfc {

// Turns the standard library's bad_alloc into the CMemoryException pointer that framework handlers
// catch. The result is never null and is released with ::operator delete.
void *AllocateOrThrow(size_t bytes) {
    try {
        return ::operator new(bytes);
    } catch (const std::bad_alloc &) {
        AfxThrowMemoryException();
    }
}

} // namespace lumarc::mfc
