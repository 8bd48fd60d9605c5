// CMemFile: a file in memory, growing in steps of nGrowBytes, or laid over a caller's buffer
// (grow 0: the buffer is the whole file and cannot grow; otherwise it must come from malloc, is
// reallocated as it grows and then belongs to the file). Detach hands the buffer to the caller,
// who frees it with free().
#pragma once

#include "lumarc/mfc/file.h"

class CMemFile : public CFile {
    DECLARE_DYNAMIC(CMemFile)
public:
    explicit CMemFile(UINT growBytes = 1024);
    CMemFile(BYTE *buffer, UINT bufferSize, UINT growBytes = 0);
    ~CMemFile() override;

    void Attach(BYTE *buffer, UINT bufferSize, UINT growBytes = 0);
    BYTE *Detach();

    ULONGLONG GetPosition() const override;
    ULONGLONG Seek(LONGLONG offset, UINT from) override;
    void SetLength(ULONGLONG newLength) override;
    ULONGLONG GetLength() const override;
    UINT Read(void *buffer, UINT count) override;
    void Write(const void *buffer, UINT count) override;
    void Flush() override;
    void Close() override;
    void Abort() override;

protected:
    virtual BYTE *Alloc(SIZE_T bytes);
    virtual BYTE *Realloc(BYTE *block, SIZE_T bytes);
    virtual void Free(BYTE *block);
    virtual void GrowFile(SIZE_T newLength);

    SIZE_T m_nGrowBytes;
    SIZE_T m_nPosition;
    SIZE_T m_nBufferSize;
    SIZE_T m_nFileSize;
    BYTE *m_lpBuffer;
    // Whether the buffer is ours to free (FALSE for an attached caller buffer).
    BOOL m_bAutoDelete;
};
