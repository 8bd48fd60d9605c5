// COleDateTime: automation DATE values, their parts through a proleptic Gregorian calendar of
// ICU, and their text in the user's locale through ICU's date formats.
#include "ATLComTime.h"

#include "lumarc/text.h"

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// 1 January 100 and 1 January 10000, the ends of the automation date range.
constexpr double kMinDate = -657434.0;
// The upper end is excluded: 2958465 is 31 December 9999, the last whole day in range.
constexpr double kMaxDate = 2958466.0;
// Days from 30 December 1899 to 1 January 1970.
constexpr double kUnixEpochDays = 25569.0;
constexpr double kMillisPerDay = 86400000.0;
constexpr int kSecondsPerDay = 86400;

// The defaults are day zero of the DATE scale at midnight. ReadWith relies on them for the parts a
// text doesn't give. Months count from 1 here, while ICU counts from 0.
struct Parts {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// isfinite turns away NaN and the infinities, which must not reach the integer conversions in
// SplitDays.
bool InRange(DATE value) { return std::isfinite(value) && value >= kMinDate && value < kMaxDate; }

// A UTC calendar that is Gregorian all the way back, so that the parts of years before 1582
// agree with the automation convention.
std::unique_ptr<icu::Calendar> NewCalendar(const icu::Locale &locale) {
    UErrorCode status = U_ZERO_ERROR;
    // The calendar takes ownership of the zone it is given, and getGMT returns a shared one, hence
    // the clone.
    auto calendar =
        std::make_unique<icu::GregorianCalendar>(icu::TimeZone::getGMT()->clone(), locale, status);
    if (U_FAILURE(status))
        return nullptr;
    // Moves the change from the Julian calendar infinitely far back, so no date falls before it.
    calendar->setGregorianChange(-INFINITY, status);
    return calendar;
}

// An ICU calendar is changed by nearly every use, so each thread has its own. Users share it
// within the thread and must set the time or clear the fields before reading anything from it.
icu::Calendar &ThreadCalendar() {
    thread_local std::unique_ptr<icu::Calendar> calendar = NewCalendar(icu::Locale::getRoot());
    return *calendar;
}

// Whole calendar days since 30 December 1899 and the seconds into that day. An automation DATE
// before 1899 keeps the time as a positive fraction after a negative day count (-1.25 is
// 29 December 1899, 06:00).
void SplitDays(DATE value, long long *days, int *seconds) {
    // Truncating toward zero, not flooring, gives the day for negative values too: -1.25 has day
    // -1 and a fraction of 0.25, which is 21600 seconds.
    double whole = std::trunc(value);
    // Most times have no exact binary fraction of a day, so the product is rounded to the nearest
    // second instead of cut off.
    long long rounded = std::llround(std::fabs(value - whole) * kSecondsPerDay);
    *days = static_cast<long long>(whole);
    // A fraction just under one can round up to a full day: 2.999999 gives 86400 seconds, which
    // becomes day 3 at 0 seconds.
    if (rounded >= kSecondsPerDay) {
        *days += 1;
        rounded -= kSecondsPerDay;
    }
    *seconds = static_cast<int>(rounded);
}

// The inverse of SplitDays: below zero the time is subtracted, so day -1 with 21600 seconds gives
// -1.25.
DATE JoinDays(long long days, int seconds) {
    double fraction = static_cast<double>(seconds) / kSecondsPerDay;
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

// The moment a DATE stands for, as a number that grows with time.
double Linear(DATE value) {
    long long days = 0;
    int seconds = 0;
    SplitDays(value, &days, &seconds);
    // Here the time is added for negative days too: -1.25 becomes -0.75 and -1.75 becomes -0.25.
    // The later time of day is now the larger number, which the raw values have the other way
    // round.
    return static_cast<double>(days) + static_cast<double>(seconds) / kSecondsPerDay;
}

// Returns false for a value out of range, before parts is touched.
bool ToParts(DATE value, Parts *parts) {
    if (!InRange(value))
        return false;
    long long days = 0;
    int seconds = 0;
    SplitDays(value, &days, &seconds);
    icu::Calendar &calendar = ThreadCalendar();
    UErrorCode status = U_ZERO_ERROR;
    // Only the day goes through the calendar, as milliseconds since 1970: day 25570 gives
    // 86400000, which is 2 January 1970. The time of day is worked out below by plain division.
    calendar.setTime((static_cast<double>(days) - kUnixEpochDays) * kMillisPerDay, status);
    parts->year = calendar.get(UCAL_EXTENDED_YEAR, status);
    parts->month = calendar.get(UCAL_MONTH, status) + 1;
    parts->day = calendar.get(UCAL_DATE, status);
    parts->hour = seconds / 3600;
    // For 3725 seconds the three lines give 1 hour, 2 minutes and 5 seconds.
    parts->minute = seconds / 60 % 60;
    parts->second = seconds % 60;
    return U_SUCCESS(status);
}

// Checks the parts instead of letting the calendar carry them over, and leaves value alone when it
// returns false. The day's upper limit has to wait until year and month are known.
bool FromParts(const Parts &parts, DATE *value) {
    if (parts.year < 100 || parts.year > 9999 || parts.month < 1 || parts.month > 12 ||
        parts.day < 1 || parts.hour < 0 || parts.hour > 23 || parts.minute < 0 ||
        parts.minute > 59 || parts.second < 0 || parts.second > 59)
        return false;
    icu::Calendar &calendar = ThreadCalendar();
    // Removes the fields left by the last user of this thread's calendar, so that the result is
    // midnight of the day set below.
    calendar.clear();
    calendar.set(UCAL_EXTENDED_YEAR, parts.year);
    calendar.set(UCAL_MONTH, parts.month - 1);
    UErrorCode status = U_ZERO_ERROR;
    // The calendar is lenient and would turn 29 February 2023 into 1 March. With year and month
    // already set, the maximum is 28, so the day is refused. The day is set only after this check.
    if (parts.day > calendar.getActualMaximum(UCAL_DATE, status) || U_FAILURE(status))
        return false;
    calendar.set(UCAL_DATE, parts.day);
    UDate millis = calendar.getTime(status);
    if (U_FAILURE(status))
        return false;
    // Moves the count from 1970 back to 30 December 1899. The value is a whole day, and rounding
    // removes any trace of floating-point error.
    long long days = std::llround(millis / kMillisPerDay + kUnixEpochDays);
    *value = JoinDays(days, parts.hour * 3600 + parts.minute * 60 + parts.second);
    return true;
}

// The locale an id stands for. The user's and the system's default are the process's default
// locale; a C or POSIX environment names no language and counts as en_US.
icu::Locale LocaleOf(LCID lcid) {
    // The low 16 bits name the language; the sort order above them makes no difference here.
    LCID id = lcid & 0xFFFF;
    icu::Locale locale = icu::Locale::getDefault();
    if (id != LANG_USER_DEFAULT && id != LOCALE_SYSTEM_DEFAULT && id != 0) {
        char name[ULOC_FULLNAME_CAPACITY] = {};
        UErrorCode status = U_ZERO_ERROR;
        uloc_getLocaleForLCID(id, name, sizeof name, &status);
        // An id that ICU doesn't know leaves the default locale in place.
        if (U_SUCCESS(status) && name[0] != '\0')
            locale = icu::Locale(name);
    }
    if (std::strcmp(locale.getVariant(), "POSIX") == 0 || locale.getLanguage()[0] == '\0')
        locale = icu::Locale("en", "US");
    return locale;
}

// ICU strings hold UTF-16, so text is converted on the way in here and on the way out in FromIcu,
// whatever the width of wchar_t.
icu::UnicodeString IcuText(const std::wstring &text) {
    std::u16string utf16 = lumarc::text::ToUtf16(text);
    return icu::UnicodeString(reinterpret_cast<const UChar *>(utf16.data()),
                              static_cast<int32_t>(utf16.size()));
}

std::wstring FromIcu(const icu::UnicodeString &text) {
    return lumarc::text::FromUtf16(std::u16string(
        reinterpret_cast<const char16_t *>(text.getBuffer()), static_cast<size_t>(text.length())));
}

// ICU puts narrow and ordinary no-break spaces into some patterns (before "AM" in en_US); a
// person types a plain blank, and the desktop shows one.
icu::UnicodeString PlainBlanks(icu::UnicodeString text) {
    text.findAndReplace(icu::UnicodeString(static_cast<UChar>(0x202F)), icu::UnicodeString(" "));
    text.findAndReplace(icu::UnicodeString(static_cast<UChar>(0x00A0)), icu::UnicodeString(" "));
    return text;
}

// Gives an empty pattern when the format is not a SimpleDateFormat, as only that class can show
// its pattern.
icu::UnicodeString PatternOf(const icu::DateFormat *format) {
    icu::UnicodeString pattern;
    if (const auto *simple = dynamic_cast<const icu::SimpleDateFormat *>(format))
        simple->toPattern(pattern);
    return PlainBlanks(pattern);
}

// The short date with every year field written with four digits.
icu::UnicodeString FourDigitYears(const icu::UnicodeString &pattern) {
    icu::UnicodeString out;
    bool quoted = false;
    for (int32_t i = 0; i < pattern.length();) {
        UChar c = pattern.charAt(i);
        if (c == u'\'') {
            // Letters between quotes are literal text and are copied as they are. A doubled quote,
            // which stands for one quote character, flips the flag twice and so changes nothing.
            quoted = !quoted;
            out.append(c);
            ++i;
        } else if (!quoted && c == u'y') {
            // The whole run of y is replaced at once, so "M/d/yy" and "M/d/y" both become
            // "M/d/yyyy".
            while (i < pattern.length() && pattern.charAt(i) == u'y')
                ++i;
            out.append(icu::UnicodeString("yyyy"));
        } else {
            out.append(c);
            ++i;
        }
    }
    return out;
}

// A reading pattern that takes one or two digits for the day, the month and the hour: a person
// types "5.3.2024" where the locale writes "05.03.2024".
icu::UnicodeString LooseDigits(const icu::UnicodeString &pattern) {
    icu::UnicodeString out;
    bool quoted = false;
    for (int32_t i = 0; i < pattern.length();) {
        UChar c = pattern.charAt(i);
        int32_t run = 1;
        // The pattern is handled in runs of equal characters, because the length of a run decides
        // its meaning.
        while (i + run < pattern.length() && pattern.charAt(i + run) == c)
            ++run;
        // Only an odd number of quotes opens or closes a literal; an even number cancels out.
        if (c == u'\'' && run % 2 == 1)
            quoted = !quoted;
        bool numeric = c == u'd' || c == u'M' || c == u'H' || c == u'h';
        // Only runs of exactly two shrink, so "dd.MM.y" becomes "d.M.y" while "MMM", a month name,
        // stays. Minutes and seconds keep both letters.
        out.append(pattern, i, !quoted && numeric && run == 2 ? 1 : run);
        i += run;
    }
    return out;
}

// Tells ReadWith which parts a pattern supplies; the others keep the defaults of Parts.
enum class Shape { kDateTime, kDate, kTime };

struct Reader {
    std::unique_ptr<icu::SimpleDateFormat> format;
    Shape shape;
};

// The formats of one locale: the desktop form's date and time patterns and the readers tried in
// order, most specific first.
struct LocaleFormats {
    std::unique_ptr<icu::SimpleDateFormat> date;
    std::unique_ptr<icu::SimpleDateFormat> time;
    std::vector<Reader> readers;
};

// Returns null for a pattern ICU rejects, which BuildFormats takes as one reader fewer and
// FormatWith as empty text.
std::unique_ptr<icu::SimpleDateFormat> NewFormat(const icu::UnicodeString &pattern,
                                                 const icu::Locale &locale) {
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status))
        return nullptr;
    std::unique_ptr<icu::Calendar> calendar = NewCalendar(locale);
    if (calendar) {
        // A strict calendar refuses dates such as 31 February instead of moving them into the next
        // month.
        calendar->setLenient(false);
        // The format takes ownership, hence release. Its calendar runs in GMT like ThreadCalendar,
        // so a moment built from parts prints with those same hours.
        format->adoptCalendar(calendar.release());
    }
    format->setLenient(false);
    // A two-digit year means 1930-2029.
    UErrorCode windowStatus = U_ZERO_ERROR;
    // 14610 days are 40 years with 10 leap days, so the window opens on 1 January 1930.
    format->set2DigitYearStart((-14610.0) * kMillisPerDay, windowStatus);
    return format;
}

