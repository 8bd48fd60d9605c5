// A Windows code page as the platform sees it: its number and converter, its display text, the
// characters it represents (valid set) and the characters the platform converts into it
// (complete set), and a conversion into it that never fails.
#pragma once

#include "AdCharset.h"

#include <afx.h>

#include <unicode/uniset.h>

#include <memory>

class AdMbcsString;

class AdCodePage {
public:
    // 0 stands for the system's ANSI code page (GetACP). 60932 is served by the converter of
    // 932. A number without a converter throws KeMsgException*.
    explicit AdCodePage(UINT codePage);
    AdCodePage(const AdCodePage &other);
    AdCodePage &operator=(const AdCodePage &other);
    ~AdCodePage();

    // The number as asked (0 already replaced by the ANSI code page).
    UINT GetCodePage() const;
    // "1252 (windows-1252)": the number and the converter's name.
    CString DisplayString() const;
    AdCharset GetCharset() const;

    // The characters that survive a round trip through the code page unchanged: the ones it
    // represents. Lives as long as the process.
    const icu::UnicodeSet &getValidSet() const;
    // The valid set plus the characters the platform's conversion (AdMbcsString::cvtFromUTF16)
    // maps one way into the code page; every member of it converts.
    void getCompleteSet(icu::UnicodeSet &set) const;
    BOOL IsValidChar(UChar32 codePoint) const;

    // The system's ANSI code page.
    static AdCodePage ClientCodePage();

    // Converts `count` UTF-16 units (-1: up to a zero unit) into the code page. Never fails: a
    // character the code page does not represent, and a lone surrogate, becomes '?', as
    // Windows' default character. `out` keeps the charset for cvtToTchar. `reserved` is null.
    void UnicodeToCodePageSafe(const char16_t *units, int count, AdMbcsString &out,
                               void *reserved) const;

private:
    struct Sets;
    // One Sets per serving code page for the whole process.
    static std::shared_ptr<Sets> SharedSets(const AdCharset &charset);

    UINT m_codePage;
    AdCharset m_charset;
    std::shared_ptr<Sets> m_sets;
};
