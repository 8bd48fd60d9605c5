// The element helpers the collection templates call, as the framework names them: HashKey for
// the maps (integers, pointers, texts, CString), CompareElements for lookups and finds,
// SerializeElements for archives. Callers specialise them for their own element types.
#pragma once

#include "afxstr.h"
#include "lumarc/mfc/archive.h"
#include "lumarc/mfc/exceptions.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

template <class ARG_KEY> inline UINT AFXAPI HashKey(ARG_KEY key) {
    if constexpr (std::is_pointer_v<ARG_KEY>) {
        return static_cast<UINT>(reinterpret_cast<uintptr_t>(key) >> 4);
    } else {
        auto value = static_cast<unsigned long long>(key);
        return static_cast<UINT>(value ^ (value >> 32));
    }
}

namespace lumarc::mfc {
// FNV-1a over the code points (bytes): the same in every run, so it orders a map's entries alike
// from run to run, and known to anyone, so texts can be made to share it.
UINT HashText(const wchar_t *text);
UINT HashText(const char *text);
// SipHash-2-4 of the text's code points under a key drawn at random once per process: which texts
// share it cannot be known outside the process. A null text hashes as the empty one.
uint64_t KeyedHashText(const wchar_t *text);
} // namespace lumarc::mfc

template <> inline UINT AFXAPI HashKey<const wchar_t *>(const wchar_t *key) {
    return lumarc::mfc::HashText(key);
}
template <> inline UINT AFXAPI HashKey<wchar_t *>(wchar_t *key) {
    return lumarc::mfc::HashText(key);
}
template <> inline UINT AFXAPI HashKey<const char *>(const char *key) {
    return lumarc::mfc::HashText(key);
}
template <> inline UINT AFXAPI HashKey<const CString &>(const CString &key) {
    return lumarc::mfc::HashText(key.GetString());
}
template <> inline UINT AFXAPI HashKey<CString>(CString key) {
    return lumarc::mfc::HashText(key.GetString());
}

template <class TYPE, class ARG_TYPE>
inline BOOL AFXAPI CompareElements(const TYPE *element1, const ARG_TYPE *element2) {
    return *element1 == *element2;
}

// Trivially copyable elements are stored as their bytes, CString as archive strings and
// CObject pointers as archive objects; other types must specialise this.
template <class TYPE>
inline void AFXAPI SerializeElements(CArchive &archive, TYPE *elements, INT_PTR count) {
    using Pointee = std::remove_cv_t<std::remove_pointer_t<TYPE>>;
    if constexpr (std::is_same_v<TYPE, CString>) {
        for (INT_PTR i = 0; i < count; ++i) {
            if (archive.IsStoring())
                archive << elements[i];
            else
                archive >> elements[i];
        }
    } else if constexpr (std::is_pointer_v<TYPE> && std::is_base_of_v<CObject, Pointee>) {
        for (INT_PTR i = 0; i < count; ++i) {
            if (archive.IsStoring()) {
                archive.WriteObject(elements[i]);
            } else {
                elements[i] = static_cast<TYPE>(archive.ReadObject(RUNTIME_CLASS(CObject)));
            }
        }
    } else if constexpr (std::is_trivially_copyable_v<TYPE>) {
        const auto bytes = static_cast<UINT>(static_cast<size_t>(count) * sizeof(TYPE));
        if (archive.IsStoring()) {
            archive.Write(static_cast<const void *>(elements), bytes);
        } else if (archive.Read(static_cast<void *>(elements), bytes) != bytes) {
            AfxThrowArchiveException(CArchiveException::endOfFile);
        }
    } else {
        AfxThrowNotSupportedException();
    }
}
