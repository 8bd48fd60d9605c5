// A character set: a Windows code page number and the ICU converter that implements it.
#pragma once

#include <windef.h>

#include <string>

class AdCharset {
public:
    // The system ANSI code page (GetACP).
    AdCharset();
    // CP_ACP (0) stands for the ANSI code page and CP_UTF8 for UTF-8. A page without a converter
    // makes a charset that is not valid: nothing converts through it.
    explicit AdCharset(UINT codePage);

    static AdCharset getUTF8Charset();

    UINT getCodePage() const;
    // The ICU converter name; "" when the code page has no converter.
    const std::string &getConverterName() const;
    BOOL isValid() const;

    bool operator==(const AdCharset &other) const;
    bool operator!=(const AdCharset &other) const;

private:
    UINT m_codePage;
    std::string m_converterName;
};
