// The small text, file-name and word-list helpers.
#include "AdEnumText.h"
#include "AdFileUtil.h"
#include "AdStringUtil.h"

#include <lumarc/PrintableText.h>
#include <lumarc/text.h>
#include <testing/test_support.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

// Null and empty text are interchangeable in these helpers, also when compared with each other.
// Nothing is trimmed: a single blank is content, and a trailing one makes two texts differ.
TEST(EmptyAndEqual, NullCountsAsEmptyAndBlanksAsText) {
    EXPECT_TRUE(AdIsEmpty(nullptr));
    EXPECT_TRUE(AdIsEmpty(L""));
    EXPECT_FALSE(AdIsEmpty(L" "));
    EXPECT_FALSE(AdIsNonEmpty(nullptr));
    EXPECT_TRUE(AdIsNonEmpty(L"\t"));

    EXPECT_TRUE(AdIsEqual(L"Key", L"Key"));
    EXPECT_FALSE(AdIsEqual(L"Key", L"key"));
    EXPECT_TRUE(AdIsEqual(nullptr, L""));
    EXPECT_FALSE(AdIsEqual(L"a", L"a "));
}

TEST(EmptyAndEqual, NoCaseUsesUnicodeFolding) {
    EXPECT_TRUE(AdIsEqualNoCase(L"KEYLIST", L"keylist"));
    EXPECT_TRUE(AdIsEqualNoCase(L"ÉTAT", L"état"));
    // The Greek word ends in a final sigma, which differs from the small letter that a capital
    // sigma is lowered to. Lowering both texts character by character would leave them unequal;
    // folding maps both forms to the same letter.
    EXPECT_TRUE(AdIsEqualNoCase(L"ΣΊΣΥΦΟΣ", L"σίσυφος"));
    EXPECT_TRUE(AdIsEqualNoCase(nullptr, L""));
    EXPECT_FALSE(AdIsEqualNoCase(L"key", L"keys"));
    // Folding removes case but not accents.
    EXPECT_FALSE(AdIsEqualNoCase(L"e", L"é"));
}

struct ReplaceCase {
    const wchar_t *text;
    const wchar_t *from;
    const wchar_t *to;
    const wchar_t *result;
    int count;
};

void PrintTo(const ReplaceCase &c, std::ostream *os) {
    using lumarc::testing::Printable;
    *os << Printable(c.from) << " in " << Printable(c.text);
}

class ReplaceString : public ::testing::TestWithParam<ReplaceCase> {};

// AdReplaceString changes the text in place and returns the number of replacements, so both are
// checked.
TEST_P(ReplaceString, ReplacesLeftToRightWithoutOverlap) {
    const ReplaceCase &c = GetParam();
    CString text(c.text);
    EXPECT_EQ(c.count, AdReplaceString(text, c.from, c.to));
    EXPECT_EQ(std::wstring(c.result), std::wstring(text));
}

// Replaced text is not searched again: "aaa" with "aa" to "a" gives "aa" after one replacement,
// though the result contains the pattern once more, and "&amp;lt;" is unescaped by one level only.
// An empty or null pattern changes nothing, while a null replacement deletes what was found.
INSTANTIATE_TEST_SUITE_P(Cases, ReplaceString,
                         ::testing::Values(ReplaceCase{L"a&lt;b&lt;", L"&lt;", L"<", L"a<b<", 2},
                                           ReplaceCase{L"aaaa", L"aa", L"b", L"bb", 2},
                                           ReplaceCase{L"aaa", L"aa", L"a", L"aa", 1},
                                           ReplaceCase{L"&amp;lt;", L"&amp;", L"&", L"&lt;", 1},
                                           ReplaceCase{L"abc", L"x", L"y", L"abc", 0},
                                           ReplaceCase{L"abc", L"", L"y", L"abc", 0},
                                           ReplaceCase{L"abc", nullptr, L"y", L"abc", 0},
                                           ReplaceCase{L"a-b", L"-", nullptr, L"ab", 1}));

// An existing CRLF is kept as one line end and not doubled. The final line feed and carriage
// return stand in the reverse order and count as two, so the first text ends in two CRLF pairs.
TEST(StringToCRLFFormat, EveryLineEndBecomesCRLF) {
    EXPECT_EQ(CString(L"a\r\nb\r\nc\r\nd\r\n\r\n"), AdStringToCRLFFormat(L"a\nb\rc\r\nd\n\r"));
    EXPECT_EQ(CString(L"\r\n\r\n"), AdStringToCRLFFormat(L"\n\n"));
    EXPECT_EQ(CString(L"plain"), AdStringToCRLFFormat(L"plain"));
    EXPECT_TRUE(AdStringToCRLFFormat(nullptr).IsEmpty());
}

