// COleDateTime: texts read in the user's locale and in the store's forms, the desktop form it
// writes, the automation DATE of its parts, and ordering across 30 December 1899. Python's
// datetime judges the parts and the DATE values.
#include <ATLComTime.h>

#include "mfc_test_support.h"

#include <testing/default_locale.h>
#include <testing/test_support.h>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

using lumarc::testing::DefaultLocale;
using lumarc::testing::Python;
using lumarc::testing::RunProcess;
using lumarc::text::ToUtf8;

// Member order is a contract: PartsOf fills it by position, and PythonParts reads the script's
// output in the same order. Reorder one and the others must follow.
struct Parts {
    int year, month, day, hour, minute, second;
    double date;
};

Parts PartsOf(const COleDateTime &value) {
    return {value.GetYear(),   value.GetMonth(),  value.GetDay(), value.GetHour(),
            value.GetMinute(), value.GetSecond(), value.m_dt};
}

// Python reads each "format<TAB>text" line with datetime.strptime (a format without a date puts
// the time on 30 December 1899) and prints the parts and the automation DATE of the moment.
const char kPythonParts[] = R"(
import sys, datetime
base = datetime.datetime(1899, 12, 30)
for line in sys.stdin.read().split('\n'):
    if not line:
        continue
    fmt, text = line.split('\t')
    moment = datetime.datetime.strptime(text.strip(), fmt)
    if '%d' not in fmt:
        moment = moment.replace(year=1899, month=12, day=30)
    delta = moment - base
    date = delta.days + delta.seconds / 86400 if delta.days >= 0 else delta.days - delta.seconds / 86400
    print(moment.year, moment.month, moment.day, moment.hour, moment.minute, moment.second, repr(date))
)";

// Judges a whole batch with one Python process, and results come back in input order. Tab and
// newline are the separators, so neither a format nor a text may contain one. The checks here are
// EXPECT because gtest's ASSERT needs a function returning void; callers therefore assert the size
// before they index the result.
std::vector<Parts> PythonParts(const std::vector<std::pair<std::string, std::string>> &lines) {
    std::string input;
    for (const auto &[format, text] : lines)
        input += format + "\t" + text + "\n";
    auto result = RunProcess({Python(), "-c", kPythonParts}, input);
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<Parts> parts;
    std::istringstream out(result.out);
    Parts p{};
    // Extraction stops at the first field that does not parse or at the end of the output. For
    // 1899-12-29 18:00:00 the script has days = -1 and seconds = 64800, so it prints 1899 12 29 18
    // 0 0 -1.75.
    while (out >> p.year >> p.month >> p.day >> p.hour >> p.minute >> p.second >> p.date)
        parts.push_back(p);
    // A text that strptime rejects ends the script with an exception, so fewer lines come back
    // than went in; the message then carries Python's traceback.
    EXPECT_EQ(parts.size(), lines.size()) << result.out << result.err;
    return parts;
}

void ExpectSameParts(const Parts &ours, const Parts &python, const std::string &what) {
    EXPECT_EQ(ours.year, python.year) << what;
    EXPECT_EQ(ours.month, python.month) << what;
    EXPECT_EQ(ours.day, python.day) << what;
    EXPECT_EQ(ours.hour, python.hour) << what;
    EXPECT_EQ(ours.minute, python.minute) << what;
    EXPECT_EQ(ours.second, python.second) << what;
    // The parts must match exactly, but the DATE is a double and may differ in its last bits. Half
    // a second, about 0.0000058 of a day, absorbs that and still tells neighbouring seconds apart.
    EXPECT_NEAR(ours.date, python.date, 0.5 / 86400) << what;
}

struct ParseCase {
    const char *locale;
    const wchar_t *text;
    const char *pythonFormat;
};