LocaleFormats BuildFormats(const icu::Locale &locale) {
    LocaleFormats formats;
    std::unique_ptr<icu::DateFormat> shortDate(
        icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
    std::unique_ptr<icu::DateFormat> mediumDate(
        icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
    std::unique_ptr<icu::DateFormat> mediumTime(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, locale));
    std::unique_ptr<icu::DateFormat> shortTime(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
    // ICU may have no format to give; the US patterns then stand in.
    icu::UnicodeString shortDatePattern =
        shortDate ? PatternOf(shortDate.get()) : icu::UnicodeString("M/d/yy");
    icu::UnicodeString mediumTimePattern =
        mediumTime ? PatternOf(mediumTime.get()) : icu::UnicodeString("h:mm:ss a");

    // Output keeps the locale's own digits and only widens the year. The loosened patterns below
    // are for reading alone.
    formats.date = NewFormat(FourDigitYears(shortDatePattern), locale);
    formats.time = NewFormat(mediumTimePattern, locale);

    std::vector<icu::UnicodeString> dates = {LooseDigits(shortDatePattern)};
    if (mediumDate)
        dates.push_back(LooseDigits(PatternOf(mediumDate.get())));
    std::vector<icu::UnicodeString> times = {LooseDigits(mediumTimePattern)};
    if (shortTime)
        times.push_back(LooseDigits(PatternOf(shortTime.get())));
    // The 24-hour forms are accepted in every locale, also where the locale itself writes AM and
    // PM.
    times.push_back("H:mm:ss");
    times.push_back("H:mm");

    auto add = [&](const icu::UnicodeString &pattern, Shape shape) {
        // A pattern that cannot be built is left out, so readers holds no null format.
        if (auto format = NewFormat(pattern, locale))
            formats.readers.push_back({std::move(format), shape});
    };
    // The store's own forms come first: they are unambiguous in every locale.
    add("yyyy-MM-dd HH:mm:ss", Shape::kDateTime);
    add("yyyy-MM-dd HH:mm", Shape::kDateTime);
    add("yyyy-MM-dd'T'HH:mm:ss", Shape::kDateTime);
    add("yyyy-MM-dd", Shape::kDate);
    // Each date pattern is paired with each time pattern, joined by a blank or by a comma and a
    // blank. When ICU supplies all four formats and every pattern is accepted, that makes 16
    // readers, and 26 with the 4 fixed ones, 2 dates and 4 times.
    for (const auto &date : dates) {
        for (const auto &time : times) {
            add(date + " " + time, Shape::kDateTime);
            add(date + ", " + time, Shape::kDateTime);
        }
    }
    for (const auto &date : dates)
        add(date, Shape::kDate);
    for (const auto &time : times)
        add(time, Shape::kTime);
    return formats;
}

// Formats are costly to build and not safe to share between threads: one set per thread and
// locale, built on first use.
LocaleFormats &FormatsFor(const icu::Locale &locale) {
    thread_local std::map<std::string, LocaleFormats> cache;
    // The key is the locale's name, so two ids that lead to the same locale share one set.
    auto found = cache.find(locale.getName());
    if (found == cache.end())
        found = cache.emplace(locale.getName(), BuildFormats(locale)).first;
    // Entries of a std::map don't move when others are added, so the reference stays good while
    // further locales are cached. It must not be passed to another thread.
    return found->second;
}

std::wstring WithoutBlanks(const wchar_t *text) {
    std::wstring value = text == nullptr ? L"" : text;
    const wchar_t *blanks = L" \t\r\n\u00A0\u202F";
    size_t first = value.find_first_not_of(blanks);
    // A text of blanks alone ends here, before npos could be used as an index.
    if (first == std::wstring::npos)
        return L"";
    size_t last = value.find_last_not_of(blanks);
    return value.substr(first, last - first + 1);
}

bool ReadWith(const Reader &reader, const icu::UnicodeString &text, Parts *parts) {
    // Works on a copy with the same zone and strictness, so that parsing leaves nothing behind in
    // the cached format.
    icu::Calendar *calendar = reader.format->getCalendar()->clone();
    std::unique_ptr<icu::Calendar> owned(calendar);
    calendar->clear();
    icu::ParsePosition position(0);
    reader.format->parse(text, *calendar, position);
    // The pattern has to use up the whole text. Otherwise "H:mm" would accept "12:30:45" and
    // silently lose the seconds.
    if (position.getErrorIndex() >= 0 || position.getIndex() != text.length())
        return false;
    UErrorCode status = U_ZERO_ERROR;
    // Read into a local first, so the caller's parts stay unchanged when the reader fails. A date
    // alone keeps midnight and a time alone keeps 30 December 1899.
    Parts read;
    if (reader.shape != Shape::kTime) {
        read.year = calendar->get(UCAL_EXTENDED_YEAR, status);
        read.month = calendar->get(UCAL_MONTH, status) + 1;
        read.day = calendar->get(UCAL_DATE, status);
    }
    if (reader.shape != Shape::kDate) {
        read.hour = calendar->get(UCAL_HOUR_OF_DAY, status);
        read.minute = calendar->get(UCAL_MINUTE, status);
        read.second = calendar->get(UCAL_SECOND, status);
    }
    // The strict calendar checks its fields only when they are read, so an impossible date can
    // show up here although the parse itself succeeded.
    if (U_FAILURE(status))
        return false;
    *parts = read;
    return true;
}

// Goes through the thread's calendar to a GMT moment, which the format turns back into the same
// parts. A null format or an ICU error gives empty text.
std::wstring FormatWith(icu::SimpleDateFormat *format, const Parts &parts) {
    if (format == nullptr)
        return L"";
    icu::Calendar &calendar = ThreadCalendar();
    calendar.clear();
    calendar.set(UCAL_EXTENDED_YEAR, parts.year);
    calendar.set(UCAL_MONTH, parts.month - 1);
    calendar.set(UCAL_DATE, parts.day);
    calendar.set(UCAL_HOUR_OF_DAY, parts.hour);
    calendar.set(UCAL_MINUTE, parts.minute);
    calendar.set(UCAL_SECOND, parts.second);
    UErrorCode status = U_ZERO_ERROR;
    UDate millis = calendar.getTime(status);
    if (U_FAILURE(status))
        return L"";
    icu::UnicodeString text;
    format->format(millis, text);
    return FromIcu(PlainBlanks(text));
}

} // namespace

// A new object is valid and stands for midnight on 30 December 1899, not for a missing date.
COleDateTime::COleDateTime() : m_dt(0.0), m_status(valid) {}

// A value out of range is kept in m_dt and only marked invalid, so check the status before using
// the number.
COleDateTime::COleDateTime(DATE value) : m_dt(value), m_status(InRange(value) ? valid : invalid) {}

COleDateTime::COleDateTime(int year, int month, int day, int hour, int minute, int second)
    : m_dt(0.0), m_status(valid) {
    // The result isn't returned from here; impossible parts show only in m_status.
    SetDateTime(year, month, day, hour, minute, second);
}

COleDateTime COleDateTime::GetCurrentTime() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The C library counts years from 1900 and months from 0. The value holds local time and keeps
    // no zone.
    return COleDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec);
}

