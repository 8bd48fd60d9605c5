// Numbers as text: the 32-bit clamping of AdStrToLong, its strict form, and doubles that read
// back equal.
#include "AdNumberText.h"

#include <lumarc/PrintableText.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

struct LongCase {
    const wchar_t *text;
    long value;
    bool whole; // the strict form reports no error
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// LongCase. Without it a failing case would be listed as the raw bytes of the struct.
void PrintTo(const LongCase &c, std::ostream *os) { *os << lumarc::testing::Printable(c.text); }

class StrToLong : public ::testing::TestWithParam<LongCase> {};

TEST_P(StrToLong, ReadsLikeTheCRunTimeAndClampsTo32Bits) {
    const LongCase &c = GetParam();
    EXPECT_EQ(c.value, AdStrToLong(c.text));
    // The error starts non-empty, so a case marked whole passes only when the strict form itself
    // empties the string.
    CString error(L"stale");
    EXPECT_EQ(c.value, AdStrToLong(c.text, error));
    // IsEmpty yields a BOOL, and comparing it with FALSE gives a real bool to set against `whole`.
    // The number is checked first because the strict form still returns what it could read:
    // "12abc" gives 12 together with an error.
    EXPECT_EQ(c.whole, error.IsEmpty() != FALSE) << "error: " << std::wstring(error);
}

// Blanks around the number are accepted, but "1 2" stops at the inner blank and counts as unread
// text. Each limit itself is whole, while one step beyond gives the limit plus an error:
// 2147483648 reads as 2147483647. The zero-padded 42 shows that the value, not the number of
// digits, decides about clamping. The lower limit is written as -2147483647L - 1 because
// 2147483648 does not fit a 32-bit long before the minus is applied.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrToLong,
    ::testing::Values(LongCase{L"42", 42, true}, LongCase{L"  -17  ", -17, true},
                      LongCase{L"+8", 8, true}, LongCase{L"\t12", 12, true},
                      LongCase{L"12abc", 12, false}, LongCase{L"3.9", 3, false},
                      LongCase{L"abc", 0, false}, LongCase{L"", 0, false}, LongCase{L"-", 0, false},
                      LongCase{L"1 2", 1, false}, LongCase{L"2147483647", 2147483647L, true},
                      LongCase{L"2147483648", 2147483647L, false},
                      LongCase{L"-2147483648", -2147483647L - 1, true},
                      LongCase{L"-2147483649", -2147483647L - 1, false},
                      LongCase{L"99999999999999999999999", 2147483647L, false},
                      LongCase{L"-99999999999999999999999", -2147483647L - 1, false},
                      LongCase{L"00000000000000000000042", 42, true}));

// Plain tests may share the name StrToLong with the parameterized fixture, since the instantiated
// suite is registered as Cases/StrToLong.
TEST(StrToLong, NullIsZeroWithAnError) {
    EXPECT_EQ(0, AdStrToLong(nullptr));
    CString error;
    EXPECT_EQ(0, AdStrToLong(nullptr, error));
    EXPECT_FALSE(error.IsEmpty());
}

TEST(StrToLong, ErrorNamesTheText) {
    CString error;
    AdStrToLong(L"12x", error);
    // Find returns -1 for text that is absent, so a match at position 0 passes too. The quotes are
    // part of the search: the message has to show the refused input between quotation marks.
    EXPECT_NE(-1, error.Find(L"\"12x\"")) << std::wstring(error);
}

// The last two values do not fit a signed 32-bit integer, so they fail if the number is narrowed
// on its way to text; 4294967295 would then come out as -1. TRUE is a plain int in the Windows
// headers and is written as 1, not as a word.
TEST(Str, WritesDecimal) {
    EXPECT_EQ(CString(L"0"), AdStr(0));
    EXPECT_EQ(CString(L"-2147483648"), AdStr(-2147483647 - 1));
    EXPECT_EQ(CString(L"1"), AdStr(TRUE));
    EXPECT_EQ(CString(L"123456789012"), AdStr(123456789012L));
    EXPECT_EQ(CString(L"4294967295"), AdStr(4294967295u));
}

// Both double suites use this pair in two directions: `value` is what gets written and also what
// must be read back, `text` is the exact spelling in between.
struct DoubleCase {
    double value;
    const wchar_t *text;
};

void PrintTo(const DoubleCase &c, std::ostream *os) { *os << lumarc::testing::Printable(c.text); }

class StrDbl : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(StrDbl, WritesFifteenSignificantDigitsAndReadsBackEqual) {
    const DoubleCase &c = GetParam();
    const CString text = AdStrDbl(c.value);
    EXPECT_EQ(std::wstring(c.text), std::wstring(text));
    // The comparison is exact, without a tolerance. It holds for values that fifteen significant
    // digits describe fully; 1.0 / 3 would be written as 0.333333333333333 and read back as a
    // slightly different double, so such a value does not belong in the cases.
    EXPECT_EQ(c.value, AdStrToDbl(text));
}

