// CMemFile: a growable byte buffer with a file's interface. Its own buffers come from malloc, so
// that a detached buffer is freed with free() as callers expect.
#include "lumarc/mfc/mem_file.h"

#include "lumarc/mfc/exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

// A file kept in one memory block: m_nPosition is the cursor, m_nFileSize the length in use,
// m_nBufferSize the room in the block. Write and SetLength call GrowFile when the room runs out,
// and it throws before any of these fields change. m_bAutoDelete says who owns the block: the file
// frees an owned one in Close, while an attached one stays the caller's until growth replaces it.
IMPLEMENT_DYNAMIC(CMemFile, CFile)

CMemFile::CMemFile(UINT growBytes)
    : m_nGrowBytes(growBytes), m_nPosition(0), m_nBufferSize(0), m_nFileSize(0),
      m_lpBuffer(nullptr), m_bAutoDelete(TRUE) {}

CMemFile::CMemFile(BYTE *buffer, UINT bufferSize, UINT growBytes) : CMemFile(growBytes) {
    // The delegated constructor has to run first, because Attach calls Close, which reads
    // m_lpBuffer and m_bAutoDelete.
    Attach(buffer, bufferSize, growBytes);
}

CMemFile::~CMemFile() { Close(); }

void CMemFile::Attach(BYTE *buffer, UINT bufferSize, UINT growBytes) {
    if (buffer == nullptr && bufferSize != 0)
        AfxThrowInvalidArgException();
    // The arguments are checked before this, so a refused call leaves the old contents in place.
    // An attached buffer that may grow must come from malloc, since GrowFile passes it to Realloc.
    Close();
    m_lpBuffer = buffer;
    m_nGrowBytes = growBytes;
    m_nPosition = 0;
    m_nBufferSize = bufferSize;
    // Without growth the buffer is a finished file to read; with growth it is space to write.
    m_nFileSize = growBytes == 0 ? bufferSize : 0;
    m_bAutoDelete = FALSE;
}

// The caller takes over the block and must free it. The length is reset too, so read GetLength
// first. m_nGrowBytes stays, so a growable file can be written again.
BYTE *CMemFile::Detach() {
    BYTE *buffer = m_lpBuffer;
    m_lpBuffer = nullptr;
    m_nFileSize = 0;
    m_nBufferSize = 0;
    m_nPosition = 0;
    m_bAutoDelete = TRUE;
    return buffer;
}

ULONGLONG CMemFile::GetPosition() const { return m_nPosition; }

ULONGLONG CMemFile::Seek(LONGLONG offset, UINT from) {
    LONGLONG base = from == begin     ? 0
                    : from == current ? static_cast<LONGLONG>(m_nPosition)
                                      : static_cast<LONGLONG>(m_nFileSize);
    // The result may lie beyond the end; nothing is allocated until Write needs the room.
    LONGLONG position = base + offset;
    if (position < 0)
        AfxThrowFileException(CFileException::badSeek, EINVAL, m_strFileName);
    m_nPosition = static_cast<SIZE_T>(position);
    return m_nPosition;
}

// Shrinking keeps the block and pulls the position back to the new end; lengthening fills the
// added bytes with zeros.
void CMemFile::SetLength(ULONGLONG newLength) {
    if (newLength > m_nBufferSize)
        GrowFile(static_cast<SIZE_T>(newLength));
    if (newLength > m_nFileSize)
        std::memset(m_lpBuffer + m_nFileSize, 0, static_cast<SIZE_T>(newLength) - m_nFileSize);
    m_nFileSize = static_cast<SIZE_T>(newLength);
    if (m_nPosition > m_nFileSize)
        m_nPosition = m_nFileSize;
}

ULONGLONG CMemFile::GetLength() const { return m_nFileSize; }

UINT CMemFile::Read(void *buffer, UINT count) {
    if (count == 0 || m_nPosition >= m_nFileSize)
        return 0;
    if (buffer == nullptr)
        AfxThrowInvalidArgException();
    SIZE_T available = m_nFileSize - m_nPosition;
    auto read = static_cast<UINT>(std::min<SIZE_T>(count, available));
    std::memcpy(buffer, m_lpBuffer + m_nPosition, read);
    m_nPosition += read;
    return read;
}

void CMemFile::Write(const void *buffer, UINT count) {
    if (count == 0)
        return;
    if (buffer == nullptr)
        AfxThrowInvalidArgException();
    SIZE_T end = m_nPosition + count;
    if (end > m_nBufferSize)
        GrowFile(end);
    // A write after a seek beyond the end leaves zeros in the gap.
    if (m_nPosition > m_nFileSize)
        std::memset(m_lpBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize);
    std::memcpy(m_lpBuffer + m_nPosition, buffer, count);
    m_nPosition = end;
    if (end > m_nFileSize)
        m_nFileSize = end;
}

void CMemFile::Flush() {}

void CMemFile::Close() {
    if (m_lpBuffer != nullptr && m_bAutoDelete)
        Free(m_lpBuffer);
    m_lpBuffer = nullptr;
    m_nBufferSize = 0;
    m_nFileSize = 0;
    m_nPosition = 0;
    m_bAutoDelete = TRUE;
}

void CMemFile::Abort() { Close(); }

BYTE *CMemFile::Alloc(SIZE_T bytes) { return static_cast<BYTE *>(std::malloc(bytes)); }

BYTE *CMemFile::Realloc(BYTE *block, SIZE_T bytes) {
    return static_cast<BYTE *>(std::realloc(block, bytes));
}

void CMemFile::Free(BYTE *block) { std::free(block); }

void CMemFile::GrowFile(SIZE_T newLength) {
    if (newLength <= m_nBufferSize)
        return;
    // A zero step marks a fixed buffer, and it would also keep the loop below from ending.
    if (m_nGrowBytes == 0)
        AfxThrowMemoryException();
    SIZE_T size = m_nBufferSize;
    // Room grows in whole steps: from 0 with a step of 1024, a request for 1500 bytes gives 2048.
    while (size < newLength) {
        if (size > std::numeric_limits<SIZE_T>::max() - m_nGrowBytes)
            AfxThrowMemoryException();
        size += m_nGrowBytes;
    }
    BYTE *grown = m_lpBuffer == nullptr ? Alloc(size) : Realloc(m_lpBuffer, size);
    // A failed realloc leaves the old block alive and m_lpBuffer still points to it, so the
    // contents survive the exception.
    if (grown == nullptr)
        AfxThrowMemoryException();
    m_lpBuffer = grown;
    m_nBufferSize = size;
    m_bAutoDelete = TRUE;
}