// The last separator of either kind decides, even when a path mixes both. A path that ends in a
// separator has an empty last part; the name of the directory is not returned.
TEST(Basename, TakesThePartAfterEitherSeparator) {
    EXPECT_EQ(CString(L"report.txt"), AdBasename(L"C:\\data\\in/report.txt"));
    EXPECT_EQ(CString(L"b.tar.gz"), AdBasename(L"/a/b.tar.gz"));
    EXPECT_EQ(CString(L"name"), AdBasename(L"name"));
    EXPECT_EQ(CString(L""), AdBasename(L"dir/"));
    EXPECT_EQ(CString(L""), AdBasename(nullptr));
}

TEST(FileExists, AnythingAtThePathCounts) {
    const std::string dir = lumarc::testing::MakeScratchDir("exists");
    const std::string file = dir + "/file é.txt";
    // The name has a blank and an accented letter, so finding the file also depends on the
    // conversion from wide text to the bytes of the file name.
    lumarc::testing::WriteFile(file, "x");
    const std::string dangling = dir + "/dangling";
    // The target is never created. The link must still count as existing, which requires looking
    // at the link itself instead of following it.
    ASSERT_EQ(0, symlink((dir + "/nowhere").c_str(), dangling.c_str()));
    const auto wide = [](const std::string &path) {
        return CString(lumarc::text::FromUtf8(path).c_str());
    };

    EXPECT_TRUE(AdFileExists(wide(dir)));
    // The accented letter is spelled as an escape here, so the wide path does not come from
    // FromUtf8 alone.
    EXPECT_TRUE(AdFileExists(wide(dir) + L"/file \u00e9.txt"));
    EXPECT_TRUE(AdFileExists(wide(dangling)));
    EXPECT_FALSE(AdFileExists(wide(dir + "/missing")));
    EXPECT_FALSE(AdFileExists(L""));
    EXPECT_FALSE(AdFileExists(nullptr));
}

// The sort list of a chart: words padded to 30 blanks, values from 1.
const CString kSortWords[] = {CString(L"Ascending                     "),
                              CString(L"Descending                    "), CString()};
// The empty string at the end closes the list; the helpers receive no length and rely on it to
// stop.
const CString kDateUnits[] = {CString(L"Day"), CString(L"Week"), CString(L"Month"),
                              CString(L"Year"), CString()};

// The last two arguments are the lowest and highest value, and a word's position is its value
// minus the lowest: 3 with a range from 1 selects position 2, "Month". Going to text keeps the
// padding of the list entry; coming back ignores trailing blanks, so padded, partly padded and
// bare words all match.
TEST(EnumText, WordsAndValuesConvertBothWays) {
    EXPECT_EQ(kSortWords[1], AdEnumToString(kSortWords, 2, 1, 2));
    EXPECT_EQ(CString(L"Month"), AdEnumToString(kDateUnits, 3, 1, 4));
    EXPECT_EQ(3, AdStringToEnum(kDateUnits, L"Month", 1, 4));
    EXPECT_EQ(1, AdStringToEnum(kSortWords, L"Ascending", 1, 2));
    EXPECT_EQ(2, AdStringToEnum(kSortWords, L"Descending  ", 1, 2));
    EXPECT_EQ(2, AdStringToEnum(kSortWords, kSortWords[1], 1, 2));
}

// Two bounds apply: the given range, and the closing empty entry when the range is wider than the
// list, as with 1 to 6 for four words. Going back, 0 means no match, which is distinct from every
// word here because the values start at 1.
TEST(EnumText, OutOfRangeAndUnknownWords) {
    EXPECT_TRUE(AdEnumToString(kDateUnits, 0, 1, 4).IsEmpty());
    EXPECT_TRUE(AdEnumToString(kDateUnits, 5, 1, 4).IsEmpty());
    EXPECT_EQ(CString(L"Year"), AdEnumToString(kDateUnits, 4, 1, 6));
    EXPECT_TRUE(AdEnumToString(kDateUnits, 5, 1, 6).IsEmpty()) << "past the list's end";
    EXPECT_EQ(0, AdStringToEnum(kDateUnits, L"month", 1, 4)) << "case counts";
    EXPECT_EQ(0, AdStringToEnum(kDateUnits, L"", 1, 4));
    EXPECT_EQ(0, AdStringToEnum(kDateUnits, nullptr, 1, 4));
    EXPECT_EQ(0, AdStringToEnum(kDateUnits, L"Year", 1, 3)) << "beyond the last value";
    EXPECT_EQ(0, AdStringToEnum(kDateUnits, L" Year", 1, 4)) << "leading blanks count";
}

} // namespace
