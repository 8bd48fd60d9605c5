// Numbers as text and back.
#include "AdNumberText.h"

#include "KeMessage.h"

#include <charconv>
#include <cstdint>
#include <cwctype>
#include <limits>
#include <string>
#include <string_view>

namespace {

// Converts integers and doubles to text and back, with lenient readers and strict ones.
// AdStrToLong and AdStrToDbl take the number at the start of the text and ignore what follows,
// while AdStrToDecimal accepts the whole text or nothing. Both forms of AdStrToLong share
// ParseLong, which reports the value and whether the text was exactly one integer. Doubles are
// written with at most fifteen significant digits, which hides binary rounding noise.
constexpr int kNotAWholeNumberMessage = 12003;

template <typename T> CString Decimal(T value) { return CString(std::to_wstring(value).c_str()); }

struct ParsedLong {
    long value = 0;
    bool whole = false; // the trimmed text is exactly one in-range integer
};

ParsedLong ParseLong(const wchar_t *text) {
    ParsedLong parsed;
    if (!text)
        return parsed;
    const wchar_t *p = text;
    while (std::iswspace(static_cast<wint_t>(*p)))
        ++p;
    bool negative = false;
    if (*p == L'+' || *p == L'-')
        negative = *p++ == L'-';

    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    // The range is 32 bits even where long is wider, so results are the same on each platform.
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    const wchar_t *digits = p;
    int64_t magnitude = 0;
    bool overflow = false;
    for (; *p >= L'0' && *p <= L'9'; ++p) {
        // Once over the limit the magnitude stops growing, so a long run of digits cannot overflow
        // int64_t, yet the loop still moves past them all.
        if (!overflow)
            magnitude = magnitude * 10 + (*p - L'0');
        // One more than kMax is let through because it is the magnitude of kMin: "-2147483648" is
        // exact, while "2147483648" is caught below and becomes 2147483647.
        if (magnitude > kMax + 1)
            overflow = true;
    }
    const bool anyDigits = p != digits;
    int64_t value = negative ? -magnitude : magnitude;
    if (overflow || value > kMax || value < kMin) {
        value = negative ? kMin : kMax;
        overflow = true;
    }
    parsed.value = static_cast<long>(value);

    while (std::iswspace(static_cast<wint_t>(*p)))
        ++p;
    // "12abc" has the value 12 but is not whole; an empty text or a lone sign gives 0 and is not
    // whole either.
    parsed.whole = anyDigits && !overflow && *p == L'\0';
    return parsed;
}

} // namespace

CString AdStr(int value) { return Decimal(value); }
CString AdStr(long value) { return Decimal(value); }
CString AdStr(unsigned int value) { return Decimal(value); }
CString AdStr(unsigned long value) { return Decimal(value); }

CString AdStrDbl(double value) {
    char buffer[64];
    // Fifteen digits turn 0.1 + 0.2 into "0.3"; the general format may use an exponent for very
    // large or small values.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    return CString(std::wstring(buffer, result.ptr).c_str());
}

double AdStrToDbl(const wchar_t *text) {
    if (!text)
        return 0;
    const wchar_t *p = text;
    while (std::iswspace(static_cast<wint_t>(*p)))
        ++p;
    // from_chars accepts a minus but no plus, so the plus is skipped here. Without the second test
    // "+-5" would be read as -5.
    if (*p == L'+' && *++p == L'-')
        return 0;
    // from_chars reads narrow text; a number is ASCII, so the ASCII prefix is all it needs.
    std::string narrow;
    for (; *p > 0 && *p < 0x80; ++p)
        narrow += static_cast<char>(*p);
    double value = 0;
    const auto result = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
    // Text after the number is ignored, so "3.5 kg" gives 3.5; no number, or one out of range,
    // gives 0.
    return result.ec == std::errc() ? value : 0;
}

CString AdStrDecimal(double value) {
    char buffer[512];
    // Fifteen significant digits first, as AdStrDbl writes them, then the shortest fixed form of
    // that value; below 1e-300 a fixed form is still at most a few hundred characters.
    auto rounded =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    // Reading the rounded digits back drops the noise before the fixed form is made:
    // 0.30000000000000004 becomes 0.3, and 1.5e-7 is shown as 0.00000015.
    double shown = value;
    std::from_chars(buffer, rounded.ptr, shown);
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, shown, std::chars_format::fixed);
    if (result.ec != std::errc())
        return AdStrDbl(value);
    return CString(std::wstring(buffer, result.ptr).c_str());
}

BOOL AdStrToDecimal(const wchar_t *text, double &value) {
    if (!text)
        return FALSE;
    std::wstring_view rest(text);
    while (!rest.empty() && std::iswspace(static_cast<wint_t>(rest.front())))
        rest.remove_prefix(1);
    while (!rest.empty() && std::iswspace(static_cast<wint_t>(rest.back())))
        rest.remove_suffix(1);
    std::string narrow;
    if (!rest.empty() && (rest.front() == L'+' || rest.front() == L'-')) {
        // Only a minus is passed on, since from_chars would refuse a plus. A second sign fails in
        // the loop below.
        if (rest.front() == L'-')
            narrow += '-';
        rest.remove_prefix(1);
    }
    // Counting digits apart from points lets ".5" and "5." through but refuses "." and a lone
    // sign. Exponents, thousands separators and blanks inside the number are refused in the loop.
    int digits = 0;
    int points = 0;
    for (wchar_t ch : rest) {
        if (ch >= L'0' && ch <= L'9')
            ++digits;
        else if (ch == L'.')
            ++points;
        else
            return FALSE;
        narrow += static_cast<char>(ch);
    }
    if (digits == 0 || points > 1)
        return FALSE;
    double read = 0;
    const auto result = std::from_chars(narrow.data(), narrow.data() + narrow.size(), read,
                                        std::chars_format::fixed);
    // Out of range (hundreds of digits) is no number this system keeps either.
    if (result.ec != std::errc() || result.ptr != narrow.data() + narrow.size())
        return FALSE;
    // The caller's value is written only on success, so a default set beforehand survives a
    // refusal.
    value = read;
    return TRUE;
}

long AdStrToLong(const wchar_t *text) { return ParseLong(text).value; }

long AdStrToLong(const wchar_t *text, CString &error) {
    const ParsedLong parsed = ParseLong(text);
    // The error text is set on both paths, so one left from an earlier call does not linger. The
    // returned value is the lenient one even when there is an error.
    if (parsed.whole)
        error.Empty();
    else
        error = KeMessage(kNotAWholeNumberMessage).Param(L"value", text ? text : L"").FullMsg();
    return parsed.value;
}
