// AdMbcsString judged by Python's codecs: for each code page, every sample converts to exactly
// the bytes Python's strict encoder gives, or fails where Python's encoder refuses; and what
// converted reads back to the same text.
#include "AdMbcsString.h"

#include <lumarc/text.h>
#include <testing/heap_peak.h>
#include <testing/test_support.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

// UTF-16 units, so that lone surrogates can be given too.
const std::vector<std::u16string> kSamples = {
    u"",
    u"plain ASCII ~!",
    u"caf\u00e9 \u20ac \u00ff \u00a0",
    u"\u65e5\u672c\u8a9e",
    u"\u4e2d\u6587",
    u"\uff5e \u2460 \u00a5",
    u"\u0448\u0438\u0440\u0438\u043d\u0430",
    u"\u03a9",
    u"\u0081\u008d\u0090",
    u"\U0001D11E clef",
    std::u16string(1, static_cast<char16_t>(0xD834)) + u"lone high",
    u"lone low " + std::u16string(1, static_cast<char16_t>(0xDD1E)),
};

struct Page {
    UINT codePage;
    const char *pythonCodec;
};

const Page kPages[] = {{1252, "cp1252"}, {932, "cp932"},   {936, "gbk"},
                       {1251, "cp1251"}, {20127, "ascii"}, {65001, "utf-8"}};

// One line per sample: the hex of Python's strict encoding, or "-" when Python refuses it.
std::vector<std::string> PythonEncodings(const char *codec) {
    std::ostringstream input;
    for (const auto &sample : kSamples) {
        for (char16_t unit : sample)
            input << static_cast<unsigned>(unit) << ' ';
        input << '\n';
    }
    // Windows (and ICU's windows-1252) round-trip the five bytes that code page 1252 leaves
    // undefined as the C1 controls of the same value; Python's cp1252 refuses them. The oracle
    // follows Windows there and Python everywhere else.
    const std::string script = std::string(R"(
import codecs, struct, sys
codec = ')") + codec + R"('
def windows_c1(error):
    ch = error.object[error.start]
    if codec == 'cp1252' and ch in '\x81\x8d\x8f\x90\x9d':
        return (bytes([ord(ch)]), error.start + 1)
    raise error
codecs.register_error('windows_c1', windows_c1)
for line in sys.stdin.read().split('\n')[:-1]:
    units = [int(u) for u in line.split()]
    text = struct.pack('<%dH' % len(units), *units).decode('utf-16-le', 'surrogatepass')
    try:
        print(text.encode(codec, 'windows_c1').hex())
    except UnicodeEncodeError:
        print('-')
)";
    const auto python =
        lumarc::testing::RunProcess({lumarc::testing::Python(), "-c", script}, input.str());
    EXPECT_EQ(0, python.status) << python.err;
    std::vector<std::string> lines;
    std::istringstream output(python.out);
    for (std::string line; std::getline(output, line);)
        lines.push_back(line);
    return lines;
}

std::string Hex(const char *bytes, int length) {
    std::string hex;
    char digits[3];
    for (int i = 0; i < length; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(bytes[i]));
        hex += digits;
    }
    return hex;
}

void PrintTo(const Page &page, std::ostream *os) { *os << page.codePage; }

class MbcsStringAgainstPython : public ::testing::TestWithParam<Page> {};

