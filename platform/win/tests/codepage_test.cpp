// Code pages: conversions checked byte for byte against python3's codecs, the Windows calling
// conventions of MultiByteToWideChar/WideCharToMultiByte, and the system code page setting.
#include "lumarc/codepage.h"
#include "lumarc/text.h"
#include "testing/heap_peak.h"
#include "testing/test_support.h"
#include "win_test_support.h"
#include "winbase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using wintest::Hex;

// Checks the code page conversions against Python: inputs go to a Python loop as lines of hex, its
// answers come back one per line, and the tests compare them with what Encode and Decode obtain
// from the Windows calls. The remaining tests use fixed expectations for buffer sizes, error
// codes, default characters, known page numbers and the LUMARC_ACP setting. Lines keeps empty
// lines but drops text after the last newline, so the number of answers can be checked against the
// number of inputs.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Runs a python3 loop over hex-encoded input lines; `body` turns `data` (bytes) into `out`.
std::vector<std::string> Python(const std::string &body, const std::vector<std::string> &inputs) {
    // Hex keeps newlines, zero bytes and ill-formed bytes from upsetting the line protocol.
    std::string request;
    for (const auto &input : inputs)
        request += Hex(input) + "\n";
    // `body` lands inside the loop, so its lines must be indented by at least four spaces. The
    // `[:-1]` drops the empty piece after the last newline; without it Python would print one
    // answer too many.
    auto result = lumarc::testing::RunProcess({lumarc::testing::Python(), "-c",
                                               "import sys\n"
                                               "for line in sys.stdin.read().split('\\n')[:-1]:\n"
                                               "    data = bytes.fromhex(line)\n" +
                                                   body + "    print(out)\n"},
                                              request);
    EXPECT_EQ(result.status, 0) << result.err;
    return Lines(result.out);
}

// Asks for the size with a null buffer, then converts, and expects both calls to agree on the
// length. The text length is given explicitly, so no terminator is converted or counted.
std::string Encode(UINT codePage, const std::wstring &text, BOOL *usedDefault) {
    int size = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                   0, nullptr, usedDefault);
    std::string bytes(static_cast<size_t>(size), '\0');
    int written = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                      bytes.data(), size, nullptr, usedDefault);
    EXPECT_EQ(written, size);
    return bytes;
}

// A size of 0 skips the second call, so a refused conversion comes back as an empty string.
std::wstring Decode(UINT codePage, const std::string &bytes, DWORD flags = 0) {
    int size = MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()),
                                   nullptr, 0);
    std::wstring text(static_cast<size_t>(size), L'\0');
    if (size > 0)
        MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()),
                            text.data(), size);
    return text;
}

// The texts mix characters that some of the tested pages have and others lack, so both exact and
// lossy results are compared. Japanese text fits 932 but not 1252, and the emoji fits none of the
// three.
const std::vector<std::wstring> kTexts = {
    L"Windows' single bytes \u0080\uf8f0\uf8f3",
    L"plain ASCII with ~ and \\ and controls \x01\x1a\x1c\x7f",
    L"Gr\u00fc\u00dfe, \u0152uvre \u2013 \u201cquoted\u201d \u20ac5 caf\u00e9",
    L"\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8\u3001\uff76\uff80\uff76\uff85",
    L"mixed \u65e5\u672c and caf\u00e9",
    L"\u041f\u0440\u0438\u0432\u0435\u0442 \u0100\u0112",
    L"emoji \U0001F600 end",
};

struct Codec {
    UINT codePage;
    const char *python;
};
const Codec kCodecs[] = {{1252, "cp1252"}, {932, "cp932"}, {20127, "ascii"}};

