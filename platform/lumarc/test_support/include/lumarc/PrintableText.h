// Test-only: wide text as short printable ASCII, so that value-parameterized tests show their
// case ("a\nb" split at "\n") in test names and failure messages instead of a byte dump.
#pragma once

#include <cstdio>
#include <string>

namespace lumarc::testing {

inline std::string Printable(const wchar_t *text) {
    if (!text)
        return "null";
    std::string out = "\"";
    for (; *text; ++text) {
        const wchar_t ch = *text;
        if (ch == L'\n') {
            out += "\\n";
        } else if (ch == L'\r') {
            out += "\\r";
        } else if (ch == L'\t') {
            out += "\\t";
        } else if (ch == L'"' || ch == L'\\') {
            out += '\\';
            out += static_cast<char>(ch);
        } else if (ch >= 0x20 && ch < 0x7F) {
            out += static_cast<char>(ch);
        } else {
            char escape[16];
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(ch));
            out += escape;
        }
    }
    return out + "\"";
}

} // namespace lumarc::testing
