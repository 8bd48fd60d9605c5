// CFile: a binary file over a POSIX descriptor, with the framework's open flags and its error
// conventions (the throwing forms throw CFileException*, Open returns FALSE and fills the
// optional exception). Paths are taken as given (UTF-8 on disk); share flags are accepted but
// not enforced, since nothing on this system honours them.
#pragma once

#include "afxstr.h"
#include "lumarc/mfc/runtime_class.h"

class CFileException;

struct CFileStatus {
    // Seconds since 1970-01-01 UTC.
    LONGLONG m_ctime;
    LONGLONG m_mtime;
    LONGLONG m_atime;
    ULONGLONG m_size;
    BYTE m_attribute;
    BYTE m_padding;
    TCHAR m_szFullName[MAX_PATH];
};

class CFile : public CObject {
    DECLARE_DYNAMIC(CFile)
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
        osNoBuffer = 0x10000,
        osWriteThrough = 0x20000,
        osRandomAccess = 0x40000,
        osSequentialScan = 0x80000,
    };
    enum Attribute : BYTE {
        normal = 0x00,
        readOnly = 0x01,
        hidden = 0x02,
        system = 0x04,
        volume = 0x08,
        directory = 0x10,
        archive = 0x20,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    static const HANDLE hFileNull;

    CFile();
    // Takes over an open descriptor given as a handle value.
    explicit CFile(HANDLE file);
    // Throws CFileException* when the file cannot be opened.
    CFile(LPCTSTR fileName, UINT openFlags);
    // Closes the file when it is open, swallowing errors.
    ~CFile() override;

    virtual BOOL Open(LPCTSTR fileName, UINT openFlags, CFileException *error = nullptr);
    virtual ULONGLONG GetPosition() const;
    virtual ULONGLONG Seek(LONGLONG offset, UINT from);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    virtual void SetLength(ULONGLONG newLength);
    virtual ULONGLONG GetLength() const;
    // The number of bytes read: fewer than asked only at the end of the file.
    virtual UINT Read(void *buffer, UINT count);
    virtual void Write(const void *buffer, UINT count);
    virtual void Flush();
    virtual void Close();
    // Closes without reporting errors.
    virtual void Abort();

    virtual CString GetFileName() const;
    virtual CString GetFileTitle() const;
    virtual CString GetFilePath() const;
    virtual void SetFilePath(LPCTSTR newName);
    BOOL GetStatus(CFileStatus &status) const;

    static void PASCAL Rename(LPCTSTR oldName, LPCTSTR newName);
    static void PASCAL Remove(LPCTSTR fileName);
    static BOOL PASCAL GetStatus(LPCTSTR fileName, CFileStatus &status);

    HANDLE m_hFile;
    BOOL m_bCloseOnDelete;
    CString m_strFileName;

protected:
    int Descriptor() const;
    [[noreturn]] void ThrowLastError() const;
};
