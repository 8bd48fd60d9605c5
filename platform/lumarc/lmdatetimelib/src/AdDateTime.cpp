// Parsing and formatting of AdDateTime.
#include "AdDateTime.h"

#include <ctime>
#include <cwchar>
#include <cwctype>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A small cursor over the text; each reader consumes only on success.
class Scanner {
public:
    // Holds a view, not a copy, so the characters must outlive the scanner; ParseDateTime keeps it
    // within one call.
    explicit Scanner(std::wstring_view text) : text_(text) {}

    bool AtEnd() const { return pos_ == text_.size(); }

    // Between minDigits and maxDigits decimal digits.
    bool Number(int minDigits, int maxDigits, int &value) {
        // Reads ahead with `end` and moves pos_ only on success, leaving `value` untouched
        // otherwise. Number(1, 2) on "123/" stops after 12, sees the 3 and fails. Callers ask for
        // at most four digits, so `result` cannot overflow.
        size_t end = pos_;
        int result = 0;
        while (end < text_.size() && end - pos_ < static_cast<size_t>(maxDigits) &&
               text_[end] >= L'0' && text_[end] <= L'9')
            result = result * 10 + (text_[end++] - L'0');
        if (end - pos_ < static_cast<size_t>(minDigits))
            return false;
        // More digits than allowed means the field is too long, not that it ends here.
        if (end < text_.size() && text_[end] >= L'0' && text_[end] <= L'9')
            return false;
        value = result;
        pos_ = end;
        return true;
    }

    bool Literal(wchar_t ch) {
        // The match is case-sensitive, so a lower-case "t" does not separate date and time.
        if (pos_ < text_.size() && text_[pos_] == ch) {
            ++pos_;
            return true;
        }
        return false;
    }

    bool Blanks() {
        // Takes a whole run of spaces, but no tabs, and fails if there is none.
        const size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] == L' ')
            ++pos_;
        return pos_ > start;
    }

    // "AM" or "PM" in any case; `pm` tells which.
    bool Meridiem(bool &pm) {
        // pos_ never passes the end, so the unsigned subtraction cannot wrap, and the length check
        // guards both index reads.
        if (text_.size() - pos_ < 2 || std::towupper(text_[pos_ + 1]) != L'M')
            return false;
        const wint_t first = std::towupper(text_[pos_]);
        if (first != L'A' && first != L'P')
            return false;
        pm = first == L'P';
        pos_ += 2;
        return true;
    }

    size_t Position() const { return pos_; }
    // A reader undoes only its own failure; after several have succeeded, the caller goes back
    // with a saved Position.
    void Rewind(size_t pos) { pos_ = pos; }

private:
    std::wstring_view text_;
    size_t pos_ = 0;
};

// 2024 and 2000 are leap years, 1900 is not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // `month` must be 1 to 12, as it indexes the table; IsRealDay checks that before it calls
    // here.
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool IsRealDay(int year, int month, int day) {
    return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

// "HH:MM[:SS]"; the hour's range is checked by the caller.
bool ReadTime(Scanner &scanner, int &hour, int &minute, int &second) {
    // Set first, so that "13:05" gives 0 seconds.
    second = 0;
    if (!scanner.Number(1, 2, hour) || !scanner.Literal(L':') || !scanner.Number(2, 2, minute))
        return false;
    // A second colon commits to seconds: "13:05:" fails instead of passing as 13:05.
    if (scanner.Literal(L':') && !scanner.Number(2, 2, second))
        return false;
    return minute <= 59 && second <= 59;
}

std::wstring_view Trimmed(const wchar_t *text) {
    // The result points into the caller's text. Blank text gives an empty view, on which the first
    // Number calls fail.
    std::wstring_view view(text);
    while (!view.empty() && std::iswspace(view.front()))
        view.remove_prefix(1);
    while (!view.empty() && std::iswspace(view.back()))
        view.remove_suffix(1);
    return view;
}

} // namespace

AdDateTime::AdDateTime()
    : m_valid(false), m_year(0), m_month(0), m_day(0), m_hour(0), m_minute(0), m_second(0) {}