TEST_P(MbcsStringAgainstPython, EncodesExactlyWhatPythonEncodes) {
    const Page page = GetParam();
    const AdCharset charset(page.codePage);
    ASSERT_TRUE(charset.isValid()) << page.codePage;
    const std::vector<std::string> expected = PythonEncodings(page.pythonCodec);
    ASSERT_EQ(kSamples.size(), expected.size());

    for (size_t i = 0; i < kSamples.size(); ++i) {
        const std::u16string &sample = kSamples[i];
        AdMbcsString mbcs;
        const BOOL converted =
            mbcs.cvtFromUTF16(charset, sample.data(), static_cast<int>(sample.size()));
        if (expected[i] == "-") {
            EXPECT_FALSE(converted) << "sample " << i << " has no mapping in " << page.codePage;
            EXPECT_EQ(0, mbcs.getLength()) << "nothing is substituted";
            continue;
        }
        ASSERT_TRUE(converted) << "sample " << i << " in " << page.codePage;
        EXPECT_EQ(expected[i], Hex(mbcs.getData(), mbcs.getLength()))
            << "sample " << i << " in " << page.codePage;
        EXPECT_EQ('\0', mbcs.getData()[mbcs.getLength()]);

        CString back;
        EXPECT_TRUE(mbcs.cvtToTchar(back, 0));
        EXPECT_EQ(lumarc::text::FromUtf16(sample), std::wstring(back)) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, MbcsStringAgainstPython, ::testing::ValuesIn(kPages));

TEST(MbcsString, FromTcharSubstitutesButSaysSo) {
    AdMbcsString mbcs;
    EXPECT_TRUE(mbcs.cvtFromTchar(AdCharset::getUTF8Charset(), L"\u00e9\u65e5", 1));
    EXPECT_EQ("c3a9e697a5", Hex(mbcs.getData(), mbcs.getLength()));

    EXPECT_FALSE(mbcs.cvtFromTchar(AdCharset(1252), L"a\u65e5b", 1));
    EXPECT_EQ(std::string("a?b"), mbcs.getData());
    EXPECT_EQ(AdCharset(1252), mbcs.getCharset());
}

TEST(Charset, CodePagesAndTheirConverters) {
    EXPECT_EQ(65001u, AdCharset::getUTF8Charset().getCodePage());
    EXPECT_TRUE(AdCharset::getUTF8Charset().isValid());
    EXPECT_EQ(GetACP(), AdCharset().getCodePage());
    EXPECT_EQ(GetACP(), AdCharset(CP_ACP).getCodePage());
    EXPECT_FALSE(AdCharset(4711).isValid());
    EXPECT_TRUE(AdCharset(4711).getConverterName().empty());

    AdMbcsString mbcs;
    const char16_t text[] = u"abc";
    EXPECT_FALSE(mbcs.cvtFromUTF16(AdCharset(4711), text, 3));
    CString out(L"stale");
    EXPECT_FALSE(mbcs.cvtToTchar(out));
    EXPECT_TRUE(out.IsEmpty());
}

TEST(MbcsString, ReadsBytesGivenInItsCharset) {
    AdMbcsString mbcs;
    const char bytes[] = "\x93\xfa\x96\x7b"; // "日本" in Shift-JIS
    mbcs.setData(AdCharset(932), bytes, 4);
    CString text;
    EXPECT_TRUE(mbcs.cvtToTchar(text));
    EXPECT_EQ(std::wstring(L"\u65e5\u672c"), std::wstring(text));
}

TEST(MbcsString, LongBytesBecomeWideTextWithoutFurtherCopies) {
    if (!lumarc::testing::HeapPeak::Counts())
        GTEST_SKIP() << "the heap is counted only in the sanitized build";
    // Shift-JIS and ASCII, an odd number of characters, so the decoding's pieces end inside the
    // double-byte characters too.
    const std::wstring pattern = L"SELECT \u65e5\u672c\u8a9e\x1a\x7f\n";
    std::wstring text;
    while (text.size() < (1u << 20))
        text += pattern;
    AdMbcsString mbcs;
    ASSERT_TRUE(mbcs.cvtFromTchar(AdCharset(932), text.c_str(), 1));
    const auto length = static_cast<size_t>(mbcs.getLength());

    CString back;
    lumarc::testing::HeapPeak heap;
    ASSERT_TRUE(mbcs.cvtToTchar(back));
    const size_t peak = heap.Peak();
    EXPECT_TRUE(std::wstring(back) == text);
    // Room for a character a byte is what the wide text may take; the old conversion held a
    // UTF-16 copy, its offsets and a wide copy beside it, ten times the bytes.
    EXPECT_LT(peak, 5 * length) << "bytes " << length;
}

} // namespace