// Works in two passes: parse each text under its own locale, then let Python judge them all at
// once. Each case adds one entry to both vectors even when its parse fails, so index i means the
// same case in cases, lines and ours.
TEST(OleDateTimeParse, ReadsTheLocaleAndTheStoreFormsAsPythonDoes) {
    const ParseCase cases[] = {
        {"en_US", L"3/5/2024 7:08:09 AM", "%m/%d/%Y %I:%M:%S %p"},
        {"en_US", L"12/31/1999 11:59:59 PM", "%m/%d/%Y %I:%M:%S %p"},
        {"en_US", L"3/5/2024, 7:08:09 PM", "%m/%d/%Y, %I:%M:%S %p"},
        {"en_US", L"  3/5/2024  ", "%m/%d/%Y"},
        {"en_US", L"2/29/2024 13:05", "%m/%d/%Y %H:%M"},
        {"en_US", L"3/5/24 7:08 AM", "%m/%d/%y %I:%M %p"},
        {"en_US", L"Mar 5, 2024", "%b %d, %Y"},
        {"en_US", L"7:08:09 PM", "%I:%M:%S %p"},
        {"en_US", L"7:08 AM", "%I:%M %p"},
        {"en_US", L"2024-03-05 13:05:09", "%Y-%m-%d %H:%M:%S"},
        {"en_US", L"2024-03-05", "%Y-%m-%d"},
        {"en_US", L"1850-01-01 06:00:00", "%Y-%m-%d %H:%M:%S"},
        {"en_US", L"1899-12-29 18:00:00", "%Y-%m-%d %H:%M:%S"},
        {"en_US", L"0100-01-01", "%Y-%m-%d"},
        {"en_US", L"9999-12-31 23:59:59", "%Y-%m-%d %H:%M:%S"},
        // C and POSIX name no language and count as en_US.
        {"en_US_POSIX", L"3/5/2024 7:08:09 PM", "%m/%d/%Y %I:%M:%S %p"},
        {"de_DE", L"05.03.2024 07:08:09", "%d.%m.%Y %H:%M:%S"},
        {"de_DE", L"5.3.2024", "%d.%m.%Y"},
        {"de_DE", L"31.12.99 23:59", "%d.%m.%y %H:%M"},
        {"de_DE", L"13:05:09", "%H:%M:%S"},
        {"de_DE", L"2024-03-05 13:05:09", "%Y-%m-%d %H:%M:%S"},
    };
    std::vector<std::pair<std::string, std::string>> lines;
    std::vector<Parts> ours;
    for (const ParseCase &c : cases) {
        // Must stand before the parse, because LANG_USER_DEFAULT is resolved against the default
        // locale in force at that moment.
        DefaultLocale locale(c.locale);
        COleDateTime value;
        EXPECT_TRUE(value.ParseDateTime(c.text, 0, LANG_USER_DEFAULT))
            << c.locale << " " << ToUtf8(c.text);
        EXPECT_EQ(value.GetStatus(), COleDateTime::valid) << ToUtf8(c.text);
        ours.push_back(PartsOf(value));
        lines.emplace_back(c.pythonFormat, ToUtf8(c.text));
    }
    std::vector<Parts> python = PythonParts(lines);
    // Stops here if Python returned fewer results, since the loop below indexes both vectors by
    // the same i.
    ASSERT_EQ(python.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i)
        ExpectSameParts(ours[i], python[i], std::string(cases[i].locale) + " " + lines[i].second);
}

