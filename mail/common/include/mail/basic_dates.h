// Dates as the BASIC runtime keeps them (automation DATE: days since 30 December 1899, the time
// as the fraction) and the regional text forms the mail components read and write.
//
// The regional settings are those of a United States installation unless
// $LUMARC_DATE_ORDER names another order of the numeric date ("MDY", "DMY" or "YMD"): short date
// M/d/yyyy, long time h:mm:ss AM/PM.
#pragma once

#include "oleauto.h"

#include <optional>
#include <string>

namespace lumarc::mail {

enum class DateOrder { kMonthDayYear, kDayMonthYear, kYearMonthDay };

// The order of the numeric date in the current regional settings.
DateOrder RegionalDateOrder();

struct DateParts {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// DateSerial + TimeSerial; nullopt when a part is out of its range (month 1-12, the day within
// the month, years 100-9999, hour 0-23, minute and second 0-59).
std::optional<DATE> MakeDate(const DateParts &parts);
// The parts of a date, rounded to the second.
DateParts SplitDate(DATE value);

// Reads text as CDate does in the regional settings: a date, a time, or both (either order),
// with the date numeric in the regional order (separators "/", "-" or "."; a two-digit year
// 00-29 means 20xx, 30-99 19xx; a missing year is the current one), in ISO form yyyy-mm-dd
// (also with a "T" before the time), or with an English month name or its first three letters
// ("March 5, 2024", "5-Mar-2024"); a time as h[:mm[:ss]] with an optional AM/PM, or "h AM".
// A time alone gives the date 30 December 1899. nullopt when the text is not a date.
std::optional<DATE> ParseRegionalDate(const std::wstring &text);
// As ParseRegionalDate; a text that is not a date raises run-time error 13 (type mismatch).
DATE CDate(const std::wstring &text);

// CStr of a date in the regional settings: the short date, then the long time; the date alone
// at midnight; the time alone on 30 December 1899. "3/5/2024 7:08:09 AM".
std::wstring FormatRegionalDate(DATE value);

} // namespace lumarc::mail
