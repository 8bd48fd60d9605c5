// CComBSTR: owns one BSTR (null = empty text) and frees it with the object.
#pragma once

#include "oleauto.h"

#include <cwchar>
#include <memory>
#include <utility>

// m_str is either null or a BSTR this object alone must free. Every replacement goes through
// Attach, except writes through operator& or to m_str directly.
class CComBSTR {
public:
    CComBSTR() = default;
    CComBSTR(LPCOLESTR text) : m_str(::SysAllocString(text)) {}
    // Takes exactly `length` characters, so the text may contain null characters.
    CComBSTR(int length, LPCOLESTR text)
        : m_str(::SysAllocStringLen(text, static_cast<UINT>(length))) {}
    CComBSTR(const CComBSTR &other) : m_str(other.Copy()) {}
    CComBSTR(CComBSTR &&other) noexcept : m_str(std::exchange(other.m_str, nullptr)) {}
    ~CComBSTR() { ::SysFreeString(m_str); }

    CComBSTR &operator=(const CComBSTR &other) {
        if (this != std::addressof(other))
            Attach(other.Copy());
        return *this;
    }
    CComBSTR &operator=(CComBSTR &&other) noexcept {
        if (this != std::addressof(other))
            Attach(std::exchange(other.m_str, nullptr));
        return *this;
    }
    // The new text is allocated before Attach frees the old one, so `text` may point into this
    // object's own string.
    CComBSTR &operator=(LPCOLESTR text) {
        Attach(::SysAllocString(text));
        return *this;
    }

    // Lends the pointer; the caller must not free it or keep it past the next change.
    operator BSTR() const { return m_str; }
    // For out parameters: the object must be empty, as whatever it held would leak.
    BSTR *operator&() { return &m_str; }
    bool operator!() const { return m_str == nullptr; }

    unsigned int Length() const { return ::SysStringLen(m_str); }
    BSTR Copy() const { return m_str ? ::SysAllocStringLen(m_str, Length()) : nullptr; }
    // A null result is an error only if there was text to copy; an empty object gives null and
    // S_OK.
    HRESULT CopyTo(BSTR *target) const {
        if (!target)
            return E_POINTER;
        *target = Copy();
        return (m_str && !*target) ? E_OUTOFMEMORY : S_OK;
    }
    // Takes ownership of `text`. Attaching the pointer already held does nothing, as freeing it
    // would leave m_str dangling.
    void Attach(BSTR text) {
        if (m_str != text) {
            ::SysFreeString(m_str);
            m_str = text;
        }
    }
    // The caller now owns the string and must free it.
    BSTR Detach() { return std::exchange(m_str, nullptr); }
    void Empty() { Attach(nullptr); }

    // The joined text is complete before the old one is freed, so appending an object to itself
    // works: "ab" gives 2 + 2 characters, "abab". If the allocation fails, the old text stays.
    HRESULT Append(LPCOLESTR text, int length) {
        UINT old = Length();
        BSTR joined = ::SysAllocStringLen(nullptr, old + static_cast<UINT>(length));
        if (!joined)
            return E_OUTOFMEMORY;
        if (old)
            std::wmemcpy(joined, m_str, old);
        if (length)
            std::wmemcpy(joined + old, text, static_cast<size_t>(length));
        Attach(joined);
        return S_OK;
    }
    HRESULT Append(LPCOLESTR text) {
        return text ? Append(text, static_cast<int>(std::wcslen(text))) : S_OK;
    }
    HRESULT Append(const CComBSTR &other) {
        return Append(other.m_str, static_cast<int>(other.Length()));
    }
    CComBSTR &operator+=(LPCOLESTR text) {
        Append(text);
        return *this;
    }
    CComBSTR &operator+=(const CComBSTR &other) {
        Append(other);
        return *this;
    }

    // Texts compare by content; null and empty are the same text.
    bool operator==(const CComBSTR &other) const {
        // Lengths are compared first, so the comparison never reads past the shorter text.
        return Length() == other.Length() && std::wmemcmp(Chars(), other.Chars(), Length()) == 0;
    }
    bool operator==(LPCOLESTR text) const {
        const wchar_t *other = text ? text : L"";
        return std::wcslen(other) == Length() && std::wmemcmp(Chars(), other, Length()) == 0;
    }
    bool operator!=(const CComBSTR &other) const { return !(*this == other); }
    bool operator!=(LPCOLESTR text) const { return !(*this == text); }

    // The string resource `id` of `module` (false, and empty, when there is none).
    bool LoadString(HINSTANCE module, UINT id);

    BSTR m_str = nullptr;

private:
    const wchar_t *Chars() const { return m_str ? m_str : L""; }
};