// The limits are probed from outside: year 10000 is past the last year and 0099 is below the
// first, 100. Separators belong to a locale too: 05.03.2024 is refused under en_US and 3/5/2024
// under de_DE, though each is read under the other.
TEST(OleDateTimeParse, RefusesWhatIsNoDateOrTime) {
    const std::pair<const char *, const wchar_t *> cases[] = {
        {"en_US", L""},
        {"en_US", L"   "},
        {"en_US", L"hello"},
        {"en_US", L"2/30/2024"},
        {"en_US", L"13/1/2024"},
        {"en_US", L"3/5/2024 25:00"},
        {"en_US", L"3/5/2024 7:61 AM"},
        {"en_US", L"3/5/2024 7:08:09 AM and more"},
        {"en_US", L"2024-13-01"},
        {"en_US", L"2024-02-30 10:00:00"},
        {"en_US", L"12/31/10000"},
        {"en_US", L"1/1/0099"},
        {"en_US", L"05.03.2024"},
        {"de_DE", L"31.02.2024"},
        {"de_DE", L"3/5/2024"},
    };
    for (const auto &[name, text] : cases) {
        DefaultLocale locale(name);
        // Starts from a valid date, so the invalid status seen below can only come from the failed
        // parse, which must not leave the old value standing.
        COleDateTime value(2024, 1, 1, 0, 0, 0);
        EXPECT_FALSE(value.ParseDateTime(text)) << name << " \"" << ToUtf8(text) << "\"";
        EXPECT_EQ(value.GetStatus(), COleDateTime::invalid) << ToUtf8(text);
        // An invalid value answers -1 for its year and formats as an empty string, so callers can
        // tell it from a real date.
        EXPECT_EQ(value.GetYear(), -1) << ToUtf8(text);
        EXPECT_EQ(value.Format(), CString()) << ToUtf8(text);
    }
}

TEST(OleDateTimeParse, TwoDigitYearsAndFlags) {
    DefaultLocale locale("en_US");
    COleDateTime value;
    // 00-29 are this century, 30-99 the last one.
    ASSERT_TRUE(value.ParseDateTime(L"1/2/29"));
    EXPECT_EQ(value.GetYear(), 2029);
    ASSERT_TRUE(value.ParseDateTime(L"1/2/30"));
    EXPECT_EQ(value.GetYear(), 1930);

    // The flag keeps one half of the text. Date only leaves the time at midnight; time only leaves
    // the date on day zero, 30 December 1899, so 19:08:09 becomes the bare fraction 68889 / 86400,
    // about 0.797.
    ASSERT_TRUE(value.ParseDateTime(L"3/5/2024 7:08:09 PM", VAR_DATEVALUEONLY));
    EXPECT_EQ(value, COleDateTime(2024, 3, 5, 0, 0, 0));
    ASSERT_TRUE(value.ParseDateTime(L"3/5/2024 7:08:09 PM", VAR_TIMEVALUEONLY));
    EXPECT_EQ(value, COleDateTime(1899, 12, 30, 19, 8, 9));

    // A locale named by its id, whatever the default is.
    ASSERT_TRUE(value.ParseDateTime(L"05.03.2024 19:08:09", 0, 0x0407));
    // The default is still en_US, under which a dotted date is refused, so success here shows that
    // the id passed in decides both reading and writing.
    EXPECT_EQ(value, COleDateTime(2024, 3, 5, 19, 8, 9));
    EXPECT_EQ(value.Format(0, 0x0407), L"05.03.2024 19:08:09");
}

