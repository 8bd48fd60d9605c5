// Lets GoogleTest print CString values in failure messages (as UTF-8).
#pragma once

#include <afxstr.h>
#include <lumarc/text.h>

#include <ostream>

inline void PrintTo(const CString &text, std::ostream *os) {
    *os << '"' << lumarc::text::ToUtf8(text.GetString()) << '"';
}
