// Regional date reading and writing for the mail components, on automation DATE values.
#include "mail/basic_dates.h"

#include "mail/basic_error.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <cwctype>
#include <vector>

namespace lumarc::mail {
namespace {

// Converts between text, calendar fields and automation DATE numbers. Reading runs in stages:
// Tokenize cuts the text into typed tokens, ParseRegionalDate walks them with one cursor and hands
// stretches to ReadTime and ReadDate, both fill one Parsed, and MakeDate turns its fields into a
// number. Writing goes the other way, from SplitDate to FormatRegionalDate. Both directions ask
// RegionalDateOrder for the field order, and both rest on a pair of day-count functions that count
// from 1 January 1970 and are shifted by kEpoch.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

// Inverse of DaysFromCivil. Years are counted from March, so the leap day falls at the end of a
// year and month lengths follow the 153-days-per-five-months pattern. Day 304 of such a year gives
// mp = 1522 / 153 = 9, hence month 12 and day 304 - 275 + 1 = 30.
void CivilFromDays(int64_t days, int *year, int *month, int *day) {
    days += 719468;
    // The negative branch makes the division round down, which keeps dayOfEra within 0 to 146096
    // for days before the era starts.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    *day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = static_cast<int>(static_cast<int64_t>(yearOfEra) + era * 400 + (*month <= 2));
}

// Comes to -25569: DATE day 0 lies that many days before 1 January 1970. MakeDate subtracts it and
// SplitDate adds it back.
const int64_t kEpoch = DaysFromCivil(1899, 12, 30);

// The month must already be 1 to 12, since it indexes the table; callers test it earlier in the
// same condition. 1900 has 28 days in February, 2000 has 29.
int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

const wchar_t *const kMonthNames[] = {L"january",   L"february", L"march",    L"april",
                                      L"may",       L"june",     L"july",     L"august",
                                      L"september", L"october",  L"november", L"december"};

// The month a word names (full English name or its first three letters), 0 for none.
int MonthOfWord(const std::wstring &word) {
    std::wstring lower;
    for (wchar_t c : word)
        lower += static_cast<wchar_t>(std::towlower(c));
    for (int m = 0; m < 12; ++m) {
        std::wstring name = kMonthNames[m];
        // Besides the full name and three letters, "sept" is accepted for September; other lengths
        // such as "janu" name no month.
        if (lower == name || (lower.size() == 3 && name.compare(0, 3, lower) == 0) ||
            (lower == L"sept" && m == 8))
            return m + 1;
    }
    return 0;
}

enum class TokenKind { kNumber, kWord, kColon, kDateSeparator, kComma, kBlank };

// value and digits are set for numbers only. digits is the length as written, leading zeros
// included, so "24" and "0024" stay distinguishable when a year is read.
struct Token {
    TokenKind kind;
    std::wstring text;
    int value = 0;
    size_t digits = 0;
};

// Any character outside the handled kinds fails the whole text, so later stages see known tokens
// only.
bool Tokenize(const std::wstring &text, std::vector<Token> *tokens) {
    size_t i = 0;
    while (i < text.size()) {
        wchar_t c = text[i];
        if (c >= L'0' && c <= L'9') {
            size_t start = i;
            long value = 0;
            while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
                // Nine digits at most, so the value fits an int; the tenth digit rejects the text.
                if (i - start >= 9)
                    return false;
                value = value * 10 + (text[i++] - L'0');
            }
            tokens->push_back({TokenKind::kNumber, text.substr(start, i - start),
                               static_cast<int>(value), i - start});
        } else if (std::iswalpha(c)) {
            size_t start = i;
            while (i < text.size() && std::iswalpha(text[i]))
                ++i;
            tokens->push_back({TokenKind::kWord, text.substr(start, i - start)});
        } else if (c == L':') {
            tokens->push_back({TokenKind::kColon, L":"});
            ++i;
        } else if (c == L'/' || c == L'-' || c == L'.') {
            tokens->push_back({TokenKind::kDateSeparator, std::wstring(1, c)});
            ++i;
        } else if (c == L',') {
            tokens->push_back({TokenKind::kComma, L","});
            ++i;
        } else if (c == L' ' || c == L'\t') {
            // A run of spaces and tabs becomes one token, which lets the readers look past a gap
            // by checking a single position.
            while (i < text.size() && (text[i] == L' ' || text[i] == L'\t'))
                ++i;
            tokens->push_back({TokenKind::kBlank, L" "});
        } else {
            return false;
        }
    }
    return true;
}

int CurrentYear() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

// The digit count decides, not the value: "29" gives 2029 and "30" gives 1930, while "0029" stays
// 29 and later fails the lower year limit of 100.
int ExpandYear(const Token &token) {
    if (token.digits <= 2)
        return token.value < 30 ? 2000 + token.value : 1900 + token.value;
    return token.value;
}

// The default parts are midnight on 30 December 1899, so a half that is never read adds nothing to
// the DATE. The flags keep either half from being read twice.
struct Parsed {
    bool hasDate = false;
    bool hasTime = false;
    DateParts parts;
};

// The time at tokens[*pos]: h:mm[:ss] [AM|PM] or h AM|PM.
bool ReadTime(const std::vector<Token> &tokens, size_t *pos, Parsed *out) {
    // Works on a copy of the position; *pos and *out change only on success, so a failed attempt
    // leaves the caller's state intact.
    size_t i = *pos;
    auto skipBlank = [&](size_t k) {
        return k < tokens.size() && tokens[k].kind == TokenKind::kBlank ? k + 1 : k;
    };
    if (i >= tokens.size() || tokens[i].kind != TokenKind::kNumber || tokens[i].digits > 2)
        return false;
    int hour = tokens[i].value, minute = 0, second = 0;
    ++i;
    bool colon = false;
    if (i + 1 < tokens.size() && tokens[i].kind == TokenKind::kColon &&
        tokens[i + 1].kind == TokenKind::kNumber && tokens[i + 1].digits <= 2) {
        minute = tokens[i + 1].value;
        i += 2;
        colon = true;
        if (i + 1 < tokens.size() && tokens[i].kind == TokenKind::kColon &&
            tokens[i + 1].kind == TokenKind::kNumber && tokens[i + 1].digits <= 2) {
            second = tokens[i + 1].value;
            i += 2;
        }
    }
    size_t k = skipBlank(i);
    bool meridian = false;
    if (k < tokens.size() && tokens[k].kind == TokenKind::kWord) {
        std::wstring word;
        for (wchar_t c : tokens[k].text)
            word += static_cast<wchar_t>(std::towupper(c));
        if (word == L"AM" || word == L"PM" || word == L"A" || word == L"P") {
            if (hour < 1 || hour > 12)
                return false;
            // 12 AM becomes 0, 12 PM becomes 12 and 7 PM becomes 19.
            hour = hour % 12 + (word[0] == L'P' ? 12 : 0);
            // The blank before the marker is consumed only together with it; otherwise the
            // position stays right after the digits.
            i = k + 1;
            meridian = true;
        }
    }
    // A bare number is no time. This is what lets the leading 3 of "3/5/2024" go on to ReadDate.
    if (!colon && !meridian)
        return false;
    if (hour > 23 || minute > 59 || second > 59)
        return false;
    out->hasTime = true;
    out->parts.hour = hour;
    out->parts.minute = minute;
    out->parts.second = second;
    *pos = i;
    return true;
}

// The date at tokens[*pos]: numbers and at most one month word, separated by date separators,
// blanks or commas, ending where a time (a number followed by ':' or AM/PM) or the text ends.
bool ReadDate(const std::vector<Token> &tokens, size_t *pos, Parsed *out) {
    std::vector<Token> numbers;
    int month = 0;
    size_t i = *pos;
    while (i < tokens.size()) {
        const Token &t = tokens[i];
        if (t.kind == TokenKind::kNumber) {
            // A number that starts a time ends the date.
            if (i + 1 < tokens.size() && tokens[i + 1].kind == TokenKind::kColon)
                break;
            // Catches an hour without a colon: in "3/5/2024 7 PM" the 7 is followed by a word that
            // is no month, so it is left for ReadTime. A number before a month name, as in "5
            // March", stays in the date.
            if (i + 2 < tokens.size() && tokens[i + 1].kind == TokenKind::kBlank &&
                tokens[i + 2].kind == TokenKind::kWord && MonthOfWord(tokens[i + 2].text) == 0 &&
                !numbers.empty())
                break;
            numbers.push_back(t);
        } else if (t.kind == TokenKind::kWord) {
            int m = MonthOfWord(t.text);
            // An unknown word or a second month name ends the date here; whether the rest makes
            // sense is settled by the caller.
            if (m == 0 || month != 0)
                break;
            month = m;
        } else if (t.kind == TokenKind::kColon) {
            return false;
        } else if (t.kind == TokenKind::kBlank && t.text == L" " && i + 1 < tokens.size() &&
                   tokens[i + 1].kind == TokenKind::kWord && MonthOfWord(tokens[i + 1].text) == 0) {
            break;
        }
        ++i;
    }
    // Trailing separators belong to what follows.
    while (i > *pos && tokens[i - 1].kind != TokenKind::kNumber &&
           tokens[i - 1].kind != TokenKind::kWord)
        --i;
    int year = 0, day = 0;
    if (month != 0) {
        if (numbers.empty() || numbers.size() > 2)
            return false;
        // The day is the number of one or two digits; the year the other, else this year.
        if (numbers.size() == 1) {
            // With a month name, a lone number must be the day, so "March 2024" is refused.
            if (numbers[0].digits > 2)
                return false;
            day = numbers[0].value;
            year = CurrentYear();
        } else if (numbers[0].digits > 2) {
            // Year first, as in "2024 March 5". Otherwise the first number is the day, and "5
            // March 24" means 2024.
            year = numbers[0].value, day = numbers[1].value;
        } else {
            day = numbers[0].value, year = ExpandYear(numbers[1]);
        }
    } else if (numbers.size() == 3) {
        // Four digits in front mean year, month, day whatever the regional order, which covers the
        // ISO form and also "2024/3/5".
        if (numbers[0].digits == 4) {
            year = numbers[0].value, month = numbers[1].value, day = numbers[2].value;
        } else {
            // "5/3/2024" is May 3 in month-day order and 5 March in day-month order. In year-first
            // order it is refused, because 2024 lands in the day.
            switch (RegionalDateOrder()) {
            case DateOrder::kMonthDayYear:
                month = numbers[0].value, day = numbers[1].value, year = ExpandYear(numbers[2]);
                break;
            case DateOrder::kDayMonthYear:
                day = numbers[0].value, month = numbers[1].value, year = ExpandYear(numbers[2]);
                break;
            case DateOrder::kYearMonthDay:
                year = ExpandYear(numbers[0]), month = numbers[1].value, day = numbers[2].value;
                break;
            }
        }
    } else if (numbers.size() == 2) {
        // Month and day of the current year, in the regional order.
        bool dayFirst = RegionalDateOrder() == DateOrder::kDayMonthYear;
        // Neither number may be a long year, so "3/2024" is not a date.
        if (numbers[0].digits > 2 || numbers[1].digits > 2)
            return false;
        month = dayFirst ? numbers[1].value : numbers[0].value;
        day = dayFirst ? numbers[0].value : numbers[1].value;
        year = CurrentYear();
    } else {
        return false;
    }
    // The month test must come before DaysInMonth, which indexes a table with it.
    if (month < 1 || month > 12 || year < 100 || year > 9999 || day < 1 ||
        day > DaysInMonth(year, month))
        return false;
    out->hasDate = true;
    out->parts.year = year;
    out->parts.month = month;
    out->parts.day = day;
    *pos = i;
    return true;
}

// Takes the position by value and reads into a scratch Parsed, so probing moves nothing. Using
// ReadTime itself keeps the probe and the real read in agreement.
bool StartsTime(const std::vector<Token> &tokens, size_t pos) {
    Parsed probe;
    return ReadTime(tokens, &pos, &probe);
}

} // namespace

