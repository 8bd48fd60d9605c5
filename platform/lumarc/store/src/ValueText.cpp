// Parsing whole numbers and dates typed into fields.
#include "lumarc/store/ValueText.h"

#include <cwchar>
#include <cwctype>
#include <vector>

namespace lumarc::store {
namespace {

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysIn(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Splits at any of the separators; every part must be 1 to `maxDigits` digits.
bool Numbers(std::wstring_view text, wchar_t separator, std::vector<int> &out, size_t maxDigits) {
    out.clear();
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        std::wstring_view part = text.substr(
            start, end == std::wstring_view::npos ? std::wstring_view::npos : end - start);
        if (part.empty() || part.size() > maxDigits)
            return false;
        int value = 0;
        for (wchar_t c : part) {
            if (c < L'0' || c > L'9')
                return false;
            value = value * 10 + (c - L'0');
        }
        out.push_back(value);
        if (end == std::wstring_view::npos)
            return true;
        start = end + 1;
    }
}

bool ParseTime(std::wstring_view text, int &hour, int &minute, int &second) {
    std::wstring upper;
    for (wchar_t c : text)
        upper += static_cast<wchar_t>(std::towupper(c));
    int shift = -1; // -1: 24-hour clock, 0: AM, 12: PM
    std::wstring trimmed = TrimBlanks(upper);
    if (trimmed.size() > 2 && (trimmed.compare(trimmed.size() - 2, 2, L"AM") == 0 ||
                               trimmed.compare(trimmed.size() - 2, 2, L"PM") == 0)) {
        shift = trimmed[trimmed.size() - 2] == L'P' ? 12 : 0;
        trimmed = TrimBlanks(trimmed.substr(0, trimmed.size() - 2));
    }
    std::vector<int> parts;
    if (!Numbers(trimmed, L':', parts, 2) || parts.size() < 2 || parts.size() > 3)
        return false;
    hour = parts[0];
    minute = parts[1];
    second = parts.size() == 3 ? parts[2] : 0;
    if (shift >= 0) {
        if (hour < 1 || hour > 12)
            return false;
        hour = hour % 12 + shift;
    }
    return hour <= 23 && minute <= 59 && second <= 59;
}

} // namespace

std::wstring TrimBlanks(std::wstring_view text) {
    size_t first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring_view::npos)
        return {};
    size_t last = text.find_last_not_of(L" \t\r\n");
    return std::wstring(text.substr(first, last - first + 1));
}

std::optional<int64_t> ParseWholeNumber(std::wstring_view text) {
    std::wstring trimmed = TrimBlanks(text);
    if (trimmed.empty())
        return std::nullopt;
    size_t i = 0;
    bool negative = false;
    if (trimmed[0] == L'+' || trimmed[0] == L'-') {
        negative = trimmed[0] == L'-';
        i = 1;
    }
    if (i == trimmed.size() || trimmed.size() - i > 10)
        return std::nullopt;
    int64_t value = 0;
    for (; i < trimmed.size(); ++i) {
        if (trimmed[i] < L'0' || trimmed[i] > L'9')
            return std::nullopt;
        value = value * 10 + (trimmed[i] - L'0');
    }
    if (negative)
        value = -value;
    if (value < -2147483648LL || value > 2147483647LL)
        return std::nullopt;
    return value;
}

std::optional<std::wstring> CanonicalDateTime(std::wstring_view input) {
    std::wstring text = TrimBlanks(input);
    size_t split = text.find_first_of(L" T");
    std::wstring datePart = text.substr(0, split);
    std::wstring timePart = split == std::wstring::npos ? L"" : text.substr(split + 1);
    std::vector<int> date;
    int year = 0, month = 0, day = 0;
    if (Numbers(datePart, L'-', date, 4) && date.size() == 3) {
        year = date[0];
        month = date[1];
        day = date[2];
    } else if (Numbers(datePart, L'/', date, 4) && date.size() == 3) {
        month = date[0];
        day = date[1];
        year = date[2];
    } else {
        return std::nullopt;
    }
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysIn(year, month))
        return std::nullopt;
    int hour = 0, minute = 0, second = 0;
    if (!TrimBlanks(timePart).empty() && !ParseTime(timePart, hour, minute, second))
        return std::nullopt;
    wchar_t buffer[32];
    std::swprintf(buffer, 32, L"%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute,
                  second);
    return std::wstring(buffer);
}

} // namespace lumarc::store
