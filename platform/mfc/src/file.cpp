// CFile over a POSIX descriptor: open flags mapped to open(2), errors mapped from errno to
// CFileException causes, paths from wide text to UTF-8.
#include "lumarc/mfc/file.h"

#include "lumarc/mfc/exceptions.h"

#include <lumarc/text.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Wraps a POSIX descriptor as a file object whose failures surface as CFileException. Open stores
// the descriptor as a HANDLE, and the transfer and position methods get it back through
// Descriptor, which throws when no file is open. Close reports errors, while Abort ignores them
// and serves the destructor and a repeated Open. Name queries and GetStatus work on the stored
// path, not on the descriptor.
IMPLEMENT_DYNAMIC(CFile, CObject)

const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

namespace {

std::string NativePath(LPCTSTR fileName) {
    return lumarc::text::ToUtf8(fileName == nullptr ? L"" : fileName);
}

// Descriptor 0 becomes a null pointer and is still valid, so tests for an open file compare with
// hFileNull, not with nullptr.
HANDLE HandleFromDescriptor(int fd) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd)); }

// Fixes a relative name against the current directory, so a later change of directory does not
// alter its meaning: "a.txt" in "/home" gives "/home/a.txt". If the directory cannot be read, the
// name is returned as given.
CString AbsolutePath(LPCTSTR fileName) {
    CString path(fileName);
    if (path.IsEmpty() || path[0] == L'/')
        return path;
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr)
        return path;
    CString absolute(lumarc::text::FromUtf8(cwd).c_str());
    // In the root directory the slash is already there and must not be doubled.
    if (absolute.Right(1) != L"/")
        absolute += L'/';
    return absolute + path;
}

} // namespace

CFile::CFile() : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {}

// The destructor leaves a handle passed in here open, but Close, Abort and a new Open do close it.
CFile::CFile(HANDLE file) : m_hFile(file), m_bCloseOnDelete(FALSE) {}

