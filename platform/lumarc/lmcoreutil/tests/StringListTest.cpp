// Splitting, joining and sorting text lists as the callers depend on them: empty fields and
// lines survive, the list is replaced, and the three sort switches.
#include "AdStringList.h"

#include <lumarc/PrintableText.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lumarc::testing::Printable;

// Copies the list into a standard vector, which GoogleTest can compare and print element by
// element.
std::vector<std::wstring> ToVector(const CStringArray &list) {
    std::vector<std::wstring> result;
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
        result.emplace_back(list[i]);
    return result;
}

// Hands back the list it was given, so that a call can be nested, as the sort test does when it
// fills and sorts in one expression.
CStringArray &Fill(CStringArray &list, const std::vector<std::wstring> &texts) {
    list.RemoveAll();
    for (const auto &text : texts)
        list.Add(text.c_str());
    return list;
}

struct SplitCase {
    const wchar_t *text;
    const wchar_t *separator;
    std::vector<std::wstring> parts;
};

void PrintTo(const SplitCase &c, std::ostream *os) {
    *os << Printable(c.text) << " at " << Printable(c.separator);
}

class SplitString : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitString, KeepsEveryFieldAndReplacesTheList) {
    const SplitCase &c = GetParam();
    CStringArray parts;
    // The entry must be gone afterwards; a splitter that only appended would fail every case,
    // including the one for empty text.
    parts.Add(L"left over from an earlier call");
    AdSplitString(c.text, c.separator, parts);
    EXPECT_EQ(c.parts, ToVector(parts)) << "text \"" << c.text << "\"";
}

// A text with n separators gives n + 1 fields: "date, tab, tab, user, tab" has three tabs and so
// four fields, two of them empty. Empty text is the exception and gives no field at all. A
// separator of several characters is matched as a whole, and an empty one leaves the text in one
// piece.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitString,
    ::testing::Values(SplitCase{L"", L"\n", {}}, SplitCase{L"a", L"\n", {L"a"}},
                      SplitCase{L"a\nb\nc", L"\n", {L"a", L"b", L"c"}},
                      SplitCase{L"date\t\tuser\t", L"\t", {L"date", L"", L"user", L""}},
                      SplitCase{L"\t", L"\t", {L"", L""}},
                      SplitCase{L"a  b", L" ", {L"a", L"", L"b"}},
                      SplitCase{L"255-0-12-9", L"-", {L"255", L"0", L"12", L"9"}},
                      SplitCase{L"ab::cd::", L"::", {L"ab", L"cd", L""}},
                      SplitCase{L"no separator", L",", {L"no separator"}},
                      SplitCase{L"whole", L"", {L"whole"}}));

struct LinesCase {
    const wchar_t *text;
    std::vector<std::wstring> lines;
};

void PrintTo(const LinesCase &c, std::ostream *os) { *os << Printable(c.text); }

class SplitTextIntoLines : public ::testing::TestWithParam<LinesCase> {};

// A line end closes a line here instead of separating two fields, so "l1\nl2\n" gives two lines
// where AdSplitString would give a third, empty one.
TEST_P(SplitTextIntoLines, SplitsLikePythonSplitlines) {
    const LinesCase &c = GetParam();
    CStringArray lines;
    lines.Add(L"stale");
    AdSplitTextIntoLines(c.text, lines);
    EXPECT_EQ(c.lines, ToVector(lines));
}

// A carriage return followed by a line feed is one line end, but the reverse order is two: "a\n\r"
// gives "a" and an empty line. The cases cover these line ends only, not the further separators
// that Python's splitlines knows.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTextIntoLines,
    ::testing::Values(LinesCase{L"", {}}, LinesCase{L"one", {L"one"}},
                      LinesCase{L"l1\nl2\n", {L"l1", L"l2"}},
                      LinesCase{L"a\r\nb\rc\nd", {L"a", L"b", L"c", L"d"}},
                      LinesCase{L"a\n\nb", {L"a", L"", L"b"}}, LinesCase{L"\n", {L""}},
                      LinesCase{L"\n\n", {L"", L""}}, LinesCase{L"a\r\n\r\n", {L"a", L""}},
                      LinesCase{L"a\n\r", {L"a", L""}},
                      LinesCase{L"desc1\n\ndesc3\n", {L"desc1", L"", L"desc3"}}));

// Leaving out the separator and passing null both mean a line feed. The output is replaced on each
// call, and an empty list has to clear the "a..c" left by the join before it.
TEST(CStringArrayToCString, JoinsWithTheSeparatorAndLineFeedByDefault) {
    CStringArray list;
    Fill(list, {L"a", L"", L"c"});
    CString out(L"stale");
    AdCStringArrayToCString(list, out);
    EXPECT_EQ(CString(L"a\n\nc"), out);
    AdCStringArrayToCString(list, out, nullptr);
    EXPECT_EQ(CString(L"a\n\nc"), out);
    AdCStringArrayToCString(list, out, L".");
    EXPECT_EQ(CString(L"a..c"), out);
    list.RemoveAll();
    AdCStringArrayToCString(list, out, L".");
    EXPECT_TRUE(out.IsEmpty());
}