// Reads the environment on each call. Only the all-upper or all-lower spelling counts; anything
// else, "Dmy" included, gives month-day-year.
DateOrder RegionalDateOrder() {
    const char *order = std::getenv("LUMARC_DATE_ORDER");
    std::string value = order ? order : "";
    if (value == "DMY" || value == "dmy")
        return DateOrder::kDayMonthYear;
    if (value == "YMD" || value == "ymd")
        return DateOrder::kYearMonthDay;
    return DateOrder::kMonthDayYear;
}

std::optional<DATE> MakeDate(const DateParts &p) {
    if (p.year < 100 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 ||
        p.day > DaysInMonth(p.year, p.month) || p.hour < 0 || p.hour > 23 || p.minute < 0 ||
        p.minute > 59 || p.second < 0 || p.second > 59)
        return std::nullopt;
    int64_t days =
        DaysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)) -
        kEpoch;
    // 06:00 is 21600 / 86400 = 0.25.
    double fraction = (p.hour * 3600 + p.minute * 60 + p.second) / 86400.0;
    // Before the epoch the time still counts forward from the day: -1.25 is 29 Dec, 06:00.
    return days < 0 ? static_cast<double>(days) - fraction : static_cast<double>(days) + fraction;
}

DateParts SplitDate(DATE value) {
    // Truncating toward zero keeps the day and the size of the fraction apart for negative values
    // too: -1.25 gives day -1 and 0.25, that is 06:00.
    double whole = std::trunc(value);
    auto days = static_cast<int64_t>(whole);
    // Most times of day have no exact binary fraction, so the seconds are rounded; cutting them
    // off could show a second too few.
    int64_t seconds = std::llround(std::fabs(value - whole) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        days += value < 0 ? -1 : 1;
    }
    DateParts parts;
    CivilFromDays(days + kEpoch, &parts.year, &parts.month, &parts.day);
    parts.hour = static_cast<int>(seconds / 3600);
    parts.minute = static_cast<int>(seconds / 60 % 60);
    parts.second = static_cast<int>(seconds % 60);
    return parts;
}

