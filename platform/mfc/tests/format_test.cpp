// CString::Format with the Windows wide rules, through both argument paths (the typed template
// and FormatV's va_list): conversions, flags, widths, sizes, texts of both widths, non-ASCII and
// astral characters.
#include <afx.h>

#include "mfc_test_support.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// The typed path: the template sees each argument's real type, so Format can check or convert it
// against the conversion in the text.
template <typename... Args> CString Typed(const wchar_t *format, const Args &...args) {
    CString s;
    s.Format(format, args...);
    return s;
}

// The va_list path: types are lost in the variadic call, so FormatV can go by the format text
// alone. A wrong or missing argument cannot be noticed here, which is why the tests of such
// mistakes use Typed.
CString ThroughVaList(const wchar_t *format, ...) {
    va_list args;
    va_start(args, format);
    CString s;
    s.FormatV(format, args);
    va_end(args);
    return s;
}

// Holds both results already formatted. The work happens while the table is built, so an exception
// from a bad format appears there and not in the loop.
struct FormatCase {
    const char *what;
    CString typed;
    CString vaList;
    const wchar_t *expected;
};

// Fills the typed and vaList fields of a row from one argument list, which it evaluates twice. It
// needs at least one argument after the format.
#define BOTH(format, ...) Typed(format, __VA_ARGS__), ThroughVaList(format, __VA_ARGS__)

TEST(CStringFormat, ConversionsGiveTheSameTextThroughBothPaths) {
    // Named variables keep the pointer types, so the typed path can tell a null narrow text from a
    // null wide one; a bare nullptr would carry neither.
    const char *narrowNull = nullptr;
    const wchar_t *wideNull = nullptr;
    // Some rows need working out. With %hd, 70000 loses its upper bits and becomes 70000 - 65536 =
    // 4464, and 65537 becomes 1. A precision counts an astral character as one, so %.2s keeps the
    // emoji and "b". The flag in %06s pads text with zeros too. A null text is formatted as
    // "(null)" and obeys the precision, so %.3s gives "(nu".
    const FormatCase cases[] = {
        {"decimal", BOTH(L"%d|%i|%u", -42, 17, 3000000000u), L"-42|17|3000000000"},
        {"hex and octal", BOTH(L"%x|%X|%04x|%02X|%o|%#x", 255, 255, 10, 7, 8, 255),
         L"ff|FF|000a|07|10|0xff"},
        {"width and flags", BOTH(L"[%5d][%-5d][%05d][%+d][% d]", 42, 42, 42, 42, 42),
         L"[   42][42   ][00042][+42][ 42]"},
        {"star width and precision", BOTH(L"[%*d][%-*d][%.*f]", 4, 7, 3, 7, 2, 3.14159),
         L"[   7][7  ][3.14]"},
        {"l is 32 bits", BOTH(L"%ld|%lu|%lx", 1234567, 4000000000u, 0xABCDu),
         L"1234567|4000000000|abcd"},
        {"64 bits",
         BOTH(L"%lld|%I64d|%I64u|%llx", -9000000000LL, LLONG_MIN, ULLONG_MAX, 0x1FFFFFFFFULL),
         L"-9000000000|-9223372036854775808|18446744073709551615|1ffffffff"},
        {"h is 16 bits", BOTH(L"%hd|%hu", 70000, 65537), L"4464|1"},
        {"reals", BOTH(L"%f|%.2f|%e|%g|%G|%8.3f", 1.5, 2.346, 12345.678, 0.0001, 1e20, -3.14159),
         L"1.500000|2.35|1.234568e+04|0.0001|1E+20|  -3.142"},
        {"wide text", BOTH(L"%s;%ls;%ws", L"\u00E9t\u00E9", L"\U0001F600", L"x"),
         L"\u00E9t\u00E9;\U0001F600;x"},
        {"narrow text through the code page", BOTH(L"%S|%hs", "caf\xE9", "\x80"),
         L"caf\u00E9|\u20AC"},
        {"text width and precision",
         BOTH(L"[%6s][%-6s][%.2s][%06s]", L"ab", L"ab", L"\U0001F600bc", L"ab"),
         L"[    ab][ab    ][\U0001F600b][0000ab]"},
        {"null texts", BOTH(L"%s|%S|%.3s", wideNull, narrowNull, wideNull), L"(null)|(null)|(nu"},
        {"characters", BOTH(L"%c%c|%C|%lc|%hc", L'\u00E9', L'\U0001F600', 'A', L'\u20AC', 0x80),
         L"\u00E9\U0001F600|A|\u20AC|\u20AC"},
        {"percent", BOTH(L"100%% of %d", 5), L"100% of 5"},
        {"product forms",
         BOTH(L"%s  (%s  (%s))|N&ew %s|&%d |%s,%d", L"a", L"b", L"c", L"Query", 3, L"x", 9),
         L"a  (b  (c))|N&ew Query|&3 |x,9"},
    };
    for (const FormatCase &c : cases) {
        EXPECT_STREQ(c.typed, c.expected) << c.what << " (typed)";
        EXPECT_STREQ(c.vaList, c.expected) << c.what << " (va_list)";
    }
}