TEST(CodePages, EncodingMatchesPythonIncludingUnmappableCharacters) {
    std::vector<std::string> inputs;
    for (const auto &text : kTexts)
        inputs.push_back(lumarc::text::ToUtf8(text));
    for (const auto &codec : kCodecs) {
        SCOPED_TRACE(codec.python);
        // The strict encoding serves only to learn whether anything is lost; the bytes come from
        // 'replace', which writes one question mark for each character the page lacks. For the
        // emoji text in ASCII the answer is "656d6f6a69203f20656e64 1".
        auto expected = Python(
            std::string("    t = data.decode('utf-8')\n") + "    try:\n        t.encode('" +
                codec.python + "'); lossy = 0\n" +
                "    except UnicodeEncodeError:\n        lossy = 1\n" + "    out = t.encode('" +
                codec.python + "', 'replace').hex() + ' ' + str(lossy)\n",
            inputs);
        ASSERT_EQ(expected.size(), kTexts.size());
        for (size_t i = 0; i < kTexts.size(); ++i) {
            // Neither TRUE nor FALSE, so a call that never writes the flag shows up as -1 in the
            // comparison.
            BOOL used = -1;
            std::string bytes = Encode(codec.codePage, kTexts[i], &used);
            EXPECT_EQ(Hex(bytes) + " " + std::to_string(used), expected[i]) << inputs[i];
            bool lossy = false;
            // The library's own function must give the same bytes and the same verdict on loss as
            // the Windows call.
            EXPECT_EQ(lumarc::win::ToCodePage(codec.codePage, kTexts[i], &lossy), bytes);
            EXPECT_EQ(lossy, used == TRUE);
        }
    }
}

TEST(CodePages, DecodingTablesMatchPython) {
    // Every single byte, and for the double-byte page every lead/trail pair.
    std::vector<std::string> singles;
    for (int b = 0; b < 256; ++b)
        singles.push_back(std::string(1, static_cast<char>(b)));
    std::vector<std::string> pairs;
    // These ranges give 124 leads times 189 trails, 23436 pairs. Some are not double-byte
    // characters at all: 0xB1 is a character by itself in 932, so 0xB1 0x41 decodes to two.
    for (int lead = 0x81; lead <= 0xFC; ++lead)
        for (int trail = 0x40; trail <= 0xFC; ++trail)
            pairs.push_back({static_cast<char>(lead), static_cast<char>(trail)});

    // The dash marks bytes that Python rejects; it cannot be mistaken for an answer, as hex has no
    // dash.
    const std::string body = "    try:\n"
                             "        out = data.decode(CODEC).encode('utf-32-le').hex()\n"
                             "    except UnicodeDecodeError:\n"
                             "        out = '-'\n";
    struct Table {
        UINT codePage;
        const char *python;
        // A reference, so the long list of pairs is not copied; both lists outlive the loop over
        // the tables.
        const std::vector<std::string> &inputs;
    };
    for (const Table &table : {Table{1252, "cp1252", singles}, Table{20127, "ascii", singles},
                               Table{932, "cp932", singles}, Table{932, "cp932", pairs}}) {
        SCOPED_TRACE(table.python);
        std::string codecBody = body;
        codecBody.replace(codecBody.find("CODEC"), 5, std::string("'") + table.python + "'");
        auto expected = Python(codecBody, table.inputs);
        ASSERT_EQ(expected.size(), table.inputs.size());
        size_t compared = 0;
        for (size_t i = 0; i < table.inputs.size(); ++i) {
            if (expected[i] == "-")
                continue; // not valid in Python's table: the replacement rules are ours
            std::wstring text = Decode(table.codePage, table.inputs[i], MB_ERR_INVALID_CHARS);
            // The raw memory of the wide text equals Python's utf-32-le where wchar_t is four
            // bytes, little-endian. Byte 0x80 in 1252 is U+20AC, so both sides read "ac200000".
            std::string utf32(reinterpret_cast<const char *>(text.data()),
                              text.size() * sizeof(wchar_t));
            EXPECT_EQ(Hex(utf32), expected[i]) << "bytes " << Hex(table.inputs[i]);
            ++compared;
        }
        // Keeps the test from passing when nearly everything was skipped. In ASCII 128 of the 256
        // bytes are valid, against a limit of 85.
        EXPECT_GT(compared, table.inputs.size() / 3);
    }
}

TEST(CodePages, InvalidBytesBecomeReplacementsOrFailOnRequest) {
    EXPECT_EQ(Decode(932, "a\x82"), L"a\uFFFD"); // lead byte without its trail
    EXPECT_EQ(Decode(CP_UTF8, "x\xff"
                              "y"),
              L"x\uFFFDy");
    EXPECT_EQ(Decode(20127, "\xe9"), L"\uFFFD");
    EXPECT_EQ(Decode(1252, "\x81\x80"), L"\u0081\u20ac"); // Windows keeps the unassigned 0x81

    for (auto [codePage, bytes] :
         {std::pair<UINT, std::string>{932, "a\x82"}, {CP_UTF8, "\xc3"}, {20127, "\xe9"}}) {
        // Cleared first, so that an error left by an earlier call cannot satisfy the check below.
        // The output buffer is null here: even a size query must refuse ill-formed bytes.
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(),
                                      static_cast<int>(bytes.size()), nullptr, 0),
                  0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    }
}

