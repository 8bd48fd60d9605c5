// COleDateTime: a date and time held as an automation DATE (days since 30 December 1899, the
// time of day as the fraction), read from and written as text in the user's locale through ICU.
// This is the one date form of the desktop UI: every date a person sees or types goes through
// ParseDateTime and Format. Dates carry no time zone.
#pragma once

#include "afxstr.h"

#include <windef.h>

typedef double DATE;

// ParseDateTime and Format flags.
#ifndef VAR_TIMEVALUEONLY
#define VAR_TIMEVALUEONLY 0x00000001
#define VAR_DATEVALUEONLY 0x00000002
#endif
#ifndef LOCALE_NOUSEROVERRIDE
#define LOCALE_NOUSEROVERRIDE 0x80000000
#endif
// Locale ids of the user and of the system; both stand for the process's default locale.
#ifndef LANG_USER_DEFAULT
#define LANG_USER_DEFAULT 0x0400
#endif
#ifndef LOCALE_USER_DEFAULT
#define LOCALE_USER_DEFAULT 0x0400
#endif
#ifndef LOCALE_SYSTEM_DEFAULT
#define LOCALE_SYSTEM_DEFAULT 0x0800
#endif

class COleDateTime {
public:
    enum DateTimeStatus { error = -1, valid = 0, invalid = 1, null = 2 };

    // Valid, 30 December 1899 at midnight.
    COleDateTime();
    // Invalid when the value lies outside 1 January 100 .. 31 December 9999 or is not a number.
    COleDateTime(DATE value);
    // Invalid when a part is out of range (see SetDateTime).
    COleDateTime(int year, int month, int day, int hour, int minute, int second);

    // The local time now, to the second.
    static COleDateTime GetCurrentTime();

    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }

    // 0 when set; 1 (and the status invalid) when a part is out of range: year 100-9999, month
    // 1-12, the day within the month, hour 0-23, minute and second 0-59.
    int SetDateTime(int year, int month, int day, int hour, int minute, int second);
    int SetDate(int year, int month, int day);
    // The time on 30 December 1899.
    int SetTime(int hour, int minute, int second);

    // The parts, the value rounded to the second; -1 when the status is not valid.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    // 1 = Sunday .. 7 = Saturday.
    int GetDayOfWeek() const;
    // 1 = 1 January.
    int GetDayOfYear() const;

    operator DATE() const { return m_dt; }
    COleDateTime &operator=(DATE value);

    // Valid values compare by the moment they stand for (an automation DATE before 1899 is not
    // monotonic as a number). Equality also holds between two values of the same other status;
    // ordering is false when either value is not valid.
    bool operator==(const COleDateTime &other) const;
    bool operator!=(const COleDateTime &other) const { return !(*this == other); }
    bool operator<(const COleDateTime &other) const;
    bool operator>(const COleDateTime &other) const { return other < *this; }
    bool operator<=(const COleDateTime &other) const;
    bool operator>=(const COleDateTime &other) const { return other <= *this; }

    // Reads a date and time, a date alone (midnight) or a time alone (on 30 December 1899) as
    // the locale writes them (its short and medium dates, its medium and short times, and the
    // 24-hour clock), or in the store's forms "yyyy-mm-dd hh:mm[:ss]" and "yyyy-mm-dd". Two-digit
    // years 00-29 are 20xx, 30-99 19xx. Blanks around the text are ignored. `lcid` names the
    // locale; LANG_USER_DEFAULT and LOCALE_SYSTEM_DEFAULT are the process's default locale (C and
    // POSIX count as en_US). VAR_DATEVALUEONLY drops a time read, VAR_TIMEVALUEONLY a date.
    // false leaves the status invalid (and the value 0).
    bool ParseDateTime(LPCTSTR text, DWORD flags = 0, LCID lcid = LANG_USER_DEFAULT);

    // The locale's desktop form: its short date with a four-digit year, a blank, its medium time
    // (en_US "3/5/2024 7:08:09 AM", de_DE "05.03.2024 07:08:09"). A value at midnight shows the
    // date alone and one on 30 December 1899 the time alone; VAR_DATEVALUEONLY and
    // VAR_TIMEVALUEONLY ask for one part. "" when the status is not valid.
    CString Format(DWORD flags = 0, LCID lcid = LANG_USER_DEFAULT) const;

    DATE m_dt;
    DateTimeStatus m_status;
};
