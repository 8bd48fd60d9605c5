// Regional dates: what CDate reads, what CStr writes, in the default (month first) settings and
// with another order.
#include "mail/basic_dates.h"

#include "mail/basic_error.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace lumarc::mail;

// Pins down how regional date text is read and written. Parsed values are shown as plain unpadded
// numbers, with "none" for refused text, so that one table can hold good and bad input. The order
// of day, month and year comes from the LUMARC_DATE_ORDER environment variable, which the fixture
// clears around each test. Reading, writing and the round trip between them are checked in turn,
// then the error that CDate raises.
std::string Show(const std::optional<DATE> &value) {
    if (!value)
        return "none";
    DateParts p = SplitDate(*value);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d-%d-%d %d:%d:%d", p.year, p.month, p.day, p.hour,
                  p.minute, p.second);
    return buffer;
}

class RegionalDates : public testing::Test {
protected:
    // Cleared before the test because the surrounding environment may set it, and again afterwards
    // so that an order chosen by one test does not reach the next.
    void SetUp() override { unsetenv("LUMARC_DATE_ORDER"); }
    void TearDown() override { unsetenv("LUMARC_DATE_ORDER"); }
};

// Month comes first by default. Two-digit years land in either century (24 is 2024, 99 is 1999),
// and a time alone falls on 1899-12-30, day zero of the DATE type. "13/1/2024" must be refused,
// not read as 13 January.
TEST_F(RegionalDates, ReadsTheFormsAPersonWrites) {
    struct Case {
        const wchar_t *text;
        const char *expected;
    } cases[] = {
        {L"2024-03-05 07:08:09", "2024-3-5 7:8:9"},
        {L"2024-03-05T07:08:09", "2024-3-5 7:8:9"},
        {L"2024-03-05", "2024-3-5 0:0:0"},
        {L"3/5/2024", "2024-3-5 0:0:0"},
        {L"3/5/2024 7:08 PM", "2024-3-5 19:8:0"},
        {L"3-5-24", "2024-3-5 0:0:0"},
        {L"3.5.99", "1999-3-5 0:0:0"},
        {L"12/31/1999 11:59:59 pm", "1999-12-31 23:59:59"},
        {L"14:30", "1899-12-30 14:30:0"},
        {L"2 PM", "1899-12-30 14:0:0"},
        {L"12:00 AM", "1899-12-30 0:0:0"},
        {L"March 5, 2024", "2024-3-5 0:0:0"},
        {L"5 Mar 2024 07:08", "2024-3-5 7:8:0"},
        {L"5-mar-2024", "2024-3-5 0:0:0"},
        {L"  2/29/2024  ", "2024-2-29 0:0:0"},
        {L"7:08:09 3/5/2024", "2024-3-5 7:8:9"},
        {L"", "none"},
        {L"tomorrow", "none"},
        {L"2/30/2024", "none"},
        {L"13/1/2024", "none"},
        {L"25:00", "none"},
        {L"13:00 PM", "none"},
        {L"3/5/2024 extra", "none"},
        {L"1/2/3/4", "none"},
        {L"12", "none"},
    };
    // The wide text is converted for the failure message, because the message stream takes narrow
    // characters.
    for (const auto &c : cases)
        EXPECT_EQ(Show(ParseRegionalDate(c.text)), c.expected)
            << testing::PrintToString(std::wstring(c.text));
}

TEST_F(RegionalDates, FollowsTheRegionalOrder) {
    // The same "3/5/2024" now means 3 May. The form that starts with a four-digit year keeps its
    // meaning under any order tried here.
    setenv("LUMARC_DATE_ORDER", "DMY", 1);
    EXPECT_EQ(Show(ParseRegionalDate(L"3/5/2024")), "2024-5-3 0:0:0");
    EXPECT_EQ(Show(ParseRegionalDate(L"2024-03-05")), "2024-3-5 0:0:0");
    EXPECT_EQ(FormatRegionalDate(*MakeDate({2024, 5, 3, 0, 0, 0})), L"3/5/2024");
    // The order changes within one process and must take effect at once, so a value remembered
    // from the first call would fail here.
    setenv("LUMARC_DATE_ORDER", "YMD", 1);
    EXPECT_EQ(Show(ParseRegionalDate(L"24/3/5")), "2024-3-5 0:0:0");
}

TEST_F(RegionalDates, WritesAsCStrDoes) {
    EXPECT_EQ(FormatRegionalDate(*MakeDate({2024, 3, 5, 7, 8, 9})), L"3/5/2024 7:08:09 AM");
    EXPECT_EQ(FormatRegionalDate(*MakeDate({2024, 3, 5, 0, 0, 0})), L"3/5/2024");
    // On day zero only the time is written, just as midnight on another day writes only the date.
    EXPECT_EQ(FormatRegionalDate(*MakeDate({1899, 12, 30, 14, 30, 0})), L"2:30:00 PM");
    // Day zero at midnight could drop both parts and leave nothing; the time is written.
    EXPECT_EQ(FormatRegionalDate(0.0), L"12:00:00 AM");
    // What is written reads back to the same moment, also before the epoch.
    for (DateParts parts : {DateParts{1850, 6, 1, 18, 0, 0}, DateParts{2038, 1, 19, 3, 14, 7},
                            DateParts{1900, 2, 28, 23, 59, 59}}) {
        // The 1850 date is a negative DATE, where the fraction still counts forward from midnight:
        // -1.75 is 18:00 on 1899-12-29. Comparing through Show works in whole seconds, so tiny
        // floating-point differences do not matter.
        DATE value = *MakeDate(parts);
        EXPECT_EQ(Show(ParseRegionalDate(FormatRegionalDate(value))), Show(value));
    }
    // 2023 is not a leap year, so there is no 29 February and no value.
    EXPECT_FALSE(MakeDate({2023, 2, 29, 0, 0, 0}).has_value());
}

TEST_F(RegionalDates, CDateRaisesTypeMismatch) {
    try {
        CDate(L"not a date");
        // Reached only if CDate returns; without it a missing exception would pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const BasicError &error) {
        EXPECT_EQ(error.Number(), kErrTypeMismatch);
    }
    // 1 January 1970 is 25569 days after 1899-12-30.
    EXPECT_DOUBLE_EQ(CDate(L"1/1/1970"), 25569.0);
}

} // namespace