TEST(CStringFormat, TypedArgumentsAcceptCStringAndWideningValues) {
    CString name = L"n\u00E4me\U0001F600";
    EXPECT_EQ(Typed(L"<%s>", name), L"<n\u00E4me\U0001F600>");
    // A narrow text given to %s and a wide one to %S still print correctly: the type is known.
    EXPECT_EQ(Typed(L"%s|%S", "caf\xE9", L"wide"), L"caf\u00E9|wide");
    // A 64-bit long given to %d is cut to 32 bits, as the Windows int it stands for.
    EXPECT_EQ(Typed(L"%d", 0x100000005L), L"5");
    EXPECT_EQ(Typed(L"%ld", static_cast<LONG>(-7)), L"-7");
    enum Colour { red = 3 };
    // Enums and small integers widen to the conversion's type: red gives 3, and the BYTE 200 stays
    // positive.
    EXPECT_EQ(Typed(L"%d|%u", red, static_cast<BYTE>(200)), L"3|200");
    // An integer given to a real conversion is converted by value. Through a va_list the same call
    // would read an argument of the wrong type.
    EXPECT_EQ(Typed(L"%.1f", 2), L"2.0");
}

TEST(CStringFormat, PointersAreSixteenUpperCaseDigits) {
    const void *p = reinterpret_cast<const void *>(static_cast<uintptr_t>(0xBEEF));
    // 0xBEEF has four digits, so twelve zeros go before them, with no 0x prefix.
    EXPECT_EQ(Typed(L"%p", p), L"000000000000BEEF");
    EXPECT_EQ(ThroughVaList(L"%p", p), L"000000000000BEEF");
}

TEST(CStringFormat, MissingArgumentsAndMistakes) {
    // A missing argument is formatted as zero or as a null text, while an argument of the wrong
    // kind, such as a number for %s, throws. The exception is thrown by pointer, hence the star in
    // the expected type.
    EXPECT_EQ(Typed(L"%d-%s"), L"0-(null)");
    EXPECT_THROW(Typed(L"%s", 5), CInvalidArgException *);
    EXPECT_THROW(Typed(L"%f", L"text"), CInvalidArgException *);
    // An unknown conversion is copied as it stands, but a lone percent sign at the end is dropped.
    EXPECT_EQ(Typed(L"unknown %y conversion"), L"unknown %y conversion");
    EXPECT_EQ(Typed(L"trailing %"), L"trailing ");
}

TEST(CStringFormat, AppendFormatAndFormatById) {
    CString s = L"a";
    s.AppendFormat(L"-%d-%s", 1, L"b");
    EXPECT_EQ(s, L"a-1-b");
    // An unsigned first argument selects the overload that loads the format from string resource
    // 403. Format replaces the earlier "a-1-b", where AppendFormat had kept the "a".
    s.Format(403u, 40, L"\u00E9");
    EXPECT_EQ(s, L"Count: 40 \u00E9");
}

TEST(CStringFormat, FormatMessageFillsNumberedInserts) {
    CString s;
    // Inserts are picked by number, not by position, so the second argument comes first and the
    // first is used twice. An insert without a format between exclamation marks is taken as text;
    // %2!04x! formats 255 as 00ff.
    s.FormatMessage(L"%2 before %1 (%1)", L"one", CString(L"tw\u00F6"));
    EXPECT_EQ(s, L"tw\u00F6 before one (one)");
    s.FormatMessage(L"%1!d! items, %2!04x!", 12, 255);
    EXPECT_EQ(s, L"12 items, 00ff");
}

} // namespace