TEST(CodePages, LongTextsDecodeAsPythonDecodesThemHoldingLittleBesideTheText) {
    if (!lumarc::testing::HeapPeak::Counts())
        GTEST_SKIP() << "the heap is counted only in the sanitized build";
    // Patterns of an odd number of UTF-16 units, so the decoder's pieces end at every place in
    // them: inside sequences, between the halves of a pair, at ill-formed bytes.
    const std::pair<UINT, std::string> texts[] = {
        {932, "SELECT \x93\xfa\x96\x7b\x1a\x1c\x7f \xb6."},
        {CP_UTF8, "a\xc3\xa9\xf0\x9f\x98\x80 \xe6\x97\xff\xed\xa0\x80."},
    };
    for (const auto &[codePage, pattern] : texts) {
        SCOPED_TRACE(codePage);
        std::string bytes;
        while (bytes.size() < (1u << 20))
            bytes += pattern;
        lumarc::testing::HeapPeak heap;
        const std::wstring text = lumarc::win::FromCodePage(codePage, bytes);
        // Read right after the conversion, before the hex strings and the Python run allocate
        // memory of their own. With a four-byte wchar_t, one character per input byte takes four
        // times the input, so the limit of five leaves one more input's worth for everything else.
        const size_t peak = heap.Peak();
        // The 932 pattern is valid throughout, so strict decoding will do. The UTF-8 pattern needs
        // 'replace': e6 97 is one cut-off sequence, and ff, ed, a0 and 80 are each ill-formed
        // alone, which makes five U+FFFD per repetition.
        auto expected = Python(
            codePage == 932 ? "    out = data.decode('cp932').encode('utf-8').hex()\n"
                            : "    out = data.decode('utf-8', 'replace').encode('utf-8').hex()\n",
            {bytes});
        ASSERT_EQ(expected.size(), 1u);
        // A plain comparison inside EXPECT_TRUE, because EXPECT_EQ would print megabytes of hex on
        // failure.
        EXPECT_TRUE(Hex(lumarc::text::ToUtf8(text)) == expected[0]);
        // The wide text, room for a character a byte; the whole UTF-16 copy, its offsets and the
        // wide text beside them took ten times the bytes.
        EXPECT_LT(peak, 5 * bytes.size()) << "bytes " << bytes.size();
    }
}