COleDateTime &COleDateTime::operator=(DATE value) {
    m_dt = value;
    m_status = InRange(value) ? valid : invalid;
    return *this;
}

// Returns 0 for success and 1 for failure, so the result must not be read as a truth value. On
// failure the old value is lost: m_dt becomes 0 and the status invalid.
int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
    Parts parts{year, month, day, hour, minute, second};
    DATE value = 0.0;
    if (!FromParts(parts, &value)) {
        m_dt = 0.0;
        m_status = invalid;
        return 1;
    }
    m_dt = value;
    m_status = valid;
    return 0;
}

int COleDateTime::SetDate(int year, int month, int day) {
    return SetDateTime(year, month, day, 0, 0, 0);
}

int COleDateTime::SetTime(int hour, int minute, int second) {
    // Uses day zero, so the value is just the fraction: 6:00:00 gives 0.25. A date held before is
    // replaced, not kept.
    return SetDateTime(1899, 12, 30, hour, minute, second);
}

namespace {

// All the part getters come through here. The range is checked again by ToParts even for a valid
// status, because m_dt can be set from outside the class. The answer -1 can't be mistaken for a
// real part.
int PartOf(const COleDateTime &value, int Parts::*member) {
    Parts parts;
    if (value.GetStatus() != COleDateTime::valid || !ToParts(value.m_dt, &parts))
        return -1;
    return parts.*member;
}

} // namespace

