// CArchive: round trips over memory and disk files, the exact bytes of the framework's format
// checked against an independent encoder (python3's struct and codecs), reading the narrow
// string form, object tags, a map's entries in its fixed visiting order, the string hooks a
// subclass overrides, and end-of-data errors.
#include <afx.h>
#include <afxtempl.h>

#include "mfc_test_support.h"
#include "testing/test_support.h"

#include <lumarc/text.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A serializable object whose whole state is one LONG, so each stored record is a tag followed by
// four bytes that the tests can predict.
class CTestPoint : public CObject {
    DECLARE_SERIAL(CTestPoint)
public:
    // Loading needs the default constructor: the archive creates the object through its runtime
    // class first, and Serialize then fills in x.
    CTestPoint() = default;
    explicit CTestPoint(LONG value) : x(value) {}
    void Serialize(CArchive &ar) override {
        if (ar.IsStoring())
            ar << x;
        else
            ar >> x;
    }
    LONG x = 0;
};
// The schema number goes into the stored class tag. It is the 2 after 0xffff in the bytes
// ObjectsCarryClassAndObjectTags expects, so changing it here breaks that test.
IMPLEMENT_SERIAL(CTestPoint, CObject, 2)

std::string Hex(const BYTE *data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < size; ++i) {
        // High digit first and in lower case, the form Python's hex() prints, so the two strings
        // compare directly: 0x4B becomes "4b".
        hex += digits[data[i] >> 4];
        hex += digits[data[i] & 15];
    }
    return hex;
}

std::vector<BYTE> Unhex(const std::string &hex) {
    std::vector<BYTE> bytes;
    // Takes two digits per byte; the i + 1 bound drops an odd last digit instead of reading a
    // short pair, and empty text gives no bytes.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<BYTE>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Runs a python3 program that prints hex; fails the test when python fails.
std::string PythonHex(const std::string &program) {
    lumarc::testing::ProcessResult result =
        lumarc::testing::RunProcess({lumarc::testing::Python(), "-c", program});
    // An EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
    // After a failure the caller still gets whatever was printed.
    EXPECT_EQ(result.status, 0) << result.err;
    std::string out = result.out;
    // print() ends its output with a newline, which would make every comparison with Hex() fail.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// The bytes an archive stored into a memory file.
template <typename Store> std::vector<BYTE> Stored(Store store) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        store(ar);
        // Closing flushes the archive's buffer into the file; the length taken below would
        // otherwise miss bytes still buffered.
        ar.Close();
    }
    auto length = static_cast<size_t>(file.GetLength());
    // Detach hands the memory block to the caller, so it is copied into the vector and then freed
    // here. The length has to be taken before it, while the file still has its contents.
    BYTE *buffer = file.Detach();
    std::vector<BYTE> bytes(buffer, buffer + length);
    std::free(buffer);
    return bytes;
}

// s() writes the marker ff fe ff, then a length in UTF-16 units, not characters: the emoji counts
// as two. The length takes one byte below 0xff, ff plus a word below 0xfffe, otherwise ff ffff
// plus a dword. So 300 units give ff 2c01. count() is a plain word below 0xffff, otherwise ffff
// plus a dword.
const char kPythonStrings[] = R"(
import struct
def s(t):
    u = t.encode('utf-16-le'); n = len(u) // 2
    out = b'\xff' + struct.pack('<H', 0xfffe)
    if n < 0xff: out += struct.pack('<B', n)
    elif n < 0xfffe: out += b'\xff' + struct.pack('<H', n)
    else: out += b'\xff' + struct.pack('<HI', 0xffff, n)
    return out + u
def count(n):
    return struct.pack('<H', n) if n < 0xffff else struct.pack('<HI', 0xffff, n)
)";