std::optional<DATE> ParseRegionalDate(const std::wstring &text) {
    std::vector<Token> tokens;
    if (!Tokenize(text, &tokens))
        return std::nullopt;
    // ISO's "T" between date and time reads as a blank.
    for (size_t i = 1; i + 1 < tokens.size(); ++i)
        if (tokens[i].kind == TokenKind::kWord &&
            (tokens[i].text == L"T" || tokens[i].text == L"t") &&
            tokens[i - 1].kind == TokenKind::kNumber && tokens[i + 1].kind == TokenKind::kNumber)
            tokens[i] = {TokenKind::kBlank, L"T"};
    size_t pos = 0;
    auto skipBlanks = [&] {
        while (pos < tokens.size() &&
               (tokens[pos].kind == TokenKind::kBlank || tokens[pos].kind == TokenKind::kComma))
            ++pos;
    };
    Parsed parsed;
    skipBlanks();
    // At most two parts, one date and one time in either order. Time is tried first because
    // ReadTime turns down a number that has neither a colon nor an AM/PM marker.
    for (int part = 0; part < 2 && pos < tokens.size(); ++part) {
        if (!parsed.hasTime && StartsTime(tokens, pos)) {
            ReadTime(tokens, &pos, &parsed);
        } else if (!parsed.hasDate) {
            if (!ReadDate(tokens, &pos, &parsed))
                return std::nullopt;
        } else {
            return std::nullopt;
        }
        skipBlanks();
    }
    // Leftover tokens make the text invalid, as does a text of blanks and commas alone.
    if (pos != tokens.size() || (!parsed.hasDate && !parsed.hasTime))
        return std::nullopt;
    return MakeDate(parsed.parts);
}