// Format leaves out a midnight time and leaves out the date on 30 December 1899, which is why the
// Python formats below differ in what they contain. The text is checked by Python, by parsing it
// again, and at the end against literal strings.
TEST(OleDateTimeFormat, WritesTheDesktopFormThatPythonReadsBack) {
    // A null pythonFormat marks parts that make no valid value, so there is no text for Python to
    // read.
    struct FormatCase {
        const char *locale;
        int year, month, day, hour, minute, second;
        const char *pythonFormat;
    };
    const FormatCase cases[] = {
        {"en_US", 2024, 3, 5, 7, 8, 9, "%m/%d/%Y %I:%M:%S %p"},
        {"en_US", 1999, 12, 31, 23, 59, 59, "%m/%d/%Y %I:%M:%S %p"},
        {"en_US", 1850, 6, 15, 12, 0, 1, "%m/%d/%Y %I:%M:%S %p"},
        {"en_US", 2024, 2, 29, 0, 0, 0, "%m/%d/%Y"},
        {"en_US", 1899, 12, 30, 0, 30, 0, "%I:%M:%S %p"},
        {"en_US", 5, 1, 1, 0, 0, 0, nullptr},
        {"de_DE", 2024, 3, 5, 7, 8, 9, "%d.%m.%Y %H:%M:%S"},
        {"de_DE", 205, 11, 2, 0, 0, 0, "%d.%m.%Y"},
        {"de_DE", 1899, 12, 30, 18, 0, 0, "%H:%M:%S"},
    };
    std::vector<std::pair<std::string, std::string>> lines;
    std::vector<Parts> ours;
    for (const FormatCase &c : cases) {
        DefaultLocale locale(c.locale);
        COleDateTime value(c.year, c.month, c.day, c.hour, c.minute, c.second);
        // Year 5 lies below the first allowed year, 100. Skipping it here means that later entries
        // of lines and ours no longer share an index with cases, so the messages below take their
        // text from lines.
        if (c.pythonFormat == nullptr) {
            EXPECT_EQ(value.GetStatus(), COleDateTime::invalid) << "year " << c.year;
            EXPECT_EQ(value.Format(), CString());
            continue;
        }
        ASSERT_EQ(value.GetStatus(), COleDateTime::valid) << c.year;
        CString text = value.Format();
        // strptime's %Y wants four digits, so year 205 has to be written as 0205 for Python to
        // accept it.
        lines.emplace_back(c.pythonFormat, ToUtf8(text.GetString()));
        ours.push_back(PartsOf(value));

        // What the desktop shows, a person can type back.
        COleDateTime again;
        EXPECT_TRUE(again.ParseDateTime(text)) << ToUtf8(text.GetString());
        EXPECT_EQ(again, value) << ToUtf8(text.GetString());
    }
    std::vector<Parts> python = PythonParts(lines);
    ASSERT_EQ(python.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i)
        ExpectSameParts(ours[i], python[i], lines[i].second);

    DefaultLocale english("en_US");
    // strptime takes 3 and 03 alike, so only these literals pin down that month, day and hour are
    // written without a leading zero.
    EXPECT_EQ(COleDateTime(2024, 3, 5, 19, 8, 9).Format(), L"3/5/2024 7:08:09 PM");
    EXPECT_EQ(COleDateTime(2024, 3, 5, 19, 8, 9).Format(VAR_DATEVALUEONLY), L"3/5/2024");
    EXPECT_EQ(COleDateTime(2024, 3, 5, 19, 8, 9).Format(VAR_TIMEVALUEONLY), L"7:08:09 PM");
    // With both halves zero, the rules for leaving a half out would remove everything; the time is
    // written, and the date appears only when the flag asks for it.
    EXPECT_EQ(COleDateTime(1899, 12, 30, 0, 0, 0).Format(), L"12:00:00 AM");
    EXPECT_EQ(COleDateTime(1899, 12, 30, 0, 0, 0).Format(VAR_DATEVALUEONLY), L"12/30/1899");
}