TEST(ArchiveBytes, ValuesCountsAndStringsMatchAnIndependentEncoder) {
    std::vector<BYTE> bytes = Stored([](CArchive &ar) {
        ar << static_cast<BYTE>(0x12) << static_cast<WORD>(0x3456) << static_cast<DWORD>(0x789ABCDE)
           << static_cast<LONG>(-2) << static_cast<short>(-3) << 'A' << true << 1.5f << -2.25
           << static_cast<LONGLONG>(-5) << static_cast<ULONGLONG>(0x0102030405060708ULL);
        // The two counts cover both forms: 5 is stored as 0500, and 70000 (0x11170) as ffff
        // 70110100.
        ar.WriteCount(5);
        ar.WriteCount(70000);
        // The lengths 4, 300, 70000 and 0 reach each branch of the Python s() function, including
        // the empty string, which is still written with its marker and a zero length.
        ar << CString(L"A\u20AC\U0001F600") << CString(L'\u00E9', 300) << CString(L'x', 70000)
           << CString();
        CStringArray array;
        array.Add(L"one");
        array.Add(L"zwei\u00DF");
        array.Serialize(ar);
        // WriteString stores the bare UTF-16 units with no marker, length or terminator, so the
        // expected bytes end with the encoded text alone.
        ar.WriteString(L"line \U0001F600\r\n");
    });
    std::string expected = PythonHex(std::string(kPythonStrings) + R"(
b = struct.pack('<BHIihc?fdqQ', 0x12, 0x3456, 0x789ABCDE, -2, -3, b'A', True, 1.5, -2.25, -5,
                0x0102030405060708)
b += count(5) + count(70000)
b += s('A\u20ac\U0001F600') + s('\u00e9' * 300) + s('x' * 70000) + s('')
b += count(2) + s('one') + s('zwei\u00df')
b += 'line \U0001F600\r\n'.encode('utf-16-le')
print(b.hex())
)");
    EXPECT_EQ(Hex(bytes.data(), bytes.size()), expected);
}

TEST(ArchiveBytes, ObjectsCarryClassAndObjectTags) {
    CTestPoint first(11), second(-22);
    std::vector<BYTE> bytes = Stored([&](CArchive &ar) {
        CObArray objects;
        objects.Add(&first);
        objects.Add(&second);
        objects.Add(&first);
        objects.Add(nullptr);
        objects.Serialize(ar);
    });
    // Classes and objects share one numbering from 1: the class is 1, the first object 2. The
    // second object's 0x8001 therefore means "class 1 again", the repeated pointer is just 2, and
    // null is 0.
    std::string expected = PythonHex(R"(
import struct
name = b'CTestPoint'
b = struct.pack('<H', 4)
b += struct.pack('<HHH', 0xffff, 2, len(name)) + name + struct.pack('<i', 11)
b += struct.pack('<H', 0x8001) + struct.pack('<i', -22)
b += struct.pack('<H', 2)
b += struct.pack('<H', 0)
print(b.hex())
)");
    EXPECT_EQ(Hex(bytes.data(), bytes.size()), expected);

    // The file works directly on the vector's memory and does not own it, so bytes must outlive
    // both the file and the archive.
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    CObArray loaded;
    loaded.Serialize(ar);
    ASSERT_EQ(loaded.GetSize(), 4);
    auto *a = DYNAMIC_DOWNCAST(CTestPoint, loaded[0]);
    auto *b = DYNAMIC_DOWNCAST(CTestPoint, loaded[1]);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->x, 11);
    EXPECT_EQ(b->x, -22);
    EXPECT_EQ(loaded[2], loaded[0]); // the same object comes back once
    EXPECT_EQ(loaded[3], nullptr);
    // The array does not own its elements. Index 2 is the same pointer as index 0, so two deletes
    // release everything that was loaded.
    delete a;
    delete b;
}

// A map's archive holds its entries in the map's visiting order, so two processes storing the
// same map must write the same bytes: a small map of text keys, against bytes fixed here (the
// count, then each key and value as the framework's Unicode string: ff, fffe, the length, UTF-16).
TEST(ArchiveBytes, AMapOfTextKeysIsStoredInItsFixedVisitingOrder) {
    // The keys are added in a different order from the one expected below, so storing in insertion
    // order would fail.
    CMapStringToString map;
    map[L"severity"] = L"2-Major";
    map[L"owner"] = L"alice";
    map[L"id"] = L"SAMPL1";
    map[L"headline"] = L"Crash";
    std::vector<BYTE> bytes = Stored([&](CArchive &ar) { map.Serialize(ar); });
    EXPECT_EQ(Hex(bytes.data(), bytes.size()),
              "0400"
              "fffeff0868006500610064006c0069006e006500" // headline
              "fffeff0543007200610073006800"             // Crash
              "fffeff0873006500760065007200690074007900" // severity
              "fffeff0732002d004d0061006a006f007200"     // 2-Major
              "fffeff056f0077006e0065007200"             // owner
              "fffeff0561006c00690063006500"             // alice
              "fffeff0269006400"                         // id
              "fffeff06530041004d0050004c003100");       // SAMPL1
}