int COleDateTime::GetYear() const { return PartOf(*this, &Parts::year); }
int COleDateTime::GetMonth() const { return PartOf(*this, &Parts::month); }
int COleDateTime::GetDay() const { return PartOf(*this, &Parts::day); }
int COleDateTime::GetHour() const { return PartOf(*this, &Parts::hour); }
int COleDateTime::GetMinute() const { return PartOf(*this, &Parts::minute); }
int COleDateTime::GetSecond() const { return PartOf(*this, &Parts::second); }

int COleDateTime::GetDayOfWeek() const {
    if (m_status != valid || !InRange(m_dt))
        return -1;
    long long days = 0;
    int seconds = 0;
    SplitDays(m_dt, &days, &seconds);
    // 30 December 1899 was a Saturday (7).
    long long weekday = (days + 6) % 7;
    // The remainder of a negative number is negative in C++. Day -7 gives -1, which becomes 6 and
    // so 7, again a Saturday; day -1 gives 5 and so 6, a Friday.
    if (weekday < 0)
        weekday += 7;
    return static_cast<int>(weekday) + 1;
}

int COleDateTime::GetDayOfYear() const {
    Parts parts;
    if (m_status != valid || !ToParts(m_dt, &parts))
        return -1;
    DATE first = 0.0;
    if (!FromParts(Parts{parts.year, 1, 1, 0, 0, 0}, &first))
        return -1;
    // Uses the linear scale so that flooring removes the time before 1899 as well. For 1 February
    // 1900 the day is 33 and 1 January is 2, which gives 31 + 1 = 32.
    return static_cast<int>(std::llround(std::floor(Linear(m_dt)) - Linear(first))) + 1;
}

