// CArchive: buffering over the file, little-endian values, counts, strings (the framework's
// Unicode form out, Unicode or narrow in) and objects with the framework's class and object tags.
#include "lumarc/mfc/archive.h"
#include "lumarc/mfc/archive_counted.h"

#include "lumarc/mfc/exceptions.h"
#include "lumarc/mfc/file.h"

#include <lumarc/text.h>
#include <winbase.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

namespace {

// Turns typed values, strings and object graphs into a byte stream over a CFile and back, one
// direction per archive. The typed operators reach the file through Write or Read, which share one
// buffer and its position, and Flush settles that buffer in either direction. Objects and their
// classes draw tags from a single numbering that starts at 1. The writer keeps it in a map by
// address and the reader in parallel vectors by index, so both sides must register items in
// exactly the same order. Close or Abort detaches the file, after which reads and writes throw.
constexpr WORD kNullTag = 0;
constexpr WORD kNewClassTag = 0xFFFF;
constexpr WORD kClassTag = 0x8000;
constexpr DWORD kBigClassTag = 0x80000000;
// Escape value: a full 32-bit tag follows. Short tags must stay below it, since a class tag of
// 0x7FFF combined with kClassTag would give 0xFFFF, which already means a new class.
constexpr WORD kBigObjectTag = 0x7FFF;

// Picks the unsigned integer as wide as T, so that floating-point and signed values can be shifted
// byte by byte as plain bits.
template <typename T>
using Bits =
    std::conditional_t<sizeof(T) == 8, uint64_t,
                       std::conditional_t<sizeof(T) == 4, uint32_t,
                                          std::conditional_t<sizeof(T) == 2, uint16_t, uint8_t>>>;

} // namespace

CArchive::CArchive(CFile *file, UINT mode, int bufferSize, void *)
    : m_pFile(file), m_pDocument(nullptr), m_bForceFlat(TRUE), m_nMode(mode),
      m_nObjectSchema(static_cast<UINT>(-1)) {
    if (file == nullptr)
        AfxThrowInvalidArgException();
    // Buffers smaller than 128 bytes, including zero or negative requests, are raised to 128.
    // Write relies on a buffer that is not empty, or its loop would make no progress.
    buffer_.resize(static_cast<size_t>(bufferSize < 128 ? 128 : bufferSize));
    m_strFileName = file->GetFilePath();
    // Slot 0 stands for the null pointer, so a stored tag of 0 resolves to null by ordinary lookup
    // and real items start at index 1. The three vectors must always grow together.
    loadedItems_.push_back(nullptr);
    loadedIsClass_.push_back(false);
    loadedSchemas_.push_back(0);
}

// Flushing can throw, and an exception must not leave a destructor, so a CException is deleted
// here and the error is lost. Callers that need to know whether the last bytes were written should
// call Close themselves.
CArchive::~CArchive() {
    try {
        if (m_pFile != nullptr && !(m_nMode & bNoFlushOnDelete))
            Close();
    } catch (CException *e) {
        e->Delete();
    }
    Abort();
}

void CArchive::ThrowArchive(int cause) const { AfxThrowArchiveException(cause, m_strFileName); }

// True means only that the next Read must go to the file, not that the file has ended.
BOOL CArchive::IsBufferEmpty() const { return bufferPos_ >= bufferFill_; }

// Hands out the schema once: a second call during the same Serialize returns UINT -1, because the
// value is reset as it is read.
UINT CArchive::GetObjectSchema() {
    UINT schema = m_nObjectSchema;
    m_nObjectSchema = static_cast<UINT>(-1);
    return schema;
}

// A read that yields nothing sets fileAtEnd_, and from then on the file is not asked again, even
// if it grows.
void CArchive::FillBuffer() {
    bufferPos_ = 0;
    bufferFill_ = fileAtEnd_ ? 0 : m_pFile->Read(buffer_.data(), static_cast<UINT>(buffer_.size()));
    if (bufferFill_ == 0)
        fileAtEnd_ = true;
}

