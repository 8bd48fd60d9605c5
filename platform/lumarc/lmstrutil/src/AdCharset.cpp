// Character sets by code page, over the platform's table of ICU converters.
#include "AdCharset.h"

#include <windows.h>

#include <lumarc/codepage.h>

AdCharset::AdCharset() : AdCharset(GetACP()) {}

// The lookup reads m_codePage, not the parameter, so CP_ACP has already become a real page number
// by then. This relies on m_codePage being declared before m_converterName in the class, since
// members are initialised in declaration order.
AdCharset::AdCharset(UINT codePage)
    : m_codePage(codePage == CP_ACP ? GetACP() : codePage),
      m_converterName(lumarc::win::IcuConverterName(m_codePage)) {}

AdCharset AdCharset::getUTF8Charset() { return AdCharset(CP_UTF8); }

UINT AdCharset::getCodePage() const { return m_codePage; }

const std::string &AdCharset::getConverterName() const { return m_converterName; }

BOOL AdCharset::isValid() const { return m_converterName.empty() ? FALSE : TRUE; }

// The converter name follows from the page, so the number alone decides. Where GetACP() is 1252,
// AdCharset(CP_ACP) equals AdCharset(1252).
bool AdCharset::operator==(const AdCharset &other) const { return m_codePage == other.m_codePage; }

bool AdCharset::operator!=(const AdCharset &other) const { return !(*this == other); }
