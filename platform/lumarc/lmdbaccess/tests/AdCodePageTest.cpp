// AdCodePage against python3's codecs: which characters a code page represents, what its
// conversion gives, and the numbers it accepts.
#include "AdCodePage.h"
#include "AdMbcsString.h"
#include "KeMsgException.h"

#include "TestDatabase.h"
#include "testing/private_home.h"
#include "testing/test_support.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

using lumarc::testing::RunProcess;

namespace {

// The characters of the Basic Multilingual Plane (surrogates left out) that survive a round
// trip through the Python codec, as hexadecimal ranges "a-b", one per line.
const char *kRoundTripRanges = R"py(
import sys
enc = sys.argv[1]
def ok(c):
    try:
        return c.encode(enc).decode(enc) == c
    except UnicodeError:
        return False
start = None
for cp in list(range(0xD800)) + list(range(0xE000, 0x10000)) + [None]:
    good = cp is not None and ok(chr(cp))
    if good and start is None:
        start = prev = cp
    elif good and cp == prev + 1:
        prev = cp
    else:
        if start is not None:
            print('%x-%x' % (start, prev))
        start = prev = cp if good else None
)py";

// Compares AdCodePage with answers computed by a Python process during the test. One part turns
// the script's ranges into an ICU set and compares it in both directions with the page's valid
// set; another compares converted bytes with Python's output for the same text. The remaining
// tests check the class against itself: the complete set against the valid set and the converter,
// and the accepted and refused numbers. They need a Python interpreter that knows the codecs named
// in the case tables.
icu::UnicodeSet PythonRoundTripSet(const std::string &encoding) {
    auto result = RunProcess({lumarc::testing::Python(), "-c", kRoundTripRanges, encoding});
    // ASSERT macros need a void function, so a failed run is only recorded here; the size check in
    // the calling test is what stops it.
    EXPECT_EQ(0, result.status) << result.err;
    icu::UnicodeSet set;
    std::istringstream lines(result.out);
    std::string line;
    while (std::getline(lines, line)) {
        // The script prints both ends even for a single character, such as "a5-a5", so a dash is
        // present in each range.
        auto dash = line.find('-');
        set.add(static_cast<UChar32>(std::stoul(line.substr(0, dash), nullptr, 16)),
                static_cast<UChar32>(std::stoul(line.substr(dash + 1), nullptr, 16)));
    }
    return set;
}

// Cuts a set down to the characters that the script tries, so that characters it never looked at
// do not count as differences.
icu::UnicodeSet BmpOf(const icu::UnicodeSet &set) {
    icu::UnicodeSet bmp(set);
    bmp.retain(0, 0xFFFF);
    bmp.remove(0xD800, 0xDFFF);
    return bmp;
}

// The pattern is written with unprintable characters escaped, which keeps control characters
// readable in a failure message.
std::string Describe(const icu::UnicodeSet &set) {
    icu::UnicodeString pattern;
    set.toPattern(pattern, true);
    std::string text;
    pattern.toUTF8String(text);
    return text;
}

} // namespace

TEST(AdCodePage, ValidSetIsWhatPythonRoundTrips) {
    // Where the two disagree, the code page is read as Windows reads it: 1252's five unused
    // bytes map to the C1 controls of the same value and back; ICU's 932 has no 0x80 and no
    // U+F8F0-F8F3, which Python's table adds.
    struct Case {
        UINT codePage;
        const char *python;
        const char *onlyOurs;
        const char *onlyPython;
    } cases[] = {
        {1252, "cp1252", "[\\u0081\\u008d\\u008f\\u0090\\u009d]", "[]"},
        {932, "cp932", "[]", "[\\u0080\\uf8f0-\\uf8f3]"},
        {20127, "ascii", "[]", "[]"},
    };
    for (const Case &c : cases) {
        AdCodePage page(c.codePage);
        icu::UnicodeSet ours = BmpOf(page.getValidSet());
        icu::UnicodeSet python = PythonRoundTripSet(c.python);
        // Guards against an empty or broken answer from Python. The smallest page here, ascii,
        // still has 128 characters and passes.
        ASSERT_GT(python.size(), 100) << c.python;
        // Each side is subtracted from the other, so a failure tells which one has the surplus
        // character and each known difference is pinned exactly.
        icu::UnicodeSet onlyOurs(ours);
        onlyOurs.removeAll(python);
        icu::UnicodeSet onlyPython(python);
        onlyPython.removeAll(ours);
        UErrorCode status = U_ZERO_ERROR;
        EXPECT_EQ(icu::UnicodeSet(icu::UnicodeString(c.onlyOurs, -1, US_INV), status), onlyOurs)
            << c.codePage << " only ours: " << Describe(onlyOurs);
        EXPECT_EQ(icu::UnicodeSet(icu::UnicodeString(c.onlyPython, -1, US_INV), status), onlyPython)
            << c.codePage << " only python: " << Describe(onlyPython);
        // Checked on the full set, since BmpOf has already removed everything above U+FFFF from
        // ours.
        EXPECT_FALSE(page.getValidSet().contains(0x1F600));
    }
}