TEST(CodePages, FollowTheWindowsBufferConventions) {
    // -1: the terminator is converted and counted.
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, nullptr, 0), 4);
    wchar_t wide[8];
    // The filler shows how far the call wrote: after three characters and the terminator, the
    // fifth element must still be '#'.
    std::fill(std::begin(wide), std::end(wide), L'#');
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "ab\xe9", -1, wide, 8), 4);
    // The explicit length keeps the terminator in the expected string; without it the constructor
    // would stop at the zero.
    EXPECT_EQ(std::wstring(wide, 4), std::wstring(L"ab\u00e9\0", 4));
    EXPECT_EQ(wide[4], L'#');

    // Too small fails without a partial promise.
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, wide, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    char narrow[4];
    // Two characters of two bytes each and the terminator make 5, so the four-byte buffer below is
    // one byte short.
    EXPECT_EQ(WideCharToMultiByte(932, 0, L"\u65e5\u672c", -1, nullptr, 0, nullptr, nullptr), 5);
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(932, 0, L"\u65e5\u672c", -1, narrow, 4, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

    // Bad arguments.
    for (int result : {MultiByteToWideChar(1252, 0, nullptr, 3, wide, 8),
                       MultiByteToWideChar(1252, 0, "abc", 0, wide, 8),
                       MultiByteToWideChar(1252, 0, "abc", -2, wide, 8),
                       MultiByteToWideChar(60932, 0, "abc", 3, wide, 8),
                       WideCharToMultiByte(CP_UTF8, 0, L"a", 1, narrow, 4, "?", nullptr),
                       WideCharToMultiByte(CP_UTF8, 0, L"a", 1, narrow, 4, nullptr,
                                           reinterpret_cast<LPBOOL>(wide))}) {
        // The calls have all run by the time the loop body starts, so only their results can be
        // checked here, not the last error of each. The final two fail because Windows allows
        // neither a default character nor a used-default flag with CP_UTF8.
        EXPECT_EQ(result, 0);
    }
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(12000, 0, L"a", 1, narrow, 4, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CodePages, DefaultCharacterIsChosenByTheCallerAndReported) {
    char narrow[16] = {};
    BOOL used = FALSE;
    int n = WideCharToMultiByte(1252, 0, L"a\u65e5b", 3, narrow, 16, "*", &used);
    EXPECT_EQ(std::string(narrow, static_cast<size_t>(n)), "a*b");
    EXPECT_TRUE(used);
    // The flag is still TRUE from the call before, so this also checks that a conversion without
    // loss resets it.
    n = WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, L"ab", 2, narrow, 16, "*", &used);
    EXPECT_EQ(std::string(narrow, static_cast<size_t>(n)), "ab");
    EXPECT_FALSE(used);

    // A wchar_t that is no character at all: replaced in UTF-8, refused on request.
    const wchar_t lone[] = {L'a', static_cast<wchar_t>(0xD800), 0};
    n = WideCharToMultiByte(CP_UTF8, 0, lone, -1, narrow, 16, nullptr, nullptr);
    // One byte for the letter, three for U+FFFD and one for the terminator make 5.
    EXPECT_EQ(std::string(narrow, static_cast<size_t>(n)), std::string("a\xef\xbf\xbd\0", 5));
    SetLastError(0);
    EXPECT_EQ(
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, -1, narrow, 16, nullptr, nullptr),
        0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(CodePages, KnownPagesAreValidAndOthersAreNot) {
    for (UINT codePage : {37u,    437u,   850u,   874u,   932u,   936u,   949u,  950u,  1250u,
                          1251u,  1252u,  1253u,  1254u,  1255u,  1256u,  1257u, 1258u, 10000u,
                          20127u, 20866u, 28591u, 28605u, 54936u, 65000u, 65001u}) {
        EXPECT_TRUE(IsValidCodePage(codePage)) << codePage;
        EXPECT_FALSE(lumarc::win::IcuConverterName(codePage).empty()) << codePage;
    }
    // Zero is CP_ACP, which the conversions accept as an argument but which is no page number
    // itself. 1200, 1201 and 12000 are UTF-16 and UTF-32, which are not valid pages here.
    for (UINT codePage : {0u, 1u, 1200u, 1201u, 12000u, 60932u, 99999u})
        EXPECT_FALSE(IsValidCodePage(codePage)) << codePage;
    // An unknown page gives empty results from the library functions, not an exception.
    EXPECT_EQ(lumarc::win::IcuConverterName(60932), "");
    EXPECT_EQ(lumarc::win::ToCodePage(60932, L"abc"), "");
    EXPECT_EQ(lumarc::win::FromCodePage(60932, "abc"), L"");
}

TEST(CodePages, SystemCodePageFollowsTheSetting) {
    // A null setting leaves the variable unset. A well-formed number is not enough: 60932 is no
    // valid page, so it falls back to 1252 just as "abc" and the empty value do.
    const std::pair<const char *, UINT> settings[] = {
        {nullptr, 1252}, {"932", 932}, {"65001", 65001}, {"60932", 1252},
        {"abc", 1252},   {"", 1252},   {"1252x", 1252}};
    for (const auto &[setting, expected] : settings) {
        wintest::ScopedEnv acp("LUMARC_ACP", setting);
        EXPECT_EQ(GetACP(), expected) << (setting ? setting : "(unset)");
    }
    EXPECT_EQ(GetOEMCP(), 437u);

    // Stays in force until the end of the test, so CP_ACP means 932 in the checks below.
    wintest::ScopedEnv acp("LUMARC_ACP", "932");
    // The brace is the byte 0x7B, the second half of the last character: in 932 a trail byte can
    // look like plain ASCII.
    EXPECT_EQ(lumarc::win::ToCodePage(CP_ACP, L"\u65e5\u672c"), "\x93\xfa\x96{");
    EXPECT_EQ(lumarc::win::FromCodePage(CP_ACP, "\x93\xfa\x96{"), L"\u65e5\u672c");
    EXPECT_EQ(lumarc::win::IcuConverterName(CP_ACP), lumarc::win::IcuConverterName(932));
    // The OEM page stays 437, where this letter is 0x82, even while the setting names 932.
    EXPECT_EQ(lumarc::win::ToCodePage(CP_OEMCP, L"\u00e9"), "\x82");
}

} // namespace