DATE CDate(const std::wstring &text) {
    std::optional<DATE> value = ParseRegionalDate(text);
    if (!value)
        Raise(kErrTypeMismatch);
    return *value;
}

std::wstring FormatRegionalDate(DATE value) {
    DateParts p = SplitDate(value);
    // Day 0 stands for "no date", so a real 30 December 1899 prints as a time alone.
    bool noDate = p.year == 1899 && p.month == 12 && p.day == 30;
    bool noTime = p.hour == 0 && p.minute == 0 && p.second == 0;
    wchar_t buffer[64];
    std::wstring result;
    if (!noDate) {
        // The year is padded to four digits so that reading it back does not take it for a
        // two-digit year.
        switch (RegionalDateOrder()) {
        case DateOrder::kMonthDayYear:
            std::swprintf(buffer, 64, L"%d/%d/%04d", p.month, p.day, p.year);
            break;
        case DateOrder::kDayMonthYear:
            std::swprintf(buffer, 64, L"%d/%d/%04d", p.day, p.month, p.year);
            break;
        case DateOrder::kYearMonthDay:
            std::swprintf(buffer, 64, L"%04d/%d/%d", p.year, p.month, p.day);
            break;
        }
        result = buffer;
    }
    // The second condition makes the value 0 print "12:00:00 AM" instead of an empty text.
    if (!noTime || noDate) {
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        int hour12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
        std::swprintf(buffer, 64, L"%d:%02d:%02d %ls", hour12, p.minute, p.second,
                      p.hour < 12 ? L"AM" : L"PM");
        if (!result.empty())
            result += L' ';
        result += buffer;
    }
    return result;
}

} // namespace lumarc::mail