TEST(AdCodePage, CompleteSetHoldsTheValidSetAndConvertsThroughout) {
    for (UINT number : {1252u, 932u}) {
        AdCodePage page(number);
        icu::UnicodeSet complete;
        page.getCompleteSet(complete);
        EXPECT_TRUE(complete.containsAll(page.getValidSet())) << number;
        // Tries every character of 1252 but only every seventh of 932, whose set is far larger.
        for (int32_t i = 0; i < complete.size(); i += number == 932 ? 7 : 1) {
            std::u16string units;
            UChar32 c = complete.charAt(i);
            if (c > 0xFFFF) {
                // Builds the surrogate pair in one step: 0xD7C0 is 0xD800 less 0x40, which takes
                // off the 0x10000 offset. U+1F600 has 0x7D in the upper part and 0x200 in the
                // lower, giving D83D DE00.
                units += static_cast<char16_t>(0xD7C0 + (c >> 10));
                units += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
            } else {
                units += static_cast<char16_t>(c);
            }
            AdMbcsString bytes;
            EXPECT_TRUE(bytes.cvtFromUTF16(page.GetCharset(), units.data(),
                                           static_cast<int>(units.size()), 0))
                << number << " U+" << std::hex << c;
        }
    }
}

TEST(AdCodePage, NumbersItAccepts) {
    EXPECT_EQ(L"1252 (windows-1252)", std::wstring(AdCodePage(1252).DisplayString()));

    // The page keeps the number it was given, while its charset and valid set are those of 932.
    // The display string joins the given number with the charset's converter name.
    AdCodePage japanese(60932);
    EXPECT_EQ(60932u, japanese.GetCodePage());
    EXPECT_EQ(932u, japanese.GetCharset().getCodePage());
    EXPECT_TRUE(japanese.getValidSet() == AdCodePage(932).getValidSet());
    EXPECT_EQ(std::wstring(L"60932 (") +
                  lmdbaccess_test::Wide(japanese.GetCharset().getConverterName()) + L")",
              std::wstring(japanese.DisplayString()));

    {
        // Inside this block number 0 and the client code page must both resolve to 932 through
        // LUMARC_ACP; after it, 0 must follow GetACP.
        lumarc::testing::ScopedEnvironmentVariable acp("LUMARC_ACP", "932");
        EXPECT_EQ(932u, AdCodePage(0).GetCodePage());
        EXPECT_EQ(932u, AdCodePage::ClientCodePage().GetCodePage());
    }
    EXPECT_EQ(GetACP(), AdCodePage(0).GetCodePage());

    for (UINT unknown : {12345u, 1200u}) {
        try {
            AdCodePage page(unknown);
            // Reached only when the constructor did not throw; FAIL also leaves the test, so the
            // second number is then not tried.
            FAIL() << unknown << " was accepted";
        } catch (KeMsgException *e) {
            wchar_t text[200];
            EXPECT_TRUE(e->GetErrorMessage(text, 200));
            EXPECT_EQ(L"The code page " + std::to_wstring(unknown) +
                          L" is not installed on this system.",
                      std::wstring(text));
            // The exception is thrown by pointer, so the one who catches it has to release it,
            // after its message has been read.
            e->Delete();
        }
    }
}

TEST(AdCodePage, SafeConversionSubstitutesWhatThePageLacks) {
    // U+2212 (minus) is a one-way mapping in Python's cp932, not a character of the page.
    const std::u16string text = u"A\u20ac\u00e9\u6f22\U0001F600\u2212Z";
    struct Case {
        UINT codePage;
        const char *python;
    } cases[] = {{1252, "cp1252"}, {932, "cp932"}, {20127, "ascii"}};
    for (const Case &c : cases) {
        AdCodePage page(c.codePage);
        AdMbcsString out;
        page.UnicodeToCodePageSafe(text.data(), static_cast<int>(text.size()), out, nullptr);
        // Taken by length, so the comparison covers the exact bytes produced and not just those
        // before a NUL.
        std::string ours(out.getData(), static_cast<size_t>(out.getLength()));
        // Python's "replace" gives '?' per character it cannot encode; the round trip rules
        // out its one-way mappings.
        auto python = RunProcess(
            {lumarc::testing::Python(), "-c",
             "import sys\n"
             "enc = sys.argv[1]\n"
             "def one(c):\n"
             "    try:\n"
             "        b = c.encode(enc)\n"
             "        return b if b.decode(enc) == c else b'?'\n"
             "    except UnicodeError:\n"
             "        return b'?'\n"
             "s = sys.stdin.buffer.read().decode('utf-8')\n"
             "sys.stdout.buffer.write(b''.join(one(c) for c in s))\n",
             c.python},
            lmdbaccess_test::Utf8(std::wstring(L"A\u20ac\u00e9\u6f22\U0001F600\u2212Z")));
        ASSERT_EQ(0, python.status) << python.err;
        EXPECT_EQ(python.out, ours) << c.codePage;
        // The output string must also carry the page's charset, because later conversions from it
        // depend on that.
        EXPECT_EQ(c.codePage, out.getCharset().getCodePage());
    }

    // Lone surrogates stand for no character; -1 reads up to the zero unit.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
    AdMbcsString out;
    // The length of -1 stops at the closing 0, so four units are read and each lone surrogate
    // becomes one '?'.
    AdCodePage(1252).UnicodeToCodePageSafe(lone, -1, out, nullptr);
    EXPECT_EQ("a?b?", std::string(out.getData(), static_cast<size_t>(out.getLength())));
    CString back;
    // Converting back gives the question marks and not the surrogates: what was substituted cannot
    // be recovered from the bytes.
    EXPECT_TRUE(out.cvtToTchar(back, 0));
    EXPECT_EQ(L"a?b?", std::wstring(back));
}