// Takes moments on both sides of day zero and at both ends of the range, and rebuilds each from
// its own DATE to show that no second is lost on the way. The last member of each Parts row is a
// placeholder that is not read.
TEST(OleDateTimeValue, PartsAndDateAgreeWithPython) {
    // From parts, and from the DATE an automation caller passes.
    const Parts fromParts[] = {
        {2024, 3, 5, 7, 8, 9, 0},     {1899, 12, 30, 0, 0, 0, 0}, {1899, 12, 29, 6, 0, 0, 0},
        {1800, 2, 28, 23, 59, 59, 0}, {100, 1, 1, 0, 0, 0, 0},    {9999, 12, 31, 23, 59, 59, 0},
        {2000, 2, 29, 12, 0, 0, 0},
    };
    std::vector<std::pair<std::string, std::string>> lines;
    std::vector<Parts> ours;
    char text[64];
    for (const Parts &p : fromParts) {
        COleDateTime value(p.year, p.month, p.day, p.hour, p.minute, p.second);
        ASSERT_EQ(value.GetStatus(), COleDateTime::valid) << p.year;
        ours.push_back(PartsOf(value));
        // The same moment rebuilt from its DATE.
        COleDateTime fromDate(value.m_dt);
        EXPECT_EQ(fromDate.GetStatus(), COleDateTime::valid);
        EXPECT_EQ(fromDate, value) << p.year;
        // Pads the year to four digits because strptime needs them: year 100 goes out as
        // 0100-01-01 00:00:00.
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day,
                      p.hour, p.minute, p.second);
        lines.emplace_back("%Y-%m-%d %H:%M:%S", text);
    }
    std::vector<Parts> python = PythonParts(lines);
    ASSERT_EQ(python.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i)
        ExpectSameParts(ours[i], python[i], lines[i].second);

    // The whole part counts days from 30 December 1899 and .5 is noon. Weekdays count from Sunday
    // as 1, and the day of the year is 31 + 29 + 5 = 65 in a leap year.
    COleDateTime automation(45356.5);
    EXPECT_EQ(automation, COleDateTime(2024, 3, 5, 12, 0, 0));
    EXPECT_EQ(automation.GetDayOfWeek(), 3); // a Tuesday
    EXPECT_EQ(automation.GetDayOfYear(), 65);
    // For a negative DATE the fraction still runs forward from midnight: -1 is 29 December and .25
    // adds six hours.
    EXPECT_EQ(COleDateTime(-1.25), COleDateTime(1899, 12, 29, 6, 0, 0));

    // The first two lie one day outside the range: 1 January 100 is -657434 and 31 December 9999
    // is 2958465. NaN compares false with any bound, so a test for being out of range would let it
    // through.
    for (double bad : {-657435.0, 2958466.0, double(NAN), double(INFINITY)})
        EXPECT_EQ(COleDateTime(bad).GetStatus(), COleDateTime::invalid) << bad;
    // Each row breaks a single rule, such as 29 February in a year that is not a leap year.
    // Overflowing parts are refused, not carried into the next unit.
    const int badParts[][6] = {{2023, 2, 29, 0, 0, 0}, {2024, 0, 1, 0, 0, 0},
                               {2024, 13, 1, 0, 0, 0}, {2024, 1, 32, 0, 0, 0},
                               {2024, 1, 1, 24, 0, 0}, {2024, 1, 1, 0, 60, 0},
                               {2024, 1, 1, 0, 0, -1}, {10000, 1, 1, 0, 0, 0}};
    for (const auto &b : badParts) {
        COleDateTime value;
        EXPECT_EQ(value.SetDateTime(b[0], b[1], b[2], b[3], b[4], b[5]), 1) << b[0] << b[1] << b[2];
        EXPECT_EQ(value.GetStatus(), COleDateTime::invalid);
    }
}

TEST(OleDateTimeValue, OrdersByMomentAcrossTheEpoch) {
    // Before 30 December 1899 the DATE is negative with a positive time fraction, so the numbers
    // do not grow with time: 06:00 on the 29th is -1.25, 18:00 is -1.75.
    const COleDateTime ordered[] = {
        COleDateTime(1899, 12, 28, 23, 0, 0), COleDateTime(1899, 12, 29, 6, 0, 0),
        COleDateTime(1899, 12, 29, 18, 0, 0), COleDateTime(1899, 12, 30, 0, 0, 0),
        COleDateTime(1899, 12, 30, 12, 0, 0), COleDateTime(2024, 3, 5, 0, 0, 0),
    };
    // Compares neighbours only. A plain comparison of m_dt would fail at i = 1, where -1.25 is the
    // earlier moment but the larger number.
    for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
        EXPECT_TRUE(ordered[i] < ordered[i + 1]) << i;
        EXPECT_TRUE(ordered[i + 1] > ordered[i]) << i;
        EXPECT_FALSE(ordered[i] > ordered[i + 1]) << i;
        EXPECT_TRUE(ordered[i] <= ordered[i + 1]) << i;
        EXPECT_TRUE(ordered[i] != ordered[i + 1]) << i;
    }
    // An invalid value is unordered: less, greater and equal are all false. Code must check the
    // status and not infer one relation from the absence of another.
    COleDateTime invalid;
    invalid.SetStatus(COleDateTime::invalid);
    EXPECT_FALSE(invalid < ordered[0]);
    EXPECT_FALSE(invalid > ordered[0]);
    EXPECT_FALSE(invalid == ordered[0]);
}

} // namespace
