// A CString's text as SQLite's UTF-8 and back, whole (embedded nulls kept): the one conversion
// the connection, the scan engine and the code-page check share. Private to lmdbaccess.
#pragma once

#include <afxstr.h>
#include <lumarc/text.h>

#include <string>
#include <string_view>

inline std::wstring_view PdTextView(const CString &text) {
    return std::wstring_view(static_cast<LPCWSTR>(text), static_cast<size_t>(text.GetLength()));
}

inline std::string PdToUtf8(const CString &text) { return lumarc::text::ToUtf8(PdTextView(text)); }

inline CString PdFromUtf8(const std::string &utf8) {
    std::wstring wide = lumarc::text::FromUtf8(utf8);
    return CString(wide.c_str(), static_cast<int>(wide.size()));
}
