// lmcrdoc's stored-form helpers (see StoredForm.h).
#include "StoredForm.h"

#include <AdArchive.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace lumarc::crdoc {

namespace {

// A memory file that at least doubles whenever it grows, so writing an object costs time linear
// in its size: growing in CMemFile's fixed steps copies the whole buffer again at every step.
class DoublingMemFile : public CMemFile {
protected:
    void GrowFile(SIZE_T newLength) override {
        if (newLength > m_nBufferSize)
            CMemFile::GrowFile(std::max(newLength, 2 * m_nBufferSize));
    }
};

} // namespace

void ReadHeader(CArchive &archive, DWORD magic, WORD newestVersion) {
    DWORD readMagic = 0;
    WORD version = 0;
    archive >> readMagic >> version;
    if (readMagic != magic || version == 0 || version > newestVersion)
        AfxThrowArchiveException(CArchiveException::badSchema, archive.m_strFileName);
}

void ThrowUnreadable(CArchive &archive) {
    AfxThrowArchiveException(CArchiveException::genericException, archive.m_strFileName);
}

std::vector<BYTE> ReadBytes(CArchive &archive, DWORD size) {
    constexpr DWORD kPiece = 64 * 1024;
    std::vector<BYTE> bytes;
    while (bytes.size() < size) {
        const DWORD piece = std::min<DWORD>(kPiece, size - static_cast<DWORD>(bytes.size()));
        const size_t at = bytes.size();
        bytes.resize(at + piece);
        if (archive.Read(bytes.data() + at, piece) != piece)
            AfxThrowArchiveException(CArchiveException::endOfFile, archive.m_strFileName);
    }
    return bytes;
}

std::vector<BYTE> StoreObject(const CObject &object, const AdCharset &charset) {
    DoublingMemFile memory;
    {
        CMbcsArchive archive(&memory, CArchive::store, 4096, charset);
        archive.WriteObject(&object);
        archive.Close();
    }
    const ULONGLONG size = memory.GetLength();
    BYTE *bytes = memory.Detach();
    std::vector<BYTE> block(bytes, bytes + size);
    std::free(bytes);
    return block;
}

CObject *LoadObject(const void *data, size_t size, const AdCharset &charset,
                    CRuntimeClass *expected) {
    if (data == nullptr || size == 0)
        AfxThrowArchiveException(CArchiveException::endOfFile);
    // The archive reads a copy, so the caller's block stays as it is whatever the reader does.
    std::vector<BYTE> copy(static_cast<const BYTE *>(data), static_cast<const BYTE *>(data) + size);
    CMemFile memory(copy.data(), static_cast<UINT>(copy.size()));
    CMbcsArchive archive(&memory, CArchive::load, 4096, charset);
    std::unique_ptr<CObject> object(archive.ReadObject(expected));
    if (!object)
        AfxThrowArchiveException(CArchiveException::badClass);
    // Bytes after the object mean the block is not what was written: refuse it whole.
    if (!archive.IsBufferEmpty() || memory.GetPosition() < memory.GetLength())
        AfxThrowArchiveException(CArchiveException::genericException);
    return object.release();
}

} // namespace lumarc::crdoc
