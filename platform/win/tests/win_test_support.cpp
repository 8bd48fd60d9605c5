// Shared pieces of the platwin tests.
#include "win_test_support.h"

#include "lumarc/text.h"

#include <cstdio>
#include <string>
#include <vector>

namespace wintest {

std::string HelperPath() { return WINTEST_HELPER; }
std::string LibraryDir() { return WINTEST_LIB_DIR; }
std::wstring Wide(const std::string &utf8) { return lumarc::text::FromUtf8(utf8); }

std::string Hex(const std::string &bytes) {
    std::string hex;
    char digits[3];
    // Unsigned, because a negative char would be widened: 0xe9 would print as "ffffffe9" and be
    // cut to "ff".
    for (unsigned char b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        hex += digits;
    }
    return hex;
}

// Each NUL closes a field, so "a\0\0b" gives "a" and an empty field, and the unterminated "b" is
// dropped.
std::vector<std::string> Fields(const std::string &record) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t end; (end = record.find('\0', start)) != std::string::npos; start = end + 1)
        fields.push_back(record.substr(start, end - start));
    return fields;
}

} // namespace wintest