bool COleDateTime::operator==(const COleDateTime &other) const {
    if (m_status != other.m_status)
        return false;
    // Two values that are not valid but share a status are equal, whatever m_dt holds.
    if (m_status != valid)
        return true;
    // Linear rounds to whole seconds, so values that differ by less than that through calculation
    // can still compare equal.
    return Linear(m_dt) == Linear(other.m_dt);
}

// False whenever either side is not valid, so such values have no order. For two invalid values
// operator<= is false too, although operator== is true.
bool COleDateTime::operator<(const COleDateTime &other) const {
    return m_status == valid && other.m_status == valid && Linear(m_dt) < Linear(other.m_dt);
}

bool COleDateTime::operator<=(const COleDateTime &other) const {
    return m_status == valid && other.m_status == valid && Linear(m_dt) <= Linear(other.m_dt);
}

bool COleDateTime::ParseDateTime(LPCTSTR text, DWORD flags, LCID lcid) {
    // Reset first, so every failing return below leaves the object invalid with a value of 0.
    m_dt = 0.0;
    m_status = invalid;
    std::wstring trimmed = WithoutBlanks(text);
    if (trimmed.empty())
        return false;
    icu::UnicodeString input = PlainBlanks(IcuText(trimmed));
    LocaleFormats &formats = FormatsFor(LocaleOf(lcid));
    // The first reader that takes the whole text decides, so the order set in BuildFormats settles
    // which reading an ambiguous text gets.
    for (const Reader &reader : formats.readers) {
        Parts parts;
        if (!ReadWith(reader, input, &parts))
            continue;
        // The flags drop parts after reading and don't restrict what may be typed: a text with
        // date and time is still accepted, and the unwanted half goes back to its default.
        if (flags & VAR_DATEVALUEONLY)
            parts.hour = parts.minute = parts.second = 0;
        if (flags & VAR_TIMEVALUEONLY) {
            parts.year = 1899;
            parts.month = 12;
            parts.day = 30;
        }
        DATE value = 0.0;
        // The text was understood but lies outside the range, such as a year below 100, so no
        // other reader is tried.
        if (!FromParts(parts, &value))
            return false;
        m_dt = value;
        m_status = valid;
        return true;
    }
    return false;
}

CString COleDateTime::Format(DWORD flags, LCID lcid) const {
    Parts parts;
    if (m_status != valid || !ToParts(m_dt, &parts))
        return CString();
    // Day zero is taken to mean that no date was given, and midnight that no time was.
    bool onDayZero = parts.year == 1899 && parts.month == 12 && parts.day == 30;
    bool atMidnight = parts.hour == 0 && parts.minute == 0 && parts.second == 0;
    // Without flags, 0.25 shows only the time, 45000.0 only the date and 45000.25 both. For 0.0
    // the date is left out, so the time is shown although it is midnight. VAR_DATEVALUEONLY shows
    // day zero as a date, and both flags together give empty text.
    bool showDate = !(flags & VAR_TIMEVALUEONLY) && (!onDayZero || (flags & VAR_DATEVALUEONLY));
    bool showTime = !(flags & VAR_DATEVALUEONLY) && (!atMidnight || !showDate);
    LocaleFormats &formats = FormatsFor(LocaleOf(lcid));
    std::wstring text;
    if (showDate)
        text = FormatWith(formats.date.get(), parts);
    if (showTime) {
        if (!text.empty())
            text += L' ';
        text += FormatWith(formats.time.get(), parts);
    }
    return CString(text.c_str());
}
