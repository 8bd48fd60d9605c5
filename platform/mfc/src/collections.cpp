// The run-time class records of the named collections, their archive forms, and the text hashes
// the maps use for string keys.
#include "afxcoll.h"

#include <sodium.h>

#include <cstring>
#include <cwchar>
#include <type_traits>

IMPLEMENT_SERIAL(CStringArray, CObject, 1)
IMPLEMENT_SERIAL(CDWordArray, CObject, 1)
IMPLEMENT_SERIAL(CWordArray, CObject, 1)
IMPLEMENT_SERIAL(CByteArray, CObject, 1)
IMPLEMENT_DYNAMIC(CUIntArray, CObject)
IMPLEMENT_DYNAMIC(CPtrArray, CObject)
IMPLEMENT_SERIAL(CObArray, CObject, 1)
IMPLEMENT_DYNAMIC(CPtrList, CObject)
IMPLEMENT_SERIAL(CObList, CObject, 1)
IMPLEMENT_SERIAL(CStringList, CObject, 1)
IMPLEMENT_SERIAL(CMapStringToString, CObject, 1)
IMPLEMENT_SERIAL(CMapStringToOb, CObject, 1)
IMPLEMENT_DYNAMIC(CMapStringToPtr, CObject)
IMPLEMENT_DYNAMIC(CMapPtrToPtr, CObject)
IMPLEMENT_DYNAMIC(CMapPtrToWord, CObject)
IMPLEMENT_DYNAMIC(CMapWordToPtr, CObject)
IMPLEMENT_SERIAL(CMapWordToOb, CObject, 1)

namespace {

// Count, then each element through the archive's own operators (and so, for strings, through
// its string members).
template <typename Array> void SerializeEach(Array &array, CArchive &archive) {
    if (archive.IsStoring()) {
        archive.WriteCount(static_cast<DWORD_PTR>(array.GetSize()));
        for (INT_PTR i = 0; i < array.GetSize(); ++i)
            archive << array[i];
        return;
    }
    // Each element is read before it is added, so a count that a damaged or hostile file
    // states costs no more memory than the elements it really holds.
    const DWORD_PTR count = archive.ReadCount();
    array.RemoveAll();
    for (DWORD_PTR i = 0; i < count; ++i) {
        std::decay_t<decltype(array[0])> element{};
        archive >> element;
        array.Add(element);
    }
}

} // namespace

void CStringArray::Serialize(CArchive &archive) { SerializeEach(*this, archive); }
void CDWordArray::Serialize(CArchive &archive) { SerializeEach(*this, archive); }
void CWordArray::Serialize(CArchive &archive) { SerializeEach(*this, archive); }

namespace lumarc::mfc {

UINT HashText(const wchar_t *text) {
    // FNV-1a over the code points.
    UINT hash = 2166136261u;
    for (; text != nullptr && *text != L'\0'; ++text) {
        hash ^= static_cast<UINT>(*text);
        hash *= 16777619u;
    }
    return hash;
}

UINT HashText(const char *text) {
    UINT hash = 2166136261u;
    for (; text != nullptr && *text != '\0'; ++text) {
        hash ^= static_cast<unsigned char>(*text);
        hash *= 16777619u;
    }
    return hash;
}

namespace {

// Drawn on first use, never written anywhere: a text's keyed hash means nothing outside this
// process, and every map of the process agrees on it.
struct ProcessHashKey {
    unsigned char bytes[crypto_shorthash_KEYBYTES];
    ProcessHashKey() {
        if (sodium_init() < 0)
            AfxThrowNotSupportedException();
        randombytes_buf(bytes, sizeof bytes);
    }
};

const unsigned char *HashKeyBytes() {
    static const ProcessHashKey key;
    return key.bytes;
}

} // namespace

uint64_t KeyedHashText(const wchar_t *text) {
    const size_t length = text == nullptr ? 0 : std::wcslen(text);
    unsigned char out[crypto_shorthash_BYTES];
    crypto_shorthash(out, reinterpret_cast<const unsigned char *>(text != nullptr ? text : L""),
                     length * sizeof(wchar_t), HashKeyBytes());
    uint64_t hash = 0;
    std::memcpy(&hash, out, sizeof hash);
    return hash;
}

} // namespace lumarc::mfc
