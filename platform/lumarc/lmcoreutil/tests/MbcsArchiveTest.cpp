// CMbcsArchive reading long strings, as a stored definition's text is: what comes back is the
// text written (or, for forms written by hand, Python's decoding of them), and reading it holds
// little more than the bytes read and the wide text kept.
#include <AdArchive.h>

#include <lumarc/text.h>
#include <testing/heap_peak.h>
#include <testing/test_support.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A stored string of about this many bytes spans many of the decoder's pieces.
constexpr size_t kStoredBytes = 1 << 20;

// The memory file a string is stored into grows by this much when full: at its default of 1 KiB,
// storing a mebibyte would copy what was written a thousand times over.
constexpr UINT kStoreGrowth = kStoredBytes;

std::vector<BYTE> StoredBytes(CMemFile &memory) {
    const auto size = static_cast<size_t>(memory.GetLength());
    BYTE *bytes = memory.Detach();
    std::vector<BYTE> copy(bytes, bytes + size);
    std::free(bytes);
    return copy;
}

std::vector<BYTE> Store(const AdCharset &charset, const CString &text) {
    CMemFile memory(kStoreGrowth);
    {
        CMbcsArchive archive(&memory, CArchive::store, 4096, charset);
        archive << text;
        archive.Close();
    }
    return StoredBytes(memory);
}

// The framework's narrow form of `bytes` (the length prefix, then the bytes as they are), or its
// Unicode form when they are UTF-16 units, low byte first.
std::vector<BYTE> StoreAsIs(const std::string &bytes, bool unicodeForm) {
    CMemFile memory(kStoreGrowth);
    {
        CArchive archive(&memory, CArchive::store);
        AfxWriteStringLength(archive, unicodeForm ? bytes.size() / 2 : bytes.size(),
                             unicodeForm ? TRUE : FALSE);
        archive.Write(bytes.data(), static_cast<UINT>(bytes.size()));
        archive.Close();
    }
    return StoredBytes(memory);
}