// Starting from a text, the two calls cancel out: a lone line feed becomes two empty fields, which
// join to one line feed again. Starting from a list this need not hold, since empty text splits
// into no fields and a list of one empty field cannot come back.
TEST(CStringArrayToCString, SplitAndJoinAreInverse) {
    const wchar_t *const texts[] = {L"a\n\nb", L"\n", L"x", L"trailing\n"};
    for (const wchar_t *text : texts) {
        CStringArray parts;
        AdSplitString(text, L"\n", parts);
        CString joined;
        AdCStringArrayToCString(parts, joined);
        EXPECT_EQ(CString(text), joined);
    }
}

// The switches are plain ints in the order AdSortStrings takes them. Some cases use the AD_SORT
// constants and others 0 and 1, so the numeric values of the constants are pinned as well.
struct SortCase {
    const char *name;
    int caseSensitive, ascending, dropDuplicates;
    std::vector<std::wstring> input;
    std::vector<std::wstring> sorted;
};

void PrintTo(const SortCase &c, std::ostream *os) { *os << c.name; }

class SortStrings : public ::testing::TestWithParam<SortCase> {};

TEST_P(SortStrings, HonoursTheThreeSwitches) {
    const SortCase &c = GetParam();
    CStringArray list;
    // Fill returns the same list, which is sorted in place and then compared.
    AdSortStrings(Fill(list, c.input), c.caseSensitive, c.ascending, c.dropDuplicates);
    EXPECT_EQ(c.sorted, ToVector(list));
}

// Holds one exact duplicate, "alpha", and two pairs that differ only in case, so each combination
// of the case and duplicate switches gives a different result.
const std::vector<std::wstring> kMixed = {L"beta", L"Alpha", L"alpha", L"Beta", L"gamma", L"alpha"};

// With case, capitals come before small letters, so "Beta" precedes "alpha". Without case, words
// that differ only in case still have a fixed order: "beta" stands before "Beta" in the input but
// after it in the result. Dropping duplicates then keeps the capitalized form of each. Blanks are
// not trimmed and sort before letters, which moves the indented permission lines to the front.
INSTANTIATE_TEST_SUITE_P(
    Cases, SortStrings,
    ::testing::Values(
        SortCase{"CaseSensitiveAscending",
                 AD_SORT_CASE_SENSITIVE,
                 AD_SORT_ASCENDING,
                 AD_SORT_KEEP_DUPLICATES,
                 kMixed,
                 {L"Alpha", L"Beta", L"alpha", L"alpha", L"beta", L"gamma"}},
        SortCase{"CaseSensitiveDropDuplicates",
                 1,
                 1,
                 1,
                 kMixed,
                 {L"Alpha", L"Beta", L"alpha", L"beta", L"gamma"}},
        SortCase{"IgnoringCaseAscending",
                 AD_SORT_CASE_INSENSITIVE,
                 AD_SORT_ASCENDING,
                 AD_SORT_KEEP_DUPLICATES,
                 kMixed,
                 {L"Alpha", L"alpha", L"alpha", L"Beta", L"beta", L"gamma"}},
        SortCase{"IgnoringCaseDropDuplicates", 0, 1, 1, kMixed, {L"Alpha", L"Beta", L"gamma"}},
        SortCase{"Descending",
                 AD_SORT_CASE_SENSITIVE,
                 AD_SORT_DESCENDING,
                 AD_SORT_KEEP_DUPLICATES,
                 {L"b", L"c", L"a"},
                 {L"c", L"b", L"a"}},
        SortCase{"DescendingIgnoringCase", 0, 0, 0, {L"b", L"C", L"a"}, {L"C", L"b", L"a"}},
        SortCase{"PermissionLines",
                 0,
                 1,
                 1,
                 {L"   write", L"read", L"   admin"},
                 {L"   admin", L"   write", L"read"}},
        SortCase{"Empty", 1, 1, 1, {}, {}}));

// Whole entries are compared, so "i" does not match "id", and empty text is not found in a list
// without an empty entry. The sharp s is the same character on both sides; only the letters around
// it change case.
TEST(IsStringInArrayNoCase, FindsTextIgnoringCase) {
    CStringArray list;
    Fill(list, {L"VLMR_Mastership", L"Straße", L"id"});
    EXPECT_TRUE(AdIsStringInArrayNoCase(L"vlmr_mastership", list));
    EXPECT_TRUE(AdIsStringInArrayNoCase(L"ID", list));
    EXPECT_TRUE(AdIsStringInArrayNoCase(L"STRAßE", list));
    EXPECT_FALSE(AdIsStringInArrayNoCase(L"i", list));
    EXPECT_FALSE(AdIsStringInArrayNoCase(L"", list));
}

} // namespace
