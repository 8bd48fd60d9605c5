// The wide C run-time functions over the POSIX ones.
#include "wincrt.h"

#include "lumarc/text.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>

namespace {

// Wide strings reach the system through their UTF-8 form, while numbers, copies and comparisons
// are worked out on the wide characters directly. The functions that take a single string check it
// for null first and answer with their failure value or zero; the two comparisons expect real
// strings. Both comparisons fold case here, and only for A to Z, so accented letters that differ
// in case compare as different.
wchar_t AsciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; }

} // namespace

extern "C" {

int _waccess(const wchar_t *path, int mode) {
    if (!path)
        return -1;
    int how = F_OK;
    // Mode 6 asks for both rights, and mode 0 leaves only the test for existence.
    if (mode & 2)
        how |= W_OK;
    if (mode & 4)
        how |= R_OK;
    return access(lumarc::text::ToUtf8(path).c_str(), how) == 0 ? 0 : -1;
}

LONG _wtol(const wchar_t *text) {
    if (!text)
        return 0;
    while (std::iswspace(static_cast<wint_t>(*text)))
        ++text;
    bool negative = false;
    if (*text == L'+' || *text == L'-')
        negative = *text++ == L'-';
    // Out-of-range values clamp to the 32-bit limits, as the original run time does.
    const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
    int64_t value = 0;
    for (; *text >= L'0' && *text <= L'9'; ++text) {
        // Clamping after each digit keeps this product far inside 64 bits however long the number
        // is: "99999999999" ends at 2147483647.
        value = value * 10 + (*text - L'0');
        if (value > limit)
            value = limit;
    }
    return static_cast<LONG>(negative ? -value : value);
}

int _wtoi(const wchar_t *text) { return _wtol(text); }

wchar_t *_wcsdup(const wchar_t *text) {
    if (!text)
        return nullptr;
    size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
    auto *copy = static_cast<wchar_t *>(std::malloc(bytes));
    if (copy)
        std::memcpy(copy, text, bytes);
    return copy;
}

int _wcsnicmp(const wchar_t *a, const wchar_t *b, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        wchar_t ca = AsciiLower(a[i]);
        wchar_t cb = AsciiLower(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        // Both strings end here, which is also what stops _wcsicmp, whose count is no real limit.
        if (ca == 0)
            return 0;
    }
    return 0;
}

int _wcsicmp(const wchar_t *a, const wchar_t *b) { return _wcsnicmp(a, b, SIZE_MAX); }

const wchar_t *_wgetenv(const wchar_t *name) {
    // The returned pointer refers to this string, so the same thread's next successful lookup
    // overwrites it.
    thread_local std::wstring value;
    const char *found = name ? std::getenv(lumarc::text::ToUtf8(name).c_str()) : nullptr;
    if (!found)
        return nullptr;
    value = lumarc::text::FromUtf8(found);
    return value.c_str();
}

int _wputenv(const wchar_t *assignment) {
    if (!assignment)
        return -1;
    std::string text = lumarc::text::ToUtf8(assignment);
    size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        return -1;
    std::string name = text.substr(0, equals);
    std::string value = text.substr(equals + 1);
    // An assignment such as "NAME=" removes the variable.
    int rc = value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
    return rc == 0 ? 0 : -1;
}

} // extern "C"