// Copies from the buffer, refilling as needed, and returns fewer bytes than asked only when the
// file ends. Callers that cannot accept a short result use ReadExactly.
UINT CArchive::Read(void *buffer, UINT count) {
    if (m_pFile == nullptr)
        ThrowArchive(CArchiveException::genericException);
    if (!IsLoading())
        ThrowArchive(CArchiveException::writeOnly);
    auto *out = static_cast<BYTE *>(buffer);
    UINT done = 0;
    while (done < count) {
        if (bufferPos_ >= bufferFill_) {
            FillBuffer();
            if (bufferFill_ == 0)
                break;
        }
        size_t take = std::min<size_t>(count - done, bufferFill_ - bufferPos_);
        std::memcpy(out + done, buffer_.data() + bufferPos_, take);
        bufferPos_ += take;
        done += static_cast<UINT>(take);
    }
    return done;
}

void CArchive::ReadExactly(void *buffer, UINT count) {
    if (Read(buffer, count) != count)
        ThrowArchive(CArchiveException::endOfFile);
}

void CArchive::Write(const void *buffer, UINT count) {
    if (m_pFile == nullptr)
        ThrowArchive(CArchiveException::genericException);
    if (IsLoading())
        ThrowArchive(CArchiveException::readOnly);
    const auto *in = static_cast<const BYTE *>(buffer);
    while (count > 0) {
        // A full buffer is written out only when another byte needs room, so data that exactly
        // fills it stays in memory until the next Write, Flush or Close.
        if (bufferPos_ == buffer_.size())
            Flush();
        size_t take = std::min<size_t>(count, buffer_.size() - bufferPos_);
        std::memcpy(buffer_.data() + bufferPos_, in, take);
        bufferPos_ += take;
        in += take;
        count -= static_cast<UINT>(take);
    }
}

void CArchive::Flush() {
    if (m_pFile == nullptr)
        return;
    if (IsLoading()) {
        // Hands the bytes read ahead back to the file, so it is left where the archive stopped.
        if (bufferPos_ < bufferFill_)
            m_pFile->Seek(-static_cast<LONGLONG>(bufferFill_ - bufferPos_), CFile::current);
        bufferPos_ = bufferFill_ = 0;
        return;
    }
    if (bufferPos_ > 0)
        m_pFile->Write(buffer_.data(), static_cast<UINT>(bufferPos_));
    // Reset only after the file has accepted the bytes, so a write that throws leaves them in the
    // buffer.
    bufferPos_ = 0;
}

// Flush must come first because it does nothing once the pointer is null. The CFile is only
// detached, not closed, and a second Close has no effect.
void CArchive::Close() {
    Flush();
    m_pFile = nullptr;
}

// Drops buffered bytes without writing them or moving the file position.
void CArchive::Abort() {
    bufferPos_ = bufferFill_ = 0;
    m_pFile = nullptr;
}

