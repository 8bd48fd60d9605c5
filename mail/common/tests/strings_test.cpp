// The BASIC string functions: 1-based positions, text comparison, argument errors, and the
// LF-separated lists of the mail settings.
#include "mail/basic_strings.h"

#include "mail/basic_error.h"

#include "atlcom.h"

#include "error_number.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace lumarc::mail;
using mailcommon_test::ErrorNumberOf;

// Checks the string functions by example, from searching and cutting to case, splitting and
// arrays. Positions count from 1 throughout and 0 means "not found". Tables hold the cases that
// differ only in their values, and ErrorNumberOf turns a raised error into a number that can be
// compared. The limits get the closest look: one past the end, empty text, and the largest list
// allowed.
TEST(BasicStrings, PositionsAreOneBased) {
    struct Case {
        long start;
        std::wstring text, find;
        Compare compare;
        long expected;
    } cases[] = {
        {1, L"abcabc", L"c", Compare::kBinary, 3},
        {4, L"abcabc", L"c", Compare::kBinary, 6},
        {1, L"abcabc", L"C", Compare::kBinary, 0},
        {1, L"abcabc", L"C", Compare::kText, 3},
        {1, L"Mailbox [DB00000012]", L"db", Compare::kText, 10},
        {3, L"abc", L"", Compare::kBinary, 3},
        {4, L"abc", L"", Compare::kBinary, 4},
        {5, L"abc", L"", Compare::kBinary, 0},
        {9, L"abc", L"a", Compare::kBinary, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InStr(c.start, c.text, c.find, c.compare), c.expected)
            << "InStr(" << c.start << ", " << testing::PrintToString(c.text) << ")";
    // The doubled backslash is one character, so the text has seven, with slashes at 2 and 6.
    // Starting from 5 in the next check leaves the later slash out of reach.
    EXPECT_EQ(InStrRev(L"a/b\\c/d", L"/"), 6);
    EXPECT_EQ(InStrRev(L"a/b\\c/d", L"/", 5), 2);
    EXPECT_EQ(InStrRev(L"abc", L"x"), 0);
}

TEST(BasicStrings, CutsAndTrims) {
    std::wstring text = L"Hello, world";
    EXPECT_EQ(Mid(text, 8), L"world");
    EXPECT_EQ(Mid(text, 8, 3), L"wor");
    // Position 12 is the last character, so a length of 5 is cut down to the one that is left.
    EXPECT_EQ(Mid(text, 12, 5), L"d");
    // One past the end gives empty text and no error, unlike the start of 0 among the bad cases
    // below.
    EXPECT_EQ(Mid(text, 13), L"");
    EXPECT_EQ(Left(text, 5), L"Hello");
    EXPECT_EQ(Left(text, 50), text);
    EXPECT_EQ(Right(text, 5), L"world");
    EXPECT_EQ(Right(text, 0), L"");
    // Only spaces are trimmed; TAB, CR and LF stay.
    EXPECT_EQ(Trim(L"  \tx y\r\n  "), L"\tx y\r\n");
    EXPECT_EQ(LTrim(L"  x "), L"x ");
    EXPECT_EQ(RTrim(L"  x "), L"  x");
    EXPECT_EQ(Trim(L"   "), L"");
    // No 16-bit limit on positions or lengths.
    std::wstring big(70000, L'a');
    big += L"needle";
    // The 70000 letters before it put the needle at 70001, beyond the 65535 that 16 bits can hold.
    EXPECT_EQ(InStr(big, L"needle"), 70001);
    EXPECT_EQ(Mid(big, 70001), L"needle");

    struct Bad {
        const char *what;
        std::function<void()> action;
    } bad[] = {
        {"Mid start 0", [] { Mid(L"abc", 0); }},
        {"Mid negative length", [] { Mid(L"abc", 1, -1); }},
        {"Left negative", [] { Left(L"abc", -1); }},
        {"Right negative", [] { Right(L"abc", -2); }},
        {"InStr start 0", [] { InStr(0, L"abc", L"a"); }},
        {"Replace start 0", [] { Replace(L"abc", L"a", L"b", 0); }},
    };
    // Every action must raise; one that returned normally would give 0 and fail with its label
    // shown.
    for (const auto &b : bad)
        EXPECT_EQ(ErrorNumberOf(b.action), kErrInvalidArgument) << b.what;
}

TEST(BasicStrings, CaseMappingAndComparison) {
    EXPECT_EQ(LCase(L"ÄBC Ω"), L"äbc ω");
    EXPECT_EQ(UCase(L"äbc ω"), L"ÄBC Ω");
    EXPECT_EQ(LCase(L"LMHandler Mail: "), L"lmhandler mail: ");
    // The first difference is "e" (0x65) against "E" (0x45), so by character code the mixed-case
    // word is the greater. Folded, both are equal, as the next check shows.
    EXPECT_EQ(StrComp(L"Defect", L"DEFECT"), 1);
    EXPECT_EQ(StrComp(L"Defect", L"DEFECT", Compare::kText), 0);
    EXPECT_EQ(StrComp(L"a", L"b", Compare::kText), -1);
}

TEST(BasicStrings, ReplaceSplitAndJoin) {
    EXPECT_EQ(Replace(L"a-b-c-d", L"-", L"+"), L"a+b+c+d");
    // A count of 2 exchanges the first two hyphens and leaves the third.
    EXPECT_EQ(Replace(L"a-b-c-d", L"-", L"+", 1, 2), L"a+b+c-d");
    // The characters before `start` are dropped, as the runtime does.
    EXPECT_EQ(Replace(L"a-b-c-d", L"-", L"", 3), L"bcd");
    // The match is found without case, yet the characters around it come from the original text.
    EXPECT_EQ(Replace(L"xAx", L"a", L"y", 1, -1, Compare::kText), L"xyx");
    EXPECT_EQ(Replace(L"abc", L"", L"z"), L"abc");

    using List = std::vector<std::wstring>;
    EXPECT_EQ(Split(L"login;pw;db;set", L";"), (List{L"login", L"pw", L"db", L"set"}));
    // Empty items are kept, also the one behind the final delimiter.
    EXPECT_EQ(Split(L"a;;b;", L";"), (List{L"a", L"", L"b", L""}));
    // The last item takes all that is left, with its delimiters still in it.
    EXPECT_EQ(Split(L"a;b;c", L";", 2), (List{L"a", L"b;c"}));
    EXPECT_EQ(Split(L"", L";"), List{});
    // An empty delimiter cuts nothing and gives the whole text as one item.
    EXPECT_EQ(Split(L"abc", L""), List{L"abc"});
    EXPECT_EQ(Split(L"aXbxc", L"x", -1, Compare::kText), (List{L"a", L"b", L"c"}));
    EXPECT_EQ(Join({L"a", L"b", L"c"}, L","), L"a,b,c");
}

TEST(BasicStrings, SplitLinesKeepsWhatTheListsHold) {
    using List = std::vector<std::wstring>;
    // Empty text gives no list at all, where Split gives an empty one; callers have to test for a
    // value before using it.
    EXPECT_FALSE(SplitLines(L"").has_value());
    EXPECT_EQ(*SplitLines(L"one"), List{L"one"});
    // A CR before the LF stays; empty lines stay; a final LF adds nothing.
    EXPECT_EQ(*SplitLines(L"a\r\nb\n\nc\n"), (List{L"a\r", L"b", L"", L"c"}));
    // A lone LF ends one empty line, so there is one item, not none and not two.
    EXPECT_EQ(*SplitLines(L"\n"), List{L""});
    std::wstring many;
    for (int i = 0; i < 32767; ++i)
        many += L"x\n";
    EXPECT_EQ(SplitLines(many)->size(), 32767u);
    EXPECT_EQ(ErrorNumberOf([&] { SplitLines(many + L"y"); }), kErrOverflow);
}

TEST(BasicStrings, StringArraysKeepTheirBoundsAndTexts) {
    CComVariant array;
    // The type must be set along with the pointer: it tells StringsOfArray how to read the
    // elements, and CComVariant to destroy the array at the end.
    array.vt = VT_ARRAY | VT_BSTR;
    array.parray = MakeStringArray({L"users", L"", L"groups"}, 1);
    LONG lower = 0, upper = 0;
    SafeArrayGetLBound(array.parray, 1, &lower);
    SafeArrayGetUBound(array.parray, 1, &upper);
    EXPECT_EQ(lower, 1);
    // Three items from a lower bound of 1 end at 1 + 3 - 1 = 3.
    EXPECT_EQ(upper, 3);
    // The empty text in the middle must come back as an item, not be skipped.
    EXPECT_EQ(StringsOfArray(array), (std::vector<std::wstring>{L"users", L"", L"groups"}));
    // A value that is not an array gives an empty list, not an error.
    EXPECT_TRUE(StringsOfArray(CComVariant(L"not an array")).empty());
}

} // namespace