std::string Utf16Bytes(const std::u16string &units) {
    std::string bytes;
    for (char16_t unit : units) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

struct Read {
    CString text;
    bool refused = false; // CArchiveException badIndex
    size_t peak = 0;
};

Read Load(const AdCharset &charset, std::vector<BYTE> &stored) {
    CMemFile memory(stored.data(), static_cast<UINT>(stored.size()));
    CMbcsArchive archive(&memory, CArchive::load, 4096, charset);
    Read read;
    lumarc::testing::HeapPeak heap;
    try {
        archive >> read.text;
    } catch (CArchiveException *error) {
        read.refused = error->m_cause == CArchiveException::badIndex;
        error->Delete();
    }
    read.peak = heap.Peak();
    return read;
}

std::wstring Repeated(const std::wstring &pattern) {
    const size_t patternBytes = lumarc::text::ToUtf8(pattern).size();
    std::wstring text;
    for (size_t bytes = 0; bytes < kStoredBytes; bytes += patternBytes)
        text += pattern;
    return text;
}

// Written through a pointer: the test build is not optimised, and a megabyte or two of appends
// one character at a time take a good part of a second there.
std::string Hex(const std::string &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex(2 * bytes.size(), '\0');
    char *out = hex.data();
    for (unsigned char byte : bytes) {
        *out++ = digits[byte >> 4];
        *out++ = digits[byte & 15];
    }
    return hex;
}

// The value of a digit of Python's bytes.hex(), which writes lower-case digits only.
int HexDigit(char digit) { return digit <= '9' ? digit - '0' : digit - 'a' + 10; }

// Python's reading of each of `inputs` (a codec and its bytes), each ill-formed part replaced, up
// to the first NUL as a CString keeps it; one start of Python for them all.
std::vector<std::wstring>
PythonDecodings(const std::vector<std::pair<std::string, std::string>> &inputs) {
    const std::string script = "import sys\n"
                               "for line in sys.stdin.read().split():\n"
                               "    codec, data = line.split(':')\n"
                               "    text = bytes.fromhex(data).decode(codec, 'replace')\n"
                               "    print(text.split('\\0')[0].encode('utf-8').hex())\n";
    std::string request;
    for (const auto &[codec, bytes] : inputs)
        request += codec + ":" + Hex(bytes) + "\n";
    const auto python =
        lumarc::testing::RunProcess({lumarc::testing::Python(), "-c", script}, request);
    EXPECT_EQ(0, python.status) << python.err;
    std::vector<std::wstring> texts;
    std::istringstream lines(python.out);
    for (std::string hex; std::getline(lines, hex);) {
        EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
        std::string utf8(hex.size() / 2, '\0');
        const char *digit = hex.data();
        for (char &byte : utf8) {
            byte = static_cast<char>(HexDigit(digit[0]) << 4 | HexDigit(digit[1]));
            digit += 2;
        }
        texts.push_back(lumarc::text::FromUtf8(utf8));
    }
    EXPECT_EQ(texts.size(), inputs.size());
    texts.resize(inputs.size());
    return texts;
}

struct WrittenText {
    const char *name;
    UINT codePage;
    std::wstring pattern;
    bool unicodeForm; // the charset lacks a character, so the archive keeps UTF-16
};

TEST(MbcsArchive, LongStringsReadBackWholeHoldingAFewTimesTheirStoredSize) {
    if (!lumarc::testing::HeapPeak::Counts())
        GTEST_SKIP() << "the heap is counted only in the sanitized build";
    // Each pattern is an odd number of UTF-16 units long, so the decoder's pieces (a power of two
    // of them) end at every place in it: inside double-byte and UTF-8 sequences, between the
    // halves of a surrogate pair, at the controls some code pages' tables swap, inside a shift.
    const WrittenText cases[] = {
        {"SQL text in 1252", 1252, L"SELECT t.id, t.na\u00efve FROM t WHERE x > 1\r\n\x1a\x7f",
         false},
        {"Japanese in 932", 932, L"\u65e5\u672c\u8a9e\x1a\x1c\x7f\uff76 abc", false},
        {"mixed text in UTF-8", 65001, L"a\u00e9\u20ac\U0001F600\u65e5 \r\n", false},
        {"Japanese in ISO-2022-JP", 50220, L"\u65e5\u672c abc \u30c6\u30ad\u30b9\u30c8.!", false},
        {"Japanese and an emoji in 1252", 1252, L"x\u65e5\u672c \U0001F600 q\u00e9", true},
    };
    for (const WrittenText &written : cases) {
        SCOPED_TRACE(written.name);
        const AdCharset charset(written.codePage);
        ASSERT_TRUE(charset.isValid());
        const CString text(Repeated(written.pattern).c_str());
        std::vector<BYTE> stored = Store(charset, text);
        ASSERT_EQ(written.unicodeForm, stored[0] == 0xFF && stored[1] == 0xFE);

        const Read read = Load(charset, stored);
        EXPECT_TRUE(read.text == text);
        // The bytes read and the wide text kept; the old reading held 11 times the size.
        EXPECT_LT(read.peak, 7 * stored.size()) << "stored " << stored.size();
    }
}

struct WrittenBytes {
    const char *name;
    UINT codePage;
    const char *pythonCodec;
    bool unicodeForm;
    std::string pattern;
    std::string tail; // once, after the repeated pattern
    bool refused;
};

TEST(MbcsArchive, LongFormsWrittenByHandReadAsPythonReadsThemOrAreRefused) {
    if (!lumarc::testing::HeapPeak::Counts())
        GTEST_SKIP() << "the heap is counted only in the sanitized build";
    const std::string loneHigh = Utf16Bytes(std::u16string(1, static_cast<char16_t>(0xD83D)));
    const WrittenBytes cases[] = {
        // Truncated, overlong, stray and surrogate sequences.
        {"ill-formed UTF-8", 65001, "utf-8", false,
         "ok \xe6\x97 \xff\xc3\x28 \xe6\x97\xa5\xf0\x9f\x98\x80 \xed\xa0\x80x\xc0\xaf!", "", false},
        // The text ends at the first NUL, as a CString keeps it, in either form.
        {"1252 with a NUL late in it", 1252, "cp1252", false, "caf\xe9 tail ",
         std::string("x\0yz", 4), false},
        {"UTF-16 with a NUL late in it", 1252, "utf-16-le", true, Utf16Bytes(u"xy\u65e5\U0001F600"),
         Utf16Bytes(std::u16string(u"a\0b", 3)), false},
        // A lone surrogate is no text: the Unicode form that holds one is refused.
        {"UTF-16 with a lone surrogate late in it", 1252, nullptr, true,
         Utf16Bytes(u"xy\u65e5\U0001F600"), loneHigh + Utf16Bytes(u"a"), true},
    };
    std::vector<std::string> written;
    std::vector<std::pair<std::string, std::string>> toDecode;
    for (const WrittenBytes &form : cases) {
        std::string bytes;
        while (bytes.size() < kStoredBytes)
            bytes += form.pattern;
        bytes += form.tail;
        bytes += form.pattern;
        if (!form.refused)
            toDecode.emplace_back(form.pythonCodec, bytes);
        written.push_back(std::move(bytes));
    }
    const std::vector<std::wstring> decoded = PythonDecodings(toDecode);
    size_t next = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const WrittenBytes &form = cases[i];
        SCOPED_TRACE(form.name);
        std::vector<BYTE> stored = StoreAsIs(written[i], form.unicodeForm);

        const Read read = Load(AdCharset(form.codePage), stored);
        EXPECT_EQ(form.refused, read.refused);
        if (!form.refused) {
            EXPECT_TRUE(std::wstring(read.text) == decoded.at(next++));
        }
        EXPECT_LT(read.peak, 7 * stored.size()) << "stored " << stored.size();
    }
}

} // namespace
