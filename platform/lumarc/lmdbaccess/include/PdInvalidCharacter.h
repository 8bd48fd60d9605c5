// A character of a code page that the database could not store unchanged, as the code-page
// check reports it, and the list the check fills.
#pragma once

#include <afx.h>
#include <afxtempl.h>

class PdInvalidCharacter {
public:
    PdInvalidCharacter();
    // `codePageBytes` are the character's bytes in the code page; `readBack` is what the
    // database gave back, and `cameBack` is false when it gave back no row at all.
    PdInvalidCharacter(UINT codePage, UINT codePoint, const CString &codePageBytes, bool cameBack,
                       const CString &readBack);

    UINT GetCodePage() const;
    UINT GetCodePoint() const;
    // The bytes in lower-case hexadecimal, two digits each, without separators.
    const CString &GetCodePageBytes() const;
    bool CameBack() const;
    const CString &GetReadBack() const;

    // One line, ending with a line break, for example
    //   U+20ac '€' (code page 1252 bytes 80) came back as '?' (U+003f).
    CString GetSummary() const;

private:
    UINT m_codePage;
    UINT m_codePoint;
    CString m_codePageBytes;
    bool m_cameBack;
    CString m_readBack;
};

// In the order the check found the characters (ascending code points).
class PdInvalidCharacterList : public CList<PdInvalidCharacter, const PdInvalidCharacter &> {};