TEST(ArchiveRoundTrip, EveryValueKindOverADiskFile) {
    std::string path = lumarc::testing::MakeScratchDir("archive") + "/data.bin";
    CString widePath(path.c_str());
    // At 80000 units the length no longer fits the two-byte form, and the 160000 bytes of text far
    // exceed the 64-byte buffer requested for the archives.
    CString longText(L'\U0001F600', 40000); // 80000 UTF-16 units
    {
        // The file is declared before the archive so that it is destroyed after it: the archive
        // flushes first, then the file closes, and only then is the path reopened for reading.
        CFile file(widePath, CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store, 64);
        ar << static_cast<BYTE>(200) << static_cast<WORD>(65535) << static_cast<DWORD>(4000000000u)
           << static_cast<LONG>(-123456) << static_cast<short>(-32768) << 'z' << false << 0.1f
           << 1e300 << static_cast<LONGLONG>(-1) << static_cast<ULONGLONG>(1) << L'\u00E9';
        ar << longText << CString(L"tab\there");
        CTestPoint point(99);
        ar << static_cast<CObject *>(&point);
        ar.WriteCount(123456);
    }
    CFile file(widePath, CFile::modeRead);
    CArchive ar(&file, CArchive::load, 64);
    BYTE byte;
    WORD word;
    DWORD dword;
    LONG number;
    short small;
    char ch;
    // Starts as true so that the false read from the archive is a visible change.
    bool flag = true;
    float single;
    double real;
    LONGLONG signedLong;
    ULONGLONG unsignedLong;
    wchar_t wide;
    // The stream carries no type information for these values, so they must be extracted in the
    // order and widths in which they were stored.
    ar >> byte >> word >> dword >> number >> small >> ch >> flag >> single >> real >> signedLong >>
        unsignedLong >> wide;
    EXPECT_EQ(byte, 200);
    EXPECT_EQ(word, 65535);
    EXPECT_EQ(dword, 4000000000u);
    EXPECT_EQ(number, -123456);
    EXPECT_EQ(small, -32768);
    EXPECT_EQ(ch, 'z');
    EXPECT_FALSE(flag);
    EXPECT_FLOAT_EQ(single, 0.1f);
    EXPECT_DOUBLE_EQ(real, 1e300);
    EXPECT_EQ(signedLong, -1);
    EXPECT_EQ(unsignedLong, 1u);
    EXPECT_EQ(wide, L'\u00E9');
    CString text, tab;
    ar >> text >> tab;
    EXPECT_EQ(text, longText);
    EXPECT_EQ(tab, L"tab\there");
    CObject *object = nullptr;
    ar >> object;
    auto *point = DYNAMIC_DOWNCAST(CTestPoint, object);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->x, 99);
    // The archive created this object while loading, and the test is its only owner.
    delete point;
    EXPECT_EQ(ar.ReadCount(), 123456u);
    EXPECT_TRUE(lumarc::mfc::testing::ThrowsAndDeletes<CArchiveException>([&] { ar >> byte; }))
        << "nothing is left";
}

