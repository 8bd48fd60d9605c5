// The report of one character that the database could not store.
#include "PdInvalidCharacter.h"

#include <cwchar>
#include <string>

namespace {

// Keeps what is known of one character and its way through a code page, and words it as a single
// sentence. The constructors set the fields and the getters hand them back unchanged. GetSummary
// joins the parts in a fixed order: code point, code page with its bytes, then the outcome. It
// formats codes through CodeText and asks IsShown before it prints a character itself.
std::wstring CodeText(UINT codePoint) {
    wchar_t digits[16];
    swprintf(digits, sizeof digits / sizeof digits[0], L"U+%04x", codePoint);
    return digits;
}

// A control character would break the one-line report, so only its code is shown.
bool IsShown(UINT codePoint) {
    // Surrogates are refused too, since half a pair is no character, and so are values past
    // U+10FFFF. For U+0009 the summary gives the code alone, while U+00e9 appears with its
    // character.
    return codePoint >= 0x20 && !(codePoint >= 0x7F && codePoint <= 0x9F) &&
           !(codePoint >= 0xD800 && codePoint <= 0xDFFF) && codePoint <= 0x10FFFF;
}

} // namespace

PdInvalidCharacter::PdInvalidCharacter() : m_codePage(0), m_codePoint(0), m_cameBack(false) {}

PdInvalidCharacter::PdInvalidCharacter(UINT codePage, UINT codePoint, const CString &codePageBytes,
                                       bool cameBack, const CString &readBack)
    : m_codePage(codePage), m_codePoint(codePoint), m_codePageBytes(codePageBytes),
      m_cameBack(cameBack), m_readBack(readBack) {}

UINT PdInvalidCharacter::GetCodePage() const { return m_codePage; }

UINT PdInvalidCharacter::GetCodePoint() const { return m_codePoint; }

const CString &PdInvalidCharacter::GetCodePageBytes() const { return m_codePageBytes; }

bool PdInvalidCharacter::CameBack() const { return m_cameBack; }

const CString &PdInvalidCharacter::GetReadBack() const { return m_readBack; }

CString PdInvalidCharacter::GetSummary() const {
    std::wstring text = CodeText(m_codePoint);
    if (IsShown(m_codePoint)) {
        text += L" '";
        text += static_cast<wchar_t>(m_codePoint);
        text += L"'";
    }
    text += L" (code page " + std::to_wstring(m_codePage) + L" bytes ";
    // Appended by length, so a NUL inside would not cut it.
    text.append(static_cast<LPCWSTR>(m_codePageBytes),
                static_cast<size_t>(m_codePageBytes.GetLength()));
    text += L") ";
    if (!m_cameBack) {
        text += L"did not come back.\n";
    } else if (m_readBack.IsEmpty()) {
        text += L"came back empty.\n";
    } else {
        // One character that cannot be shown drops the whole quoted text, but the codes are still
        // listed. A read-back of "?" gives: came back as '?' (U+003f).
        bool shown = true;
        for (int i = 0; i < m_readBack.GetLength(); ++i)
            shown = shown && IsShown(static_cast<UINT>(m_readBack.GetAt(i)));
        text += L"came back as ";
        if (shown) {
            text += L"'";
            text.append(static_cast<LPCWSTR>(m_readBack),
                        static_cast<size_t>(m_readBack.GetLength()));
            text += L"' ";
        }
        text += L"(";
        for (int i = 0; i < m_readBack.GetLength(); ++i) {
            if (i > 0)
                text += L" ";
            text += CodeText(static_cast<UINT>(m_readBack.GetAt(i)));
        }
        text += L").\n";
    }
    return CString(text.c_str(), static_cast<int>(text.size()));
}
