// UTF-8/16/32 conversions and case folding; ill-formed input is checked against python3's
// decoder, which follows the same Unicode recommendation for replacement characters.
#include "lumarc/text.h"
#include "testing/test_support.h"
#include "win_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lumarc::text;

namespace {

struct WellFormed {
    std::wstring wide;
    std::string utf8;
    std::u16string utf16;
};

TEST(Text, WellFormedTextConvertsExactlyEveryWay) {
    // The three forms differ in length: U+1F600 is one wchar_t, four UTF-8 bytes and two UTF-16
    // units. The case with an embedded NUL passes explicit lengths, since a string made from a
    // bare literal would end at the NUL.
    const WellFormed cases[] = {
        {L"", "", u""},
        {L"plain", "plain", u"plain"},
        {L"caf\u00e9", "caf\xc3\xa9", u"caf\u00e9"},
        {L"\u65e5\u672c", "\xe6\x97\xa5\xe6\x9c\xac", u"\u65e5\u672c"},
        {L"\U0001F600!", "\xf0\x9f\x98\x80!", u"\xD83D\xDE00!"},
        {std::wstring(L"a\0b", 3), std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {L"\U0010FFFF", "\xf4\x8f\xbf\xbf", u"\xDBFF\xDFFF"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(ToUtf8(c.wide), c.utf8);
        EXPECT_EQ(FromUtf8(c.utf8), c.wide);
        EXPECT_EQ(ToUtf16(c.wide), c.utf16);
        EXPECT_EQ(FromUtf16(c.utf16), c.wide);
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
        EXPECT_EQ(Utf16Length(c.wide), c.utf16.size());
    }
}

using wintest::Hex;

TEST(Text, IllFormedUtf8BecomesReplacementCharactersAsPythonDecodesIt) {
    // A truncated sequence gives one replacement character for its valid beginning: e1 80 e1 80 80
    // decodes to U+FFFD and U+1000. Bytes that cannot begin or continue a sequence are replaced
    // singly, so the encoded surrogate ed a0 80 gives three.
    const std::vector<std::string> inputs = {
        "\x80",
        "a\xc3",
        "\xe2\x82"
        "b",
        "\xc0\xaf",
        "\xed\xa0\x80",
        "\xf4\x90\x80\x80",
        "\xf0\x9f\x98x",
        "\xff\xfe",
        "\xe0\x80\x80",
        "\xf0\x80\x80\x80",
        "ok\xc3\xa9\x80\xbf",
        "\xf5\x80",
        "\xe1\x80\xe1\x80\x80",
        "\xdf",
        "\xef\xbf\xbf",
        "\xc2\x80\xc2",
    };
    std::string request;
    // Hex keeps the raw bytes from being mistaken for line ends or spaces. An input must not be
    // empty, because split() would drop its line and the answers would no longer match the inputs
    // in number.
    for (const auto &input : inputs)
        request += Hex(input) + "\n";
    auto python =
        lumarc::testing::RunProcess({lumarc::testing::Python(), "-c",
                                     "import sys\n"
                                     "for line in sys.stdin.read().split():\n"
                                     "    t = bytes.fromhex(line).decode('utf-8', 'replace')\n"
                                     "    print(t.encode('utf-32-le').hex())\n"},
                                    request);
    ASSERT_EQ(python.status, 0) << python.err;
    std::vector<std::string> expected;
    size_t start = 0;
    for (size_t end; (end = python.out.find('\n', start)) != std::string::npos; start = end + 1)
        expected.push_back(python.out.substr(start, end - start));
    // Guards the loop below, which pairs answers with inputs by index.
    ASSERT_EQ(expected.size(), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        std::wstring wide = FromUtf8(inputs[i]);
        // Views the wide string as raw bytes, which equals Python's utf-32-le output because
        // wchar_t is four bytes, low byte first, here.
        std::string utf32(reinterpret_cast<const char *>(wide.data()),
                          wide.size() * sizeof(wchar_t));
        EXPECT_EQ(Hex(utf32), expected[i]) << "input " << Hex(inputs[i]);
        // The UTF-16 path decodes the same way.
        EXPECT_EQ(FromUtf16(Utf8ToUtf16(inputs[i])), wide) << "input " << Hex(inputs[i]);
        // Made well-formed in place, and measured without being made, the same way.
        EXPECT_EQ(ValidUtf8(inputs[i]), ToUtf8(wide)) << "input " << Hex(inputs[i]);
        EXPECT_EQ(ValidUtf8Size(inputs[i]), ToUtf8(wide).size()) << "input " << Hex(inputs[i]);
    }
}

TEST(Text, LoneSurrogatesAndNonCharactersBecomeReplacementCharacters) {
    EXPECT_EQ(FromUtf16(std::u16string(u"\xD800"
                                       u"a")),
              L"\uFFFDa");
    EXPECT_EQ(FromUtf16(std::u16string(u"a\xDC00")), L"a\uFFFD");
    EXPECT_EQ(FromUtf16(std::u16string(u"a\xD83D")), L"a\uFFFD");
    // The halves are in the wrong order, so they do not form a pair and are replaced one by one.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(u"\xDE00\xD83D")), "\xef\xbf\xbd\xef\xbf\xbd");

    // A surrogate, the first value past U+10FFFF and a negative number are not characters, though
    // a 32-bit wchar_t can hold them.
    std::wstring invalid = {static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000),
                            static_cast<wchar_t>(-1), L'x'};
    EXPECT_EQ(ToUtf8(invalid), "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdx");
    EXPECT_EQ(ToUtf16(invalid), u"\uFFFD\uFFFD\uFFFDx");
    // The length is that of the converted text: three U+FFFD of one unit each, plus x. Counting
    // 0x110000 as a pair because it lies above U+FFFF would give 5.
    EXPECT_EQ(Utf16Length(invalid), 4u);
}

TEST(Text, FoldCaseMakesCaseVariantsEqual) {
    // Folding can change the length: the sharp s becomes ss, so a six-character word equals a
    // seven-character one. A character-by-character mapping would fail here.
    const std::pair<std::wstring, std::wstring> same[] = {
        {L"Software", L"SOFTWARE"},     {L"Stra\u00dfe", L"STRASSE"},
        {L"\u00c4rger", L"\u00e4RGER"}, {L"\u039f\u03a3", L"\u03bf\u03c2"}, // final sigma
        {L"\U00010400", L"\U00010428"}, // Deseret, beyond the BMP
    };
    for (const auto &[a, b] : same)
        EXPECT_EQ(FoldCase(a), FoldCase(b)) << ToUtf8(a) << " / " << ToUtf8(b);
    // Case is folded but accents are kept.
    EXPECT_NE(FoldCase(L"a"), FoldCase(L"\u00e4"));
    EXPECT_EQ(FoldCase(L""), L"");
}

// A cut never splits a character: it falls back to the start of the one it would split, of any
// length, and a text within the bound is kept whole.
TEST(Text, APrefixOfUtf8EndsBetweenCharacters) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"; // a, U+00E9, U+20AC, U+1F600
    // Characters start at bytes 0, 1, 3 and 6, and the text ends at 10. A bound of 5 falls inside
    // the third character and goes back to 3; 9 falls inside the last and goes back to 6.
    const struct {
        size_t bytes;
        std::string expected;
    } cases[] = {{0, ""},
                 {1, "a"},
                 {2, "a"},
                 {3, "a\xC3\xA9"},
                 {5, "a\xC3\xA9"},
                 {6, "a\xC3\xA9\xE2\x82\xAC"},
                 {9, "a\xC3\xA9\xE2\x82\xAC"},
                 {10, text},
                 {100, text}};
    for (const auto &c : cases)
        EXPECT_EQ(std::string(Utf8Prefix(text, c.bytes)), c.expected) << c.bytes;
}

} // namespace