TEST(ArchiveLoad, NarrowStringsAreReadThroughTheCodePage) {
    // A narrow string has no Unicode marker: its length and then code-page bytes.
    std::vector<BYTE> bytes = Unhex(PythonHex(R"(
import struct
t = 'caf\u00e9 \u20ac'.encode('cp1252')
u = ('n' * 299 + '\u00fc').encode('cp1252')
print((struct.pack('<B', len(t)) + t + b'\xff' + struct.pack('<H', len(u)) + u).hex())
)"));
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    CString short_, long_;
    ar >> short_ >> long_;
    EXPECT_EQ(short_, L"caf\u00E9 \u20AC");
    EXPECT_EQ(long_, CString(L'n', 299) + L"\u00FC");
}

// Keeps strings as UTF-8 bytes behind the usual narrow length prefix, as a character-set
// archive of a later library does.
class Utf8Archive : public CArchive {
public:
    using CArchive::CArchive;
    void WriteCStringBody(const CString &text) override {
        std::string utf8 = lumarc::text::ToUtf8(text.GetString());
        // The length counts UTF-8 bytes, not characters, and FALSE selects the prefix without the
        // Unicode marker. U+00E9 is thus stored as 02 c3a9.
        AfxWriteStringLength(*this, utf8.size(), FALSE);
        Write(utf8.data(), static_cast<UINT>(utf8.size()));
    }
    void ReadCStringBody(CString &text) override {
        int charSize = 0;
        UINT_PTR length = AfxReadStringLength(*this, charSize);
        // Sized to the stored byte count first, because the read fills the string in place;
        // conversion to wide text waits until all the bytes are there.
        std::string utf8(length, '\0');
        ReadExactly(utf8.data(), static_cast<UINT>(length));
        text = lumarc::text::FromUtf8(utf8).c_str();
    }
};

TEST(ArchiveHooks, StringArraysGoThroughTheStringMembers) {
    CStringArray array;
    array.Add(L"\u00E9");
    array.Add(L"\U0001F600");
    CMemFile file;
    {
        Utf8Archive ar(&file, CArchive::store);
        array.Serialize(ar);
    }
    auto length = static_cast<size_t>(file.GetLength());
    BYTE *buffer = file.Detach();
    // Only the strings change form: the element count is still the plain word 0200, followed by a
    // two-byte and a four-byte string.
    EXPECT_EQ(Hex(buffer, length), "0200"
                                   "02c3a9"
                                   "04f09f9880");
    CMemFile input(buffer, static_cast<UINT>(length));
    Utf8Archive ar(&input, CArchive::load);
    CStringArray loaded;
    loaded.Serialize(ar);
    ASSERT_EQ(loaded.GetSize(), 2);
    EXPECT_EQ(loaded[0], L"\u00E9");
    EXPECT_EQ(loaded[1], L"\U0001F600");
    // The archive and then the file let go of the buffer before it is freed, since both would
    // otherwise still refer to it.
    ar.Close();
    input.Close();
    std::free(buffer);
}

TEST(ArchiveErrors, EndOfDataAndWrongDirection) {
    BYTE two[] = {1, 2};
    // Two bytes cannot fill the four-byte DWORD requested below, so the extraction throws instead
    // of returning a partial value.
    CMemFile file(two, 2);
    CArchive ar(&file, CArchive::load);
    DWORD value = 0;
    try {
        ar >> value;
        FAIL() << "read past the end";
    } catch (CArchiveException *e) {
        EXPECT_EQ(e->m_cause, CArchiveException::endOfFile);
        wchar_t message[200];
        EXPECT_TRUE(e->GetErrorMessage(message, 200));
        EXPECT_STREQ(message, L"An attempt was made to read an unnamed file past its end.");
        // MFC exceptions are thrown as pointers, so the handler has to release them through
        // Delete.
        e->Delete();
    }
    try {
        ar << value;
        FAIL() << "stored into a loading archive";
    } catch (CArchiveException *e) {
        EXPECT_EQ(e->m_cause, CArchiveException::readOnly);
        e->Delete();
    }
    BYTE raw[4];
    // A fresh file and archive, so that this read starts at the first byte, unaffected by the
    // failed extraction above.
    CMemFile second(two, 2);
    CArchive partial(&second, CArchive::load);
    EXPECT_EQ(partial.Read(raw, 4), 2u) << "a raw read stops at the end without throwing";
}

TEST(ArchiveLines, WriteStringAndReadStringByLine) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar.WriteString(L"first \u00E9\r\nsecond\n\nlast");
    }
    // Storing left the file position at the end, and the archive's destructor does not rewind it.
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    CString line;
    std::vector<std::wstring> lines;
    // An empty line still counts as a successful read, so the loop goes on past "\n\n". The
    // unterminated "last" is returned too, and only the call after it ends the loop.
    while (ar.ReadString(line))
        lines.emplace_back(line.GetString());
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"first \u00E9", L"second", L"", L"last"}));
}

} // namespace