// Emits the lowest byte first whatever the host's byte order: the DWORD 0x12345678 becomes 78 56
// 34 12. The memcpy takes the bit pattern of a float or double without converting its value.
template <typename T> void CArchive::PutLittleEndian(T value) {
    Bits<T> bits;
    std::memcpy(&bits, &value, sizeof bits);
    BYTE bytes[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<BYTE>(bits >> (8 * i));
    Write(bytes, sizeof bytes);
}

template <typename T> T CArchive::GetLittleEndian() {
    BYTE bytes[sizeof(T)];
    ReadExactly(bytes, sizeof bytes);
    Bits<T> bits = 0;
    // Each byte is widened to Bits<T> before the shift, since shifting an int by 32 or more for an
    // 8-byte value would be undefined.
    for (size_t i = 0; i < sizeof(T); ++i)
        bits = static_cast<Bits<T>>(bits | (static_cast<Bits<T>>(bytes[i]) << (8 * i)));
    T value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

CArchive &CArchive::operator<<(BYTE value) {
    PutLittleEndian(value);
    return *this;
}
CArchive &CArchive::operator<<(WORD value) {
    PutLittleEndian(value);
    return *this;
}
CArchive &CArchive::operator<<(DWORD value) {
    PutLittleEndian(value);
    return *this;
}
CArchive &CArchive::operator<<(LONG value) {
    PutLittleEndian(value);
    return *this;
}
CArchive &CArchive::operator<<(short value) {
    PutLittleEndian(value);
    return *this;
}
CArchive &CArchive::operator<<(char value) {
    PutLittleEndian(value);
    return *this;
}
CArchive &CArchive::operator<<(signed char value) {
    PutLittleEndian(value);
    return *this;
}
CArchive &CArchive::operator<<(bool value) {
    PutLittleEndian(static_cast<BYTE>(value));
    return *this;
}
CArchive &CArchive::operator<<(float value) {
    PutLittleEndian(value);
    return *this;
}
CArchive &CArchive::operator<<(double value) {
    PutLittleEndian(value);
    return *this;
}
CArchive &CArchive::operator<<(LONGLONG value) {
    PutLittleEndian(value);
    return *this;
}
CArchive &CArchive::operator<<(ULONGLONG value) {
    PutLittleEndian(value);
    return *this;
}

CArchive &CArchive::operator<<(wchar_t value) {
    // A character takes 16 bits in the stream, so where wchar_t is wider, a value such as 0x1F600
    // is refused rather than cut short.
    if (static_cast<uint32_t>(value) > 0xFFFF)
        AfxThrowInvalidArgException();
    PutLittleEndian(static_cast<WORD>(value));
    return *this;
}

CArchive &CArchive::operator>>(BYTE &value) {
    value = GetLittleEndian<BYTE>();
    return *this;
}
CArchive &CArchive::operator>>(WORD &value) {
    value = GetLittleEndian<WORD>();
    return *this;
}
CArchive &CArchive::operator>>(DWORD &value) {
    value = GetLittleEndian<DWORD>();
    return *this;
}
CArchive &CArchive::operator>>(LONG &value) {
    value = GetLittleEndian<LONG>();
    return *this;
}
CArchive &CArchive::operator>>(short &value) {
    value = GetLittleEndian<short>();
    return *this;
}
CArchive &CArchive::operator>>(char &value) {
    value = GetLittleEndian<char>();
    return *this;
}
CArchive &CArchive::operator>>(signed char &value) {
    value = GetLittleEndian<signed char>();
    return *this;
}
CArchive &CArchive::operator>>(bool &value) {
    value = GetLittleEndian<BYTE>() != 0;
    return *this;
}
CArchive &CArchive::operator>>(float &value) {
    value = GetLittleEndian<float>();
    return *this;
}
CArchive &CArchive::operator>>(double &value) {
    value = GetLittleEndian<double>();
    return *this;
}
CArchive &CArchive::operator>>(LONGLONG &value) {
    value = GetLittleEndian<LONGLONG>();
    return *this;
}
CArchive &CArchive::operator>>(ULONGLONG &value) {
    value = GetLittleEndian<ULONGLONG>();
    return *this;
}
CArchive &CArchive::operator>>(wchar_t &value) {
    value = static_cast<wchar_t>(GetLittleEndian<WORD>());
    return *this;
}

// Uses the shortest of three forms, where the largest value of each width announces the next one.
// 500 is a single WORD, while 70000 is 0xFFFF followed by a DWORD. 65535 itself also needs the
// DWORD form, because as a WORD it would read as the escape.
void CArchive::WriteCount(DWORD_PTR count) {
    if (count < 0xFFFF) {
        *this << static_cast<WORD>(count);
        return;
    }
    *this << static_cast<WORD>(0xFFFF);
    if (count < 0xFFFFFFFF) {
        *this << static_cast<DWORD>(count);
        return;
    }
    *this << static_cast<DWORD>(0xFFFFFFFF);
    *this << static_cast<ULONGLONG>(count);
}

DWORD_PTR CArchive::ReadCount() {
    WORD small;
    *this >> small;
    if (small != 0xFFFF)
        return small;
    DWORD medium;
    *this >> medium;
    if (medium != 0xFFFFFFFF)
        return medium;
    ULONGLONG large;
    *this >> large;
    return static_cast<DWORD_PTR>(large);
}

// A Unicode length is preceded by FF and the WORD 0xFFFE, then follows the same escalating scheme
// as a narrow one. A Unicode length of 300 is written as FF, FE FF, FF, 2C 01.
void AFXAPI AfxWriteStringLength(CArchive &archive, UINT_PTR length, BOOL unicode) {
    if (unicode) {
        archive << static_cast<BYTE>(0xFF);
        archive << static_cast<WORD>(0xFFFE);
    }
    if (length < 0xFF) {
        archive << static_cast<BYTE>(length);
        return;
    }
    archive << static_cast<BYTE>(0xFF);
    // The limit is 0xFFFE rather than 0xFFFF because that WORD is the Unicode marker. A length of
    // 65534 therefore goes out as a DWORD.
    if (length < 0xFFFE) {
        archive << static_cast<WORD>(length);
        return;
    }
    archive << static_cast<WORD>(0xFFFF);
    if (length < 0xFFFFFFFF) {
        archive << static_cast<DWORD>(length);
        return;
    }
    archive << static_cast<DWORD>(0xFFFFFFFF);
    archive << static_cast<ULONGLONG>(length);
}

// Returns the length in characters, not bytes, and sets charSize to 1 or 2. The caller multiplies
// the two to get the size of the body.
UINT_PTR AFXAPI AfxReadStringLength(CArchive &archive, int &charSize) {
    charSize = 1;
    BYTE byteLength;
    archive >> byteLength;
    if (byteLength < 0xFF)
        return byteLength;
    WORD wordLength;
    archive >> wordLength;
    if (wordLength == 0xFFFE) {
        // The Unicode marker: the real length follows, starting again at one byte.
        charSize = 2;
        archive >> byteLength;
        if (byteLength < 0xFF)
            return byteLength;
        archive >> wordLength;
    }
    if (wordLength < 0xFFFF)
        return wordLength;
    DWORD dwordLength;
    archive >> dwordLength;
    if (dwordLength < 0xFFFFFFFF)
        return dwordLength;
    ULONGLONG longLength;
    archive >> longLength;
    return static_cast<UINT_PTR>(longLength);
}

void CArchive::WriteCStringBody(const CString &text) {
    std::u16string units = lumarc::text::ToUtf16(
        std::wstring_view(text.GetString(), static_cast<size_t>(text.GetLength())));
    // The length counts UTF-16 units, which can exceed the CString length where wchar_t holds a
    // whole code point and a surrogate pair is needed.
    AfxWriteStringLength(*this, units.size(), TRUE);
    for (char16_t unit : units)
        *this << static_cast<WORD>(unit);
}

void CArchive::ReadCStringBody(CString &text) {
    int charSize = 1;
    UINT_PTR length = AfxReadStringLength(*this, charSize);
    // Keeps length times two within a UINT and the length itself within the int that CString
    // takes.
    if (length > std::numeric_limits<UINT>::max() / 2)
        ThrowArchive(CArchiveException::badIndex);
    std::vector<BYTE> bytes = lumarc::mfc::ReadCounted(*this, static_cast<size_t>(length) *
                                                                  static_cast<size_t>(charSize));
    if (charSize == 2) {
        std::u16string units(static_cast<size_t>(length), u'\0');
        for (size_t i = 0; i < units.size(); ++i)
            units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        std::wstring wide = lumarc::text::FromUtf16(units);
        text = CString(wide.c_str(), static_cast<int>(wide.size()));
        return;
    }
    text = CString(reinterpret_cast<const char *>(bytes.data()), static_cast<int>(bytes.size()));
}

// Writes bare UTF-16 units with neither length nor terminator. The text must carry its own newline
// if ReadString is to find where the line ends.
void CArchive::WriteString(LPCTSTR text) {
    if (text == nullptr)
        return;
    for (char16_t unit : lumarc::text::ToUtf16(text))
        *this << static_cast<WORD>(unit);
}

// Reads up to a newline or the end of the file and drops the newline and one carriage return
// before it. An empty line returns TRUE with empty text; FALSE means that no whole unit was left.
BOOL CArchive::ReadString(CString &text) {
    std::u16string units;
    bool any = false;
    for (;;) {
        BYTE pair[2];
        UINT got = Read(pair, 2);
        if (got < 2)
            break;
        any = true;
        auto unit = static_cast<char16_t>(pair[0] | (pair[1] << 8));
        if (unit == u'\n')
            break;
        units += unit;
    }
    if (!units.empty() && units.back() == u'\r')
        units.pop_back();
    std::wstring wide = lumarc::text::FromUtf16(units);
    text = CString(wide.c_str(), static_cast<int>(wide.size()));
    return any;
}

// Unlike the CString form, this keeps the newline, turning a CR LF pair into LF. It stores at most
// maxChars - 1 characters plus the terminator, so a longer line continues in the next call. Null
// is returned if nothing was read, with the buffer set to an empty string.
LPTSTR CArchive::ReadString(LPTSTR buffer, UINT maxChars) {
    if (buffer == nullptr || maxChars == 0)
        AfxThrowInvalidArgException();
    UINT length = 0;
    bool any = false;
    while (length + 1 < maxChars) {
        BYTE pair[2];
        if (Read(pair, 2) < 2)
            break;
        any = true;
        auto unit = static_cast<wchar_t>(pair[0] | (pair[1] << 8));
        if (unit == L'\n') {
            if (length > 0 && buffer[length - 1] == L'\r')
                --length;
            buffer[length++] = L'\n';
            break;
        }
        buffer[length++] = unit;
    }
    buffer[length] = L'\0';
    return any ? buffer : nullptr;
}

// Layout is schema, name length, then the name without a terminator. Only the low 16 bits of the
// schema are kept, and Load reads the fields in this same order.
void CRuntimeClass::Store(CArchive &archive) const {
    auto length = static_cast<WORD>(std::strlen(m_lpszClassName));
    archive << static_cast<WORD>(m_wSchema) << length;
    archive.Write(m_lpszClassName, length);
}

CRuntimeClass *PASCAL CRuntimeClass::Load(CArchive &archive, UINT *schema) {
    WORD storedSchema = 0;
    WORD length = 0;
    archive >> storedSchema >> length;
    std::string name(length, '\0');
    if (archive.Read(name.data(), length) != length)
        AfxThrowArchiveException(CArchiveException::endOfFile, archive.m_strFileName);
    if (schema != nullptr)
        *schema = storedSchema;
    return FromName(name.c_str());
}

// The first use of a class writes its description and gives it a tag; later uses write only the
// tag. If class A has tag 1, its second object starts with 0x8001. From tag 0x7FFF upward the long
// form is used, so tag 40000 becomes 0x7FFF followed by 0x80009C40.
void CArchive::WriteClass(const CRuntimeClass *classRef) {
    if (classRef == nullptr)
        AfxThrowInvalidArgException();
    if (classRef->m_wSchema == AFX_DYNAMIC_SCHEMA)
        AfxThrowNotSupportedException();
    auto found = storedTags_.find(classRef);
    if (found != storedTags_.end()) {
        if (found->second < kBigObjectTag) {
            *this << static_cast<WORD>(kClassTag | found->second);
        } else {
            *this << kBigObjectTag << static_cast<DWORD>(kBigClassTag | found->second);
        }
        return;
    }
    *this << kNewClassTag;
    classRef->Store(*this);
    storedTags_.emplace(classRef, static_cast<DWORD>(storedTags_.size() + 1));
}

void CArchive::WriteObject(const CObject *object) {
    if (object == nullptr) {
        *this << kNullTag;
        return;
    }
    // Lookup is by address, so an object must stay alive while the archive is in use: another one
    // created at a freed address would be stored as a reference to the first.
    auto found = storedTags_.find(object);
    if (found != storedTags_.end()) {
        if (found->second < kBigObjectTag)
            *this << static_cast<WORD>(found->second);
        else
            *this << kBigObjectTag << static_cast<DWORD>(found->second);
        return;
    }
    WriteClass(object->GetRuntimeClass());
    // The tag is assigned after the class and before Serialize. Coming after the class matches the
    // reader's numbering, and coming before Serialize lets an object that refers back to itself be
    // written as a tag instead of recursing without end.
    storedTags_.emplace(object, static_cast<DWORD>(storedTags_.size() + 1));
    const_cast<CObject *>(object)->Serialize(*this);
}

// Returns the class when one comes next in the stream. When the tag refers to an object already
// loaded, it returns null and passes that tag through objectTag; a caller that gave no objectTag
// gets badIndex instead.
CRuntimeClass *CArchive::ReadClass(const CRuntimeClass *requested, UINT *schema, DWORD *objectTag) {
    WORD tag;
    *this >> tag;
    DWORD fullTag;
    if (tag == kBigObjectTag)
        *this >> fullTag;
    else
        fullTag = (static_cast<DWORD>(tag & kClassTag) << 16) | (tag & ~kClassTag);
    if (!(fullTag & kBigClassTag)) {
        if (objectTag == nullptr)
            ThrowArchive(CArchiveException::badIndex);
        *objectTag = fullTag;
        return nullptr;
    }
    CRuntimeClass *classRef = nullptr;
    UINT storedSchema = 0;
    if (tag == kNewClassTag) {
        classRef = CRuntimeClass::Load(*this, &storedSchema);
        if (classRef == nullptr)
            ThrowArchive(CArchiveException::badClass);
        // A stored schema that differs is accepted only for classes marked VERSIONABLE_SCHEMA,
        // whose Serialize can ask GetObjectSchema which layout to read. The flag is masked off
        // because it is not part of the stored number.
        if ((classRef->m_wSchema & ~VERSIONABLE_SCHEMA) != storedSchema &&
            !(classRef->m_wSchema & VERSIONABLE_SCHEMA))
            ThrowArchive(CArchiveException::badSchema);
        loadedItems_.push_back(classRef);
        loadedIsClass_.push_back(true);
        loadedSchemas_.push_back(storedSchema);
    } else {
        DWORD index = fullTag & ~kBigClassTag;
        // Index 0 is the null slot, and the flag check matters because the entry is cast to
        // CRuntimeClass: an object's tag here must not pass as a class.
        if (index == 0 || index >= loadedItems_.size() || !loadedIsClass_[index])
            ThrowArchive(CArchiveException::badIndex);
        classRef = static_cast<CRuntimeClass *>(loadedItems_[index]);
        storedSchema = loadedSchemas_[index];
    }
    if (requested != nullptr && !classRef->IsDerivedFrom(requested))
        ThrowArchive(CArchiveException::badClass);
    if (schema != nullptr)
        *schema = storedSchema;
    else
        m_nObjectSchema = storedSchema;
    if (objectTag != nullptr)
        *objectTag = fullTag;
    return classRef;
}

CObject *CArchive::ReadObject(const CRuntimeClass *requested) {
    UINT schema = 0;
    DWORD objectTag = 0;
    CRuntimeClass *classRef = ReadClass(requested, &schema, &objectTag);
    if (classRef == nullptr) {
        // Tag 0 passes this check and yields the null stored in slot 0.
        if (objectTag >= loadedItems_.size() || loadedIsClass_[objectTag])
            ThrowArchive(CArchiveException::badIndex);
        auto *object = static_cast<CObject *>(loadedItems_[objectTag]);
        if (object != nullptr && requested != nullptr && !object->IsKindOf(requested))
            ThrowArchive(CArchiveException::badClass);
        // A repeated reference returns the same pointer as the first read, so callers that delete
        // loaded objects must not delete it twice.
        return object;
    }
    CObject *object = classRef->CreateObject();
    if (object == nullptr)
        AfxThrowMemoryException();
    size_t index = loadedItems_.size();
    // Registered before Serialize so that references back to this object from its own contents
    // resolve, and so that nested objects take later indexes, as they did when written.
    loadedItems_.push_back(object);
    loadedIsClass_.push_back(false);
    loadedSchemas_.push_back(schema);
    // Nested reads overwrite the current schema, so the outer value is saved here and put back
    // after Serialize.
    UINT savedSchema = m_nObjectSchema;
    m_nObjectSchema = schema;
    try {
        object->Serialize(*this);
    } catch (...) {
        // Clearing the slot keeps a later reference to this tag from returning the deleted object;
        // it would read as null.
        loadedItems_[index] = nullptr;
        delete object;
        throw;
    }
    m_nObjectSchema = savedSchema;
    return object;
}

CArchive &AFXAPI operator<<(CArchive &archive, const CString &text) {
    archive.WriteCStringBody(text);
    return archive;
}

CArchive &AFXAPI operator>>(CArchive &archive, CString &text) {
    archive.ReadCStringBody(text);
    return archive;
}

CArchive &AFXAPI operator<<(CArchive &archive, const CObject *object) {
    archive.WriteObject(object);
    return archive;
}

CArchive &AFXAPI operator>>(CArchive &archive, CObject *&object) {
    // Passing null skips the class check, so any class that can be loaded is accepted. Callers
    // that need a particular type should pass it to ReadObject.
    object = archive.ReadObject(nullptr);
    return archive;
}

CArchive &AFXAPI operator>>(CArchive &archive, const CObject *&object) {
    object = archive.ReadObject(nullptr);
    return archive;
}

namespace lumarc::mfc {

// Grows the result as data arrives rather than trusting the count up front, so a corrupt count
// fails with endOfFile soon after the data runs out instead of first allocating the full size. A
// count of 150000 is read as 65536, 65536 and 18928 bytes, and zero gives an empty vector without
// touching the archive.
std::vector<BYTE> ReadCounted(CArchive &archive, size_t count) {
    constexpr size_t kPiece = 64 * 1024;
    std::vector<BYTE> bytes;
    while (bytes.size() < count) {
        const size_t piece = std::min(kPiece, count - bytes.size());
        bytes.resize(bytes.size() + piece);
        if (archive.Read(bytes.data() + bytes.size() - piece, static_cast<UINT>(piece)) != piece)
            AfxThrowArchiveException(CArchiveException::endOfFile, archive.m_strFileName);
    }
    return bytes;
}

} // namespace lumarc::mfc