BOOL AdDateTime::ParseDateTime(const wchar_t *text, DWORD /*flags*/) {
    // Cleared before anything can fail. The number fields are not reset, so after a failed parse
    // the getters still give the earlier values and IsValid has to be asked.
    m_valid = false;
    if (!text)
        return FALSE;
    Scanner scanner(Trimmed(text));
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;

    const size_t start = scanner.Position();
    // Four digits and a dash settle on the ISO form; any later mismatch is final and the slash
    // form is not tried.
    if (scanner.Number(4, 4, year) && scanner.Literal(L'-')) {
        // ISO form: 24-hour time after a blank or "T".
        if (!scanner.Number(2, 2, month) || !scanner.Literal(L'-') || !scanner.Number(2, 2, day))
            return FALSE;
        if (!scanner.AtEnd()) {
            if (!scanner.Literal(L'T') && !scanner.Blanks())
                return FALSE;
            if (!ReadTime(scanner, hour, minute, second) || hour > 23)
                return FALSE;
        }
    } else {
        // "2024/1/5" has already consumed its four digits here, so the slash form must start again
        // from the beginning.
        scanner.Rewind(start);
        if (!scanner.Number(1, 2, month) || !scanner.Literal(L'/') || !scanner.Number(1, 2, day) ||
            !scanner.Literal(L'/') || !scanner.Number(4, 4, year))
            return FALSE;
        if (!scanner.AtEnd()) {
            if (!scanner.Blanks() || !ReadTime(scanner, hour, minute, second))
                return FALSE;
            const size_t beforeMeridiem = scanner.Position();
            bool pm = false;
            // The blank is required: "1:05PM" leaves "PM" unread and fails the AtEnd check below.
            if (scanner.Blanks() && scanner.Meridiem(pm)) {
                if (hour < 1 || hour > 12)
                    return FALSE;
                // 12 % 12 is 0, so 12 AM becomes 0 and 12 PM becomes 12, while 1 PM becomes 13.
                hour = hour % 12 + (pm ? 12 : 0);
            } else {
                scanner.Rewind(beforeMeridiem);
                if (hour > 23)
                    return FALSE;
            }
        }
    }
    // Rejects left-over text as well as days such as 2024-02-30.
    if (!scanner.AtEnd() || !IsRealDay(year, month, day))
        return FALSE;

    // Fields are stored only after every check has passed, so a failure never leaves a
    // half-written date.
    m_year = year;
    m_month = month;
    m_day = day;
    m_hour = hour;
    m_minute = minute;
    m_second = second;
    m_valid = true;
    return TRUE;
}

BOOL AdDateTime::IsValid() const { return m_valid ? TRUE : FALSE; }
int AdDateTime::GetYear() const { return m_year; }
int AdDateTime::GetMonth() const { return m_month; }
int AdDateTime::GetDay() const { return m_day; }
int AdDateTime::GetHour() const { return m_hour; }
int AdDateTime::GetMinute() const { return m_minute; }
int AdDateTime::GetSecond() const { return m_second; }

CString AdDateTime::Format(const wchar_t *pattern) const {
    if (!m_valid || !pattern || !*pattern)
        return CString();
    std::tm fields{};
    // tm counts years from 1900 and months from 0: February 2024 is 124 and 1.
    fields.tm_year = m_year - 1900;
    fields.tm_mon = m_month - 1;
    fields.tm_mday = m_day;
    fields.tm_hour = m_hour;
    fields.tm_min = m_minute;
    fields.tm_sec = m_second;
    // timegm fills the weekday and day of the year for %a, %j and the like; the time is UTC, so
    // no zone or daylight rule moves it.
    std::tm normalized = fields;
    // Works on a copy, from which only two values are taken: 2024-02-29 gives weekday 4 (Thursday)
    // and day of the year 59, counted from 0.
    timegm(&normalized);
    fields.tm_wday = normalized.tm_wday;
    fields.tm_yday = normalized.tm_yday;

    // wcsftime gives 0 both for a buffer too small and for an empty result, so grow a few times.
    std::vector<wchar_t> buffer(64 + 4 * std::wcslen(pattern));
    // An 8-character pattern tries 96, 384, 1536 and 6144 characters. A result that is really
    // empty goes through all four rounds and ends as "".
    for (int attempt = 0; attempt < 4; ++attempt) {
        const size_t length = std::wcsftime(buffer.data(), buffer.size(), pattern, &fields);
        if (length > 0)
            return CString(buffer.data(), static_cast<int>(length));
        buffer.resize(buffer.size() * 4);
    }
    return CString();
}
