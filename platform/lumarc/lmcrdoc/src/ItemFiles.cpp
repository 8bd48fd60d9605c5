// lmcrdoc's item files (see ItemFiles.h and the layout in README.md).
#include "ItemFiles.h"

#include "CCReport.h"
#include "CReportFormat.h"
#include "StoredForm.h"

#include "lumarc/BoundedFile.h"
#include "lumarc/ReplacingFile.h"
#include "lumarc/text.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace lumarc::crdoc {

namespace {

// Wraps an object's stored form in an 18-byte header and checks that header before loading the
// object again. The magic fills bytes 0 to 7, the version 8 and 9, the code page 10 to 13 and the
// body size 14 to 17; the body starts at 18. Writer and reader both rely on these offsets, so they
// must change together.
constexpr size_t kMagicSize = 8;
constexpr WORD kFileVersion = 1;
// magic, version (WORD), code page (DWORD), body size (DWORD)
constexpr size_t kHeaderSize = kMagicSize + 2 + 4 + 4;

// Appends the low byte first, whatever the machine's own order: value 1 in size 2 becomes 01 00.
// TakeNumber is its mirror.
void PutNumber(std::vector<BYTE> &bytes, DWORD value, int size) {
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<BYTE>((value >> (8 * i)) & 0xFF));
}

// The caller makes sure that size bytes are there. Each byte is widened to DWORD before the shift,
// so a high top byte cannot run into the sign of an int.
DWORD TakeNumber(const BYTE *bytes, int size) {
    DWORD value = 0;
    for (int i = 0; i < size; ++i)
        value |= static_cast<DWORD>(bytes[i]) << (8 * i);
    return value;
}

[[noreturn]] void Damaged(int cause, const wchar_t *path) { AfxThrowArchiveException(cause, path); }

} // namespace

// The type is the base class, so such a file may also hold a CCrystalReportFormat.
const ItemFileKind kReportFormatFile = {"LMRFT\r\n\x1a", 16u * 1024 * 1024,
                                        RUNTIME_CLASS(CReportFormat)};
const ItemFileKind kReportFile = {"LMRPT\r\n\x1a", 64u * 1024, RUNTIME_CLASS(CCReport)};

void WriteItemFile(const wchar_t *path, const ItemFileKind &kind, const CObject &object,
                   const AdCharset &charset) {
    if (path == nullptr || *path == L'\0')
        AfxThrowFileException(CFileException::badPath, -1, path);
    // The object is stored in memory first; if that throws, the target has not been touched.
    const std::vector<BYTE> body = StoreObject(object, charset);
    // A file the reader would refuse is never written.
    if (body.size() > kind.maxBodySize)
        Damaged(CArchiveException::bufferFull, path);
    std::vector<BYTE> content(kind.magic, kind.magic + kMagicSize);
    PutNumber(content, kFileVersion, 2);
    PutNumber(content, charset.getCodePage(), 4);
    PutNumber(content, static_cast<DWORD>(body.size()), 4);
    content.insert(content.end(), body.begin(), body.end());

    if (const int error =
            lumarc::files::ReplaceFile(lumarc::text::ToUtf8(path), content.data(), content.size()))
        CFileException::ThrowErrno(error, path);
}

// The caller owns the returned object.
CObject *ReadItemFile(const wchar_t *path, const ItemFileKind &kind) {
    if (path == nullptr || *path == L'\0')
        AfxThrowFileException(CFileException::badPath, -1, path);
    // Never more than a sound file of this kind can hold; only a regular file, never waiting on
    // a FIFO.
    const size_t limit = kHeaderSize + kind.maxBodySize;
    std::vector<BYTE> content;
    if (const int error =
            lumarc::files::ReadBoundedFile(lumarc::text::ToUtf8(path), limit, content)) {
        // A file over the limit gets the same error as a header that states too large a body.
        if (error == EFBIG)
            Damaged(CArchiveException::bufferFull, path);
        CFileException::ThrowErrno(error, path);
    }
    // The size test has to come first: it makes the fixed offsets below readable and keeps the
    // later subtraction from wrapping.
    if (content.size() < kHeaderSize || std::memcmp(content.data(), kind.magic, kMagicSize) != 0)
        Damaged(CArchiveException::badClass, path);
    const DWORD version = TakeNumber(content.data() + kMagicSize, 2);
    if (version == 0 || version > kFileVersion)
        Damaged(CArchiveException::badSchema, path);
    const AdCharset charset(TakeNumber(content.data() + kMagicSize + 2, 4));
    if (!charset.isValid())
        Damaged(CArchiveException::badSchema, path);
    const DWORD bodySize = TakeNumber(content.data() + kMagicSize + 6, 4);
    if (bodySize > kind.maxBodySize)
        Damaged(CArchiveException::bufferFull, path);
    // The body must fill the rest exactly: a file of 118 bytes has to state 100. Cut-off files and
    // extra bytes both fail.
    if (bodySize != content.size() - kHeaderSize)
        Damaged(CArchiveException::endOfFile, path);
    try {
        // Strings are decoded with the code page from the header, not with one the caller chose.
        return LoadObject(content.data() + kHeaderSize, bodySize, charset, kind.type);
    } catch (CArchiveException *failure) {
        // The reader knows no file name; the person is told which file it was.
        failure->m_strFileName = path;
        // Passes on the same exception object, so it must not be deleted here.
        throw;
    }
}

} // namespace lumarc::crdoc
