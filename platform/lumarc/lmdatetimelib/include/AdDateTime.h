// A date and time without zone, parsed from the text forms people and exports write and formatted
// by a strftime pattern.
#pragma once

#include <afx.h>

class AdDateTime {
public:
    // Not a date until a parse succeeds.
    AdDateTime();

    // Non-zero when `text` (blanks around it ignored) is one of
    //   YYYY-MM-DD, YYYY-MM-DD HH:MM[:SS], YYYY-MM-DDTHH:MM[:SS],
    //   M/D/YYYY, M/D/YYYY h:mm[:ss] (24-hour), M/D/YYYY h:mm[:ss] AM|PM (12-hour),
    // naming a day and time that exist. A date alone is midnight. `flags` is reserved (0).
    // A failed parse leaves the object not a date.
    BOOL ParseDateTime(const wchar_t *text, DWORD flags = 0);

    BOOL IsValid() const;
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;

    // The strftime conversions of the C locale ("%Y-%m-%d %H:%M:%S" gives 2024-02-29 13:05:09);
    // "" when the object is not a date.
    CString Format(const wchar_t *pattern) const;

private:
    bool m_valid;
    int m_year;
    int m_month;
    int m_day;
    int m_hour;
    int m_minute;
    int m_second;
};
