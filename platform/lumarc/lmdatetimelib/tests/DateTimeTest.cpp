// AdDateTime: the accepted text forms, impossible dates refused, and strftime formatting.
#include "AdDateTime.h"

#include <lumarc/PrintableText.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// One table of texts drives a parameterized test that parses each text and either compares the
// date formatted back or expects a refusal. The remaining tests cover what single rows cannot: one
// object reused across failed and successful parses, names and fields derived from a date, and
// output much longer than its pattern. Each test builds its own AdDateTime, so they share no state
// and can run in any order.
struct ParseCase {
    const wchar_t *text;
    const wchar_t *formatted; // "%Y-%m-%d %H:%M:%S", or null when the text must be refused
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseCase; otherwise failure output would show the struct's raw bytes instead of its text.
void PrintTo(const ParseCase &c, std::ostream *os) { *os << lumarc::testing::Printable(c.text); }

class ParseDateTime : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseDateTime, AcceptsTheKnownFormsOfRealDates) {
    const ParseCase &c = GetParam();
    AdDateTime when;
    const BOOL parsed = when.ParseDateTime(c.text, 0);
    if (!c.formatted) {
        EXPECT_FALSE(parsed) << "\"" << c.text << "\"";
        EXPECT_FALSE(when.IsValid());
        // A refused text must also leave nothing to format: an empty result, not a default or
        // partial date.
        EXPECT_TRUE(when.Format(L"%Y").IsEmpty());
        return;
    }
    ASSERT_TRUE(parsed) << "\"" << c.text << "\"";
    // Wrapping both sides in std::wstring compares the characters; two bare wide pointers would be
    // compared by address.
    EXPECT_EQ(std::wstring(c.formatted), std::wstring(when.Format(L"%Y-%m-%d %H:%M:%S")));
}

// Slash dates are month first, and the rows sit on the boundaries: 2000 is a leap year because 400
// divides it, while 1900 is not. With a 12-hour clock 12:00 AM becomes hour 0 and 12:30 PM stays
// 12, so hours 0 and 13 are refused there.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseDateTime,
    ::testing::Values(
        ParseCase{L"2024-02-29 13:05:09", L"2024-02-29 13:05:09"},
        ParseCase{L"2024-02-29T13:05", L"2024-02-29 13:05:00"},
        ParseCase{L"2023-12-31", L"2023-12-31 00:00:00"},
        ParseCase{L"  2023-01-02 3:04  ", L"2023-01-02 03:04:00"},
        ParseCase{L"2/29/2000", L"2000-02-29 00:00:00"},
        ParseCase{L"12/31/1999 23:59:59", L"1999-12-31 23:59:59"},
        ParseCase{L"7/4/2021 12:00 AM", L"2021-07-04 00:00:00"},
        ParseCase{L"7/4/2021 12:30 PM", L"2021-07-04 12:30:00"},
        ParseCase{L"7/4/2021 1:02:03 pm", L"2021-07-04 13:02:03"},
        ParseCase{L"07/04/2021 11:59 am", L"2021-07-04 11:59:00"},
        // Impossible or unknown forms.
        ParseCase{L"2023-02-29", nullptr}, ParseCase{L"1900-02-29", nullptr},
        ParseCase{L"2023-13-01", nullptr}, ParseCase{L"2023-04-31", nullptr},
        ParseCase{L"2023-00-10", nullptr}, ParseCase{L"2023-01-00", nullptr},
        ParseCase{L"2023-01-01 24:00", nullptr}, ParseCase{L"2023-01-01 10:60", nullptr},
        ParseCase{L"2023-01-01 10:59:60", nullptr}, ParseCase{L"2/30/2024", nullptr},
        ParseCase{L"1/1/2024 13:00 PM", nullptr}, ParseCase{L"1/1/2024 0:15 AM", nullptr},
        ParseCase{L"2023-1-5", nullptr}, ParseCase{L"2023-01-01 10", nullptr},
        ParseCase{L"2023-01-01 10:00 +02:00", nullptr}, ParseCase{L"2023-01-01Z", nullptr},
        ParseCase{L"1/1/24", nullptr}, ParseCase{L"yesterday", nullptr}, ParseCase{L"", nullptr},
        ParseCase{L"0000-01-01", nullptr}, ParseCase{L"20230101", nullptr}));

TEST(DateTime, NullAndFailedParsesLeaveNoDate) {
    AdDateTime when;
    EXPECT_FALSE(when.IsValid());
    EXPECT_FALSE(when.ParseDateTime(nullptr));
    ASSERT_TRUE(when.ParseDateTime(L"2020-05-06"));
    // The valid parse just before matters: without a date already held, the last check could not
    // tell clearing from never setting.
    EXPECT_FALSE(when.ParseDateTime(L"2020-05-32"));
    EXPECT_FALSE(when.IsValid()) << "a failed parse forgets the earlier date";
}

TEST(DateTime, FormatKnowsWeekdaysAndMonths) {
    AdDateTime when;
    ASSERT_TRUE(when.ParseDateTime(L"2024-02-29 07:08:09"));
    // Day 060 is 31 days of January plus 29, padded to three digits.
    EXPECT_EQ(CString(L"Thursday 29 February 2024, day 060"), when.Format(L"%A %d %B %Y, day %j"));
    EXPECT_EQ(CString(L"07:08 AM|%"), when.Format(L"%I:%M %p|%%"));
    // An empty pattern gives empty text even though the date is valid.
    EXPECT_TRUE(when.Format(L"").IsEmpty());
    EXPECT_EQ(2024, when.GetYear());
    EXPECT_EQ(2, when.GetMonth());
    EXPECT_EQ(29, when.GetDay());
    EXPECT_EQ(7, when.GetHour());
    EXPECT_EQ(8, when.GetMinute());
    EXPECT_EQ(9, when.GetSecond());
}

TEST(DateTime, FormatGrowsForLongResults) {
    AdDateTime when;
    ASSERT_TRUE(when.ParseDateTime(L"1/2/2003"));
    std::wstring pattern;
    std::wstring expected;
    // Each "%c" grows twelvefold, beyond any first guess from the pattern's length.
    for (int i = 0; i < 200; ++i) {
        // Two pattern characters yield 24, so 200 rounds turn 400 characters into 4800.
        pattern += L"%c";
        expected += L"Thu Jan  2 00:00:00 2003";
    }
    EXPECT_EQ(expected, std::wstring(when.Format(pattern.c_str())));
}

} // namespace