// The spellings agree with printf's %.15g: no trailing zeros, and an exponent of at least two
// digits for very large or small values, as in 1.5e-07.
INSTANTIATE_TEST_SUITE_P(Cases, StrDbl,
                         ::testing::Values(DoubleCase{0.0, L"0"}, DoubleCase{0.1, L"0.1"},
                                           DoubleCase{-2.5, L"-2.5"}, DoubleCase{100, L"100"},
                                           DoubleCase{1e20, L"1e+20"},
                                           DoubleCase{1.5e-7, L"1.5e-07"},
                                           DoubleCase{123456.789, L"123456.789"},
                                           DoubleCase{0.333333333333333, L"0.333333333333333"}));

class StrDecimal : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(StrDecimal, WritesPlainDecimalsThatReadBackEqual) {
    const DoubleCase &c = GetParam();
    const CString text = AdStrDecimal(c.value);
    EXPECT_EQ(std::wstring(c.text), std::wstring(text));
    // No case has the value -1, so a reader that reports success without storing a number is
    // noticed.
    double read = -1;
    ASSERT_TRUE(AdStrToDecimal(text, read));
    EXPECT_EQ(c.value, read);
}

// The values of the suite above that needed an exponent are written out in full here: 1.5e-7
// becomes 0.00000015. This matters for the way back, because AdStrToDecimal refuses exponents such
// as 1e3.
INSTANTIATE_TEST_SUITE_P(Cases, StrDecimal,
                         ::testing::Values(DoubleCase{0.0, L"0"}, DoubleCase{12.5, L"12.5"},
                                           DoubleCase{100, L"100"}, DoubleCase{-2.5, L"-2.5"},
                                           DoubleCase{1.5e-7, L"0.00000015"},
                                           DoubleCase{1e20, L"100000000000000000000"},
                                           DoubleCase{99.99, L"99.99"},
                                           DoubleCase{0.333333333333333, L"0.333333333333333"}));

TEST(StrToDecimal, TakesOnlyAWholePlainDecimal) {
    // Digits may be missing on one side of the point, but not on both: ".5" and "7." are read
    // while "." is refused below. Tabs and line feeds count as surrounding blanks.
    const std::pair<const wchar_t *, double> read[] = {
        {L"12", 12},  {L" 12.5 ", 12.5}, {L"+7", 7},     {L"-0.5", -0.5},
        {L".5", 0.5}, {L"7.", 7},        {L"0100", 100}, {L"\t3.25\n", 3.25}};
    for (const auto &[text, expected] : read) {
        double value = -1;
        EXPECT_TRUE(AdStrToDecimal(text, value)) << lumarc::testing::Printable(text);
        EXPECT_EQ(value, expected) << lumarc::testing::Printable(text);
    }
    // Several of these begin with a number that AdStrToDbl would take, such as "12.5%"; here any
    // remainder refuses the whole text. The last entry is the Arabic-Indic digit one, a digit in
    // Unicode but not accepted as a decimal.
    const wchar_t *refused[] = {L"",    L" ",   L"abc", L"1e3", L"12.5%", L"1.2.3", L"+-1",
                                L"nan", L"inf", L"-",   L".",   L"1 2",   L"\x0661"};
    for (const wchar_t *text : refused) {
        double value = -1;
        EXPECT_FALSE(AdStrToDecimal(text, value)) << lumarc::testing::Printable(text);
        EXPECT_EQ(value, -1) << "left as it was";
    }
    double value = -1;
    EXPECT_FALSE(AdStrToDecimal(nullptr, value));
    // The writer has a word for not-a-number, but "nan" is among the refused texts, so this value
    // does not survive a round trip.
    EXPECT_EQ(AdStrDecimal(std::numeric_limits<double>::quiet_NaN()), CString(L"nan"));
}

// The lenient reader takes one sign, a fraction without leading digit and an exponent, then
// ignores what follows. Its result alone cannot tell a written zero from text without a number;
// AdStrToDecimal reports that difference.
TEST(StrToDbl, ReadsTheLeadingNumberOrZero) {
    EXPECT_EQ(3.25, AdStrToDbl(L"  +3.25kg"));
    EXPECT_EQ(-0.5, AdStrToDbl(L"-.5"));
    EXPECT_EQ(1200.0, AdStrToDbl(L"1.2e3"));
    EXPECT_EQ(0.0, AdStrToDbl(L"abc"));
    EXPECT_EQ(0.0, AdStrToDbl(L""));
    EXPECT_EQ(0.0, AdStrToDbl(nullptr));
    EXPECT_EQ(0.0, AdStrToDbl(L"+-1"));
}

} // namespace
