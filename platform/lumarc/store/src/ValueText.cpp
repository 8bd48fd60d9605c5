// Parsing whole numbers and dates typed into fields.
#include "lumarc/store/ValueText.h"

#include <cwchar>
#include <cwctype>
#include <vector>

namespace lumarc::store {
namespace {

// Turns typed text into whole numbers and into dates of the one stored form, "YYYY-MM-DD
// HH:MM:SS", giving an empty result for text that does not fit. A date is trimmed, checked against
// the stored form, and otherwise split into a date and an optional time, whose parts are
// range-checked before the text is rebuilt. The calendar helpers follow the Gregorian rule, so
// 2000 is a leap year and 1900 is not.
bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, as it indexes the table; callers test it earlier in the same
// condition.
int DaysIn(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Splits at any of the separators; every part must be 1 to `maxDigits` digits.
bool Numbers(std::wstring_view text, wchar_t separator, std::vector<int> &out, size_t maxDigits) {
    // Emptied on each call, so CanonicalDateTime can try a second separator with the same vector
    // after a failed first try.
    out.clear();
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        std::wstring_view part = text.substr(
            start, end == std::wstring_view::npos ? std::wstring_view::npos : end - start);
        // Rejects "12:" and "1::2", whose split leaves an empty part. The digit limit, at most 4
        // here, also keeps the int from overflowing.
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
    // A bare "PM" is too short to pass and stays in the text, where Numbers rejects it.
    if (trimmed.size() > 2 && (trimmed.compare(trimmed.size() - 2, 2, L"AM") == 0 ||
                               trimmed.compare(trimmed.size() - 2, 2, L"PM") == 0)) {
        shift = trimmed[trimmed.size() - 2] == L'P' ? 12 : 0;
        trimmed = TrimBlanks(trimmed.substr(0, trimmed.size() - 2));
    }
    std::vector<int> parts;
    // Minutes are required, so "3 PM" is refused while "3:00 PM" is read.
    if (!Numbers(trimmed, L':', parts, 2) || parts.size() < 2 || parts.size() > 3)
        return false;
    hour = parts[0];
    minute = parts[1];
    second = parts.size() == 3 ? parts[2] : 0;
    if (shift >= 0) {
        if (hour < 1 || hour > 12)
            return false;
        // 12 wraps to 0 before the shift: 12:30 AM becomes 0:30, 12:30 PM stays 12:30 and 1:05 PM
        // becomes 13:05.
        hour = hour % 12 + shift;
    }
    return hour <= 23 && minute <= 59 && second <= 59;
}

} // namespace

std::wstring_view BlankTrimmed(std::wstring_view text) {
    size_t first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring_view::npos)
        return {};
    size_t last = text.find_last_not_of(L" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::wstring TrimBlanks(std::wstring_view text) { return std::wstring(BlankTrimmed(text)); }

std::optional<int64_t> ParseWholeNumber(std::wstring_view text) {
    std::wstring_view trimmed = BlankTrimmed(text);
    if (trimmed.empty())
        return std::nullopt;
    size_t i = 0;
    bool negative = false;
    if (trimmed[0] == L'+' || trimmed[0] == L'-') {
        negative = trimmed[0] == L'-';
        i = 1;
    }
    // A lone sign is refused. Ten digits are enough for any 32-bit value and cannot overflow
    // int64_t; leading zeros count towards the ten.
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
    // Keeps the result within a signed 32-bit integer: -2147483648 passes, 2147483648 does not.
    if (value < -2147483648LL || value > 2147483647LL)
        return std::nullopt;
    return value;
}

std::optional<std::wstring> CanonicalDateTime(std::wstring_view input) {
    std::wstring_view text = BlankTrimmed(input);
    // Most values (every imported history line) already have the stored form: checked in place,
    // with the same limits as below.
    if (text.size() == 19) {
        bool shaped = true;
        for (size_t i = 0; i < 19 && shaped; ++i) {
            wchar_t c = text[i];
            if (i == 4 || i == 7)
                shaped = c == L'-';
            else if (i == 10)
                shaped = c == L' ';
            else if (i == 13 || i == 16)
                shaped = c == L':';
            else
                shaped = c >= L'0' && c <= L'9';
        }
        // Does not test for digits, so it may be used only once `shaped` holds.
        auto number = [&text](size_t at, size_t digits) {
            int value = 0;
            for (size_t i = at; i < at + digits; ++i)
                value = value * 10 + (text[i] - L'0');
            return value;
        };
        if (shaped) {
            int year = number(0, 4), month = number(5, 2), day = number(8, 2);
            // A failed check does not return here: other forms can be 19 characters long too, such
            // as "2024-01-15T10:20:30", and go on to the general parser.
            if (year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= DaysIn(year, month) &&
                number(11, 2) <= 23 && number(14, 2) <= 59 && number(17, 2) <= 59)
                return std::wstring(text);
        }
    }
    size_t split = text.find_first_of(L" T");
    std::wstring_view datePart = text.substr(0, split);
    std::wstring_view timePart =
        split == std::wstring_view::npos ? std::wstring_view() : text.substr(split + 1);
    std::vector<int> date;
    int year = 0, month = 0, day = 0;
    // Dashes mean year first and slashes mean month first, so "3/4/2024" is 4 March 2024. A short
    // year is taken literally: "24-1-5" becomes 0024-01-05.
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
    // A missing or blank time leaves the zeros above, which is midnight.
    if (!BlankTrimmed(timePart).empty() && !ParseTime(timePart, hour, minute, second))
        return std::nullopt;
    if (year < 0 || hour < 0 || minute < 0 || second < 0) {
        wchar_t buffer[32];
        std::swprintf(buffer, 32, L"%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute,
                      second);
        return std::wstring(buffer);
    }
    // Every import line and date field comes through here: the wide printf cost more than the
    // parsing.
    std::wstring out;
    out.reserve(19);
    // Digits come out lowest first, so they are collected and then written backwards after the
    // zero padding: 7 at width 2 gives "07". The do loop runs at least once, so 0 still yields a
    // digit.
    auto put = [&out](int value, int width) {
        wchar_t digits[12];
        int count = 0;
        do {
            digits[count++] = static_cast<wchar_t>(L'0' + value % 10);
            value /= 10;
        } while (value > 0);
        for (int i = count; i < width; ++i)
            out += L'0';
        while (count > 0)
            out += digits[--count];
    };
    put(year, 4);
    out += L'-';
    put(month, 2);
    out += L'-';
    put(day, 2);
    out += L' ';
    put(hour, 2);
    out += L':';
    put(minute, 2);
    out += L':';
    put(second, 2);
    return out;
}

} // namespace lumarc::store
