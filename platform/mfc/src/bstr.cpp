// BSTR allocation: one malloc block holding the 4-byte byte count, the characters and a
// terminating null character; the BSTR points at the first character.
#include "oleauto_bstr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>

namespace {

constexpr size_t kPrefix = sizeof(uint32_t);

BSTR AllocateBytes(const void *data, size_t bytes) {
    if (bytes > std::numeric_limits<uint32_t>::max() - kPrefix - sizeof(wchar_t))
        return nullptr;
    auto *block = static_cast<unsigned char *>(std::malloc(kPrefix + bytes + sizeof(wchar_t)));
    if (block == nullptr)
        return nullptr;
    auto length = static_cast<uint32_t>(bytes);
    std::memcpy(block, &length, kPrefix);
    if (data != nullptr)
        std::memcpy(block + kPrefix, data, bytes);
    else
        std::memset(block + kPrefix, 0, bytes);
    // Terminated at the byte length, so a text of odd bytes still ends in a null character.
    std::memset(block + kPrefix + bytes, 0, sizeof(wchar_t));
    return reinterpret_cast<BSTR>(block + kPrefix);
}

unsigned char *BlockOf(BSTR text) { return reinterpret_cast<unsigned char *>(text) - kPrefix; }

} // namespace

extern "C" {

BSTR WINAPI SysAllocString(const OLECHAR *text) {
    if (text == nullptr)
        return nullptr;
    return AllocateBytes(text, std::wcslen(text) * sizeof(wchar_t));
}

BSTR WINAPI SysAllocStringLen(const OLECHAR *text, UINT length) {
    return AllocateBytes(text, static_cast<size_t>(length) * sizeof(wchar_t));
}

BSTR WINAPI SysAllocStringByteLen(LPCSTR data, UINT bytes) { return AllocateBytes(data, bytes); }

INT WINAPI SysReAllocString(BSTR *target, const OLECHAR *text) {
    return SysReAllocStringLen(target, text,
                               text == nullptr ? 0 : static_cast<UINT>(std::wcslen(text)));
}

INT WINAPI SysReAllocStringLen(BSTR *target, const OLECHAR *text, UINT length) {
    if (target == nullptr)
        return FALSE;
    // The new text may lie inside the old one, so the old block goes only after the copy.
    BSTR replacement = SysAllocStringLen(text, length);
    if (replacement == nullptr)
        return FALSE;
    SysFreeString(*target);
    *target = replacement;
    return TRUE;
}

void WINAPI SysFreeString(BSTR text) {
    if (text != nullptr)
        std::free(BlockOf(text));
}

UINT WINAPI SysStringByteLen(BSTR text) {
    if (text == nullptr)
        return 0;
    uint32_t length;
    std::memcpy(&length, BlockOf(text), kPrefix);
    return length;
}

UINT WINAPI SysStringLen(BSTR text) {
    return SysStringByteLen(text) / static_cast<UINT>(sizeof(wchar_t));
}

} // extern "C"