CFile::CFile(LPCTSTR fileName, UINT openFlags) : CFile() {
    CFileException error;
    // Open fills the local exception, and its fields are copied into a new one for the throw,
    // because the local does not outlive this constructor.
    if (!Open(fileName, openFlags, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
}

CFile::~CFile() {
    if (m_hFile != hFileNull && m_bCloseOnDelete)
        Abort();
}

int CFile::Descriptor() const {
    if (m_hFile == hFileNull)
        AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
    return static_cast<int>(reinterpret_cast<intptr_t>(m_hFile));
}

void CFile::ThrowLastError() const { CFileException::ThrowErrno(errno, m_strFileName); }

BOOL CFile::Open(LPCTSTR fileName, UINT openFlags, CFileException *error) {
    // A file that is still open is dropped first; otherwise its descriptor would leak.
    if (m_hFile != hFileNull)
        Abort();
    // Keeps the descriptor from being inherited by programs this process starts with exec.
    int flags = O_CLOEXEC;
    switch (openFlags & 3) {
    case modeRead:
        flags |= O_RDONLY;
        break;
    case modeWrite:
        flags |= O_WRONLY;
        break;
    default:
        flags |= O_RDWR;
        break;
    }
    // modeNoTruncate matters only together with modeCreate: an existing file then keeps its
    // contents.
    if (openFlags & modeCreate)
        flags |= (openFlags & modeNoTruncate) ? O_CREAT : (O_CREAT | O_TRUNC);
    m_strFileName = AbsolutePath(fileName);
    int fd = ::open(NativePath(fileName).c_str(), flags, 0666);
    if (fd < 0) {
        // Saved at once, since the calls below could change errno.
        int saved = errno;
        if (error != nullptr) {
            error->m_cause = CFileException::ErrnoToException(saved);
            error->m_lOsError = saved;
            error->m_strFileName = fileName;
        }
        return FALSE;
    }
    m_hFile = HandleFromDescriptor(fd);
    m_bCloseOnDelete = TRUE;
    return TRUE;
}

ULONGLONG CFile::GetPosition() const {
    off_t position = ::lseek(Descriptor(), 0, SEEK_CUR);
    if (position < 0)
        ThrowLastError();
    return static_cast<ULONGLONG>(position);
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
    int whence = from == begin ? SEEK_SET : (from == current ? SEEK_CUR : SEEK_END);
    off_t position = ::lseek(Descriptor(), static_cast<off_t>(offset), whence);
    // Every failure is reported as badSeek, with the actual errno kept beside it.
    if (position < 0)
        AfxThrowFileException(CFileException::badSeek, errno, m_strFileName);
    return static_cast<ULONGLONG>(position);
}

void CFile::SetLength(ULONGLONG newLength) {
    if (::ftruncate(Descriptor(), static_cast<off_t>(newLength)) != 0)
        ThrowLastError();
}

ULONGLONG CFile::GetLength() const {
    struct stat info;
    if (::fstat(Descriptor(), &info) != 0)
        ThrowLastError();
    return static_cast<ULONGLONG>(info.st_size);
}

// Keeps reading until `count` bytes have arrived or the file ends, so a short result means end of
// file. With 60 bytes left and a count of 100, one read may give 60, the next gives 0, and 60 is
// returned.
UINT CFile::Read(void *buffer, UINT count) {
    if (count == 0)
        return 0;
    if (buffer == nullptr)
        AfxThrowInvalidArgException();
    int fd = Descriptor();
    UINT done = 0;
    while (done < count) {
        ssize_t got = ::read(fd, static_cast<char *>(buffer) + done, count - done);
        // A signal interrupted the call before any data moved, so it is simply repeated.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            ThrowLastError();
        if (got == 0)
            break;
        done += static_cast<UINT>(got);
    }
    return done;
}

void CFile::Write(const void *buffer, UINT count) {
    if (count == 0)
        return;
    if (buffer == nullptr)
        AfxThrowInvalidArgException();
    int fd = Descriptor();
    UINT done = 0;
    while (done < count) {
        // write may accept only part of the data; `done` moves the start forward and shrinks the
        // rest.
        ssize_t put = ::write(fd, static_cast<const char *>(buffer) + done, count - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            ThrowLastError();
        done += static_cast<UINT>(put);
    }
}

void CFile::Flush() {
    if (m_hFile == hFileNull)
        return;
    // Pipes and other special files that cannot be synchronised answer EINVAL or EROFS, which is
    // not treated as an error.
    if (::fsync(Descriptor()) != 0 && errno != EINVAL && errno != EROFS)
        ThrowLastError();
}

void CFile::Close() {
    if (m_hFile == hFileNull)
        return;
    int fd = Descriptor();
    // Cleared before the close, so the object counts as closed even if an exception follows and
    // the destructor does not close the descriptor again.
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    // EINTR is ignored rather than retried, as the descriptor may already be released and its
    // number reused.
    if (::close(fd) != 0 && errno != EINTR)
        ThrowLastError();
}

void CFile::Abort() {
    if (m_hFile == hFileNull)
        return;
    ::close(static_cast<int>(reinterpret_cast<intptr_t>(m_hFile)));
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
}

CString CFile::GetFileName() const {
    // ReverseFind gives -1 when nothing is found, so a name without separators starts at 0.
    int slash = std::max(m_strFileName.ReverseFind(L'/'), m_strFileName.ReverseFind(L'\\'));
    return m_strFileName.Mid(slash + 1);
}

CString CFile::GetFileTitle() const {
    CString name = GetFileName();
    int dot = name.ReverseFind(L'.');
    // A dot at index 0 is part of the name: ".profile" stays whole, while "a.tar.gz" becomes
    // "a.tar".
    return dot > 0 ? name.Left(dot) : name;
}

CString CFile::GetFilePath() const { return m_strFileName; }

void CFile::SetFilePath(LPCTSTR newName) { m_strFileName = newName; }

BOOL CFile::GetStatus(CFileStatus &status) const { return GetStatus(m_strFileName, status); }

void PASCAL CFile::Rename(LPCTSTR oldName, LPCTSTR newName) {
    // An existing file at the new name is replaced. A move to another file system fails with
    // EXDEV, which becomes genericException.
    if (::rename(NativePath(oldName).c_str(), NativePath(newName).c_str()) != 0)
        CFileException::ThrowErrno(errno, oldName);
}

void PASCAL CFile::Remove(LPCTSTR fileName) {
    if (::unlink(NativePath(fileName).c_str()) != 0)
        CFileException::ThrowErrno(errno, fileName);
}

BOOL PASCAL CFile::GetStatus(LPCTSTR fileName, CFileStatus &status) {
    struct stat info;
    // Follows symbolic links. On failure `status` is left unchanged.
    if (::stat(NativePath(fileName).c_str(), &info) != 0)
        return FALSE;
    status.m_ctime = static_cast<LONGLONG>(info.st_ctime);
    status.m_mtime = static_cast<LONGLONG>(info.st_mtime);
    status.m_atime = static_cast<LONGLONG>(info.st_atime);
    status.m_size = static_cast<ULONGLONG>(info.st_size);
    status.m_attribute = S_ISDIR(info.st_mode) ? directory : normal;
    // Read-only means that nobody may write: mode 0444 sets the flag, 0644 does not.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        status.m_attribute |= readOnly;
    CString full = AbsolutePath(fileName);
    // Longer paths are cut to leave room for the terminator.
    size_t length = std::min<size_t>(static_cast<size_t>(full.GetLength()), MAX_PATH - 1);
    std::wmemcpy(status.m_szFullName, full.GetString(), length);
    status.m_szFullName[length] = L'\0';
    return TRUE;
}
