// CString from the caller's side: searching and editing with the framework's clamping rules,
// non-ASCII and astral characters, case and comparison through ICU, buffers and BSTRs.
#include <afx.h>

#include "mfc_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// U+1F600 (one wchar_t here, a surrogate pair in UTF-16), U+00E9, U+20AC, U+FF41 (full width a).
const wchar_t kGrin[] = L"\U0001F600";

TEST(CStringConstruction, FromWideNarrowRepeatedAndCounted) {
    EXPECT_EQ(CString(L"abc"), L"abc");
    EXPECT_TRUE(CString(static_cast<const wchar_t *>(nullptr)).IsEmpty());
    // Narrow text goes through the ANSI code page (1252 unless $LUMARC_ACP says otherwise):
    // 0xE9 is e-acute, 0x80 the euro sign.
    EXPECT_EQ(CString("caf\xE9 \x80"), L"caf\u00E9 \u20AC");
    EXPECT_EQ(CString(L'x', 3), L"xxx");
    EXPECT_EQ(CString('y', 2), L"yy");
    EXPECT_TRUE(CString(L'x', 0).IsEmpty());
    EXPECT_EQ(CString(L"abcdef", 3), L"abc");
    // The counted constructor keeps the embedded null, so the length is 3; a terminator search
    // would stop at 1.
    CString withNul(L"a\0b", 3);
    EXPECT_EQ(withNul.GetLength(), 3);
}

TEST(CStringConstruction, NegativeLengthIsRefused) {
    // The framework throws exceptions as pointers, so the expected type is a pointer too.
    EXPECT_THROW(CString(L"abc", -1), CInvalidArgException *);
}

TEST(CStringOperators, ConcatenationAndComparison) {
    CString s = L"ab";
    s += L"c";
    s += L'd';
    s += CString(L"e");
    s += "f";
    EXPECT_EQ(s, L"abcdef");
    EXPECT_EQ(CString(L"x") + L"y" + L'z', L"xyz");
    EXPECT_EQ(L"<" + CString(L"x") + L">", L"<x>");
    EXPECT_TRUE(CString(L"abc") != L"abd");
    EXPECT_TRUE(CString(L"abc") < CString(L"abd"));
    EXPECT_TRUE(L"b" > CString(L"a"));
    EXPECT_TRUE(CString(L"Abc") != L"abc");
    EXPECT_TRUE(CString(L"a") == L'a');
}

TEST(CStringAccess, IndexRules) {
    CString s = L"ab\U0001F600";
    EXPECT_EQ(s.GetLength(), 3);
    EXPECT_EQ(s[2], L'\U0001F600');
    // The index equal to the length reads the terminator, but SetAt refuses the same index below,
    // so the terminator cannot be overwritten.
    EXPECT_EQ(s.GetAt(3), L'\0');
    EXPECT_THROW(s.GetAt(4), CInvalidArgException *);
    EXPECT_THROW(s.GetAt(-1), CInvalidArgException *);
    s.SetAt(0, L'\u00E9');
    EXPECT_EQ(s, L"\u00E9b\U0001F600");
    EXPECT_THROW(s.SetAt(3, L'x'), CInvalidArgException *);
}

struct ExtractCase {
    const char *what;
    CString actual;
    const wchar_t *expected;
};

TEST(CStringExtract, LeftRightMidClampAsTheFrameworkDoes) {
    const CString s = L"h\u00E9llo\U0001F600";
    // A start below 0 moves to 0 without shortening the count: Mid(-2, 3) gives three characters,
    // not one. A count past the end is cut, so Mid(4, 99) gives the last two, and a negative count
    // gives nothing.
    const ExtractCase cases[] = {
        {"Left(2)", s.Left(2), L"h\u00E9"},
        {"Left(-1)", s.Left(-1), L""},
        {"Left(99)", s.Left(99), L"h\u00E9llo\U0001F600"},
        {"Right(2)", s.Right(2), L"o\U0001F600"},
        {"Right(-3)", s.Right(-3), L""},
        {"Right(99)", s.Right(99), L"h\u00E9llo\U0001F600"},
        {"Mid(1)", s.Mid(1), L"\u00E9llo\U0001F600"},
        {"Mid(-5)", s.Mid(-5), L"h\u00E9llo\U0001F600"},
        {"Mid(6)", s.Mid(6), L""},
        {"Mid(9)", s.Mid(9), L""},
        {"Mid(1,2)", s.Mid(1, 2), L"\u00E9l"},
        {"Mid(4,99)", s.Mid(4, 99), L"o\U0001F600"},
        {"Mid(-2,3)", s.Mid(-2, 3), L"h\u00E9l"},
        {"Mid(2,-1)", s.Mid(2, -1), L""},
        {"Mid(7,1)", s.Mid(7, 1), L""},
        {"SpanIncluding", CString(L"0123ab").SpanIncluding(L"0123456789"), L"0123"},
        {"SpanIncluding none", CString(L"ab12").SpanIncluding(L"0123456789"), L""},
        {"SpanExcluding", CString(L"key=value").SpanExcluding(L"=;"), L"key"},
        {"SpanExcluding all", CString(L"plain").SpanExcluding(L"=;"), L"plain"},
    };
    for (const ExtractCase &c : cases)
        EXPECT_STREQ(c.actual, c.expected) << c.what;
}

struct FindCase {
    const char *what;
    int actual;
    int expected;
};

TEST(CStringFind, PositionsOrMinusOne) {
    // Positions: a 0, U+00E9 1, emoji 2, b 3, emoji 4, c 5; the length is 6.
    const CString s = L"a\u00E9\U0001F600b\U0001F600c";
    // Unlike Mid, a negative start is not moved to 0 but finds nothing. Empty text matches at its
    // start, even at 6, the end. FindOneOf returns the earliest position in the string, whatever
    // the order of the set: for "cb" that is b at 3, not c at 5.
    const FindCase cases[] = {
        {"char", s.Find(L'\U0001F600'), 2},
        {"char from", s.Find(L'\U0001F600', 3), 4},
        {"char none", s.Find(L'z'), -1},
        {"char start at length", s.Find(L'c', 6), -1},
        {"char negative start", s.Find(L'a', -1), -1},
        {"text", s.Find(L"b\U0001F600"), 3},
        {"text from", s.Find(L"\U0001F600", 3), 4},
        {"text none", s.Find(L"bc"), -1},
        {"text start beyond", s.Find(L"c", 7), -1},
        {"empty text", s.Find(L""), 0},
        {"empty text at end", s.Find(L"", 6), 6},
        {"reverse", s.ReverseFind(L'\U0001F600'), 4},
        {"reverse none", s.ReverseFind(L'x'), -1},
        {"one of", s.FindOneOf(L"cb"), 3},
        {"one of none", s.FindOneOf(L"xyz"), -1},
        {"one of empty set", s.FindOneOf(L""), -1},
    };
    for (const FindCase &c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(CStringEdit, ReplaceRemoveDeleteInsertReportCounts) {
    CString menu = L"Save & Close && Exit";
    // Inserted text is not searched again: the three ampersands become six, and the scan does not
    // loop on its own output.
    EXPECT_EQ(menu.Replace(L"&", L"&&"), 3);
    EXPECT_EQ(menu, L"Save && Close &&&& Exit");

    CString s = L"a\U0001F600a\U0001F600";
    EXPECT_EQ(s.Replace(L'\U0001F600', L'-'), 2);
    EXPECT_EQ(s, L"a-a-");
    EXPECT_EQ(s.Replace(L"", L"x"), 0);
    EXPECT_EQ(s.Replace(L"a-", L""), 2);
    EXPECT_TRUE(s.IsEmpty());

    CString lines = L"one\r\ntwo\r\n";
    EXPECT_EQ(lines.Remove(L'\r'), 2);
    EXPECT_EQ(lines, L"one\ntwo\n");

    CString d = L"abcdef";
    // Delete returns the new length, not the number removed: 6 - 2 = 4. A count past the end is
    // cut, an index past the end removes nothing, and a negative index counts as 0.
    EXPECT_EQ(d.Delete(1, 2), 4);
    EXPECT_EQ(d, L"adef");
    EXPECT_EQ(d.Delete(3, 10), 3);
    EXPECT_EQ(d, L"ade");
    EXPECT_EQ(d.Delete(9, 1), 3);
    EXPECT_EQ(d.Delete(-4, 1), 2);
    EXPECT_EQ(d, L"de");

    CString i = L"ac";
    EXPECT_EQ(i.Insert(1, L'b'), 3);
    // Insert clamps too, -5 to the front and 99 to the end, and returns the new length.
    EXPECT_EQ(i.Insert(-5, L"<"), 4);
    EXPECT_EQ(i.Insert(99, L"\U0001F600"), 5);
    EXPECT_EQ(i, L"<abc\U0001F600");
}

TEST(CStringCase, UpperLowerPerCodePointIncludingFullWidth) {
    CString s = L"stra\u00DFe \u00E9t\u00E9 \uFF41\uFF42 \u03C3 \U00010428";
    s.MakeUpper();
    // U+00DF has no single-character upper case and stays; U+10428 (Deseret) maps to U+10400.
    EXPECT_EQ(s, L"STRA\u00DFE \u00C9T\u00C9 \uFF21\uFF22 \u03A3 \U00010400");
    // Lower-casing restores the text: the capital sigma comes back as U+03C3, not as the final
    // form U+03C2.
    s.MakeLower();
    EXPECT_EQ(s, L"stra\u00DFe \u00E9t\u00E9 \uFF41\uFF42 \u03C3 \U00010428");
    CString r = L"ab\U0001F600";
    EXPECT_EQ(r.MakeReverse(), L"\U0001F600ba");
}

TEST(CStringTrim, WhiteSpaceOrGivenCharacters) {
    CString s = L" \t\u3000 text \r\n";
    // Trim changes the string in place, so each check works on a copy and s keeps its white space,
    // U+3000 (ideographic space) included.
    EXPECT_EQ(CString(s).Trim(), L"text");
    EXPECT_EQ(CString(s).TrimLeft(), L"text \r\n");
    EXPECT_EQ(CString(s).TrimRight(), L" \t\u3000 text");
    EXPECT_EQ(CString(L"xxaxx").Trim(L'x'), L"a");
    EXPECT_EQ(CString(L"-=a=-").TrimLeft(L"=-"), L"a=-");
    EXPECT_EQ(CString(L"-=a=-").TrimRight(L"=-"), L"-=a");
    EXPECT_EQ(CString(L"   ").Trim(), L"");
}

TEST(CStringCompare, OrdinalFoldedAndCollated) {
    EXPECT_EQ(CString(L"abc").Compare(L"abc"), 0);
    EXPECT_LT(CString(L"ABC").Compare(L"abc"), 0);
    EXPECT_GT(CString(L"abd").Compare(L"abc"), 0);
    EXPECT_LT(CString(L"ab").Compare(L"abc"), 0);
    EXPECT_EQ(CString(L"Stra\u00C9E").CompareNoCase(L"stra\u00E9e"), 0);
    EXPECT_EQ(CString(L"\uFF21").CompareNoCase(L"\uFF41"), 0);
    EXPECT_EQ(CString(L"\u03A3").CompareNoCase(L"\u03C2"), 0); // final sigma folds to sigma
    EXPECT_LT(CString(L"apple").CompareNoCase(L"BANANA"), 0);
    // Ordinal order puts every capital letter first; collation interleaves the cases.
    EXPECT_LT(CString(L"Zebra").Compare(L"apple"), 0);
    EXPECT_GT(CString(L"Zebra").Collate(L"apple"), 0);
    EXPECT_LT(CString(L"\u00E9clair").Collate(L"fig"), 0);
    EXPECT_EQ(CString(L"ABC").CollateNoCase(L"abc"), 0);
    EXPECT_NE(CString(L"ABC").Collate(L"abc"), 0);
    EXPECT_NE(CString(L"\u00E9").CollateNoCase(L"e"), 0); // accents still count
}

TEST(CStringTokenize, WalksTokensAndEndsWithMinusOne) {
    CString s = L";;one;two;;\U0001F600;";
    int position = 0;
    std::vector<std::wstring> tokens;
    // position carries the scan from call to call and becomes -1 only when no token is left, so it
    // is tested after a call and before its token is used; the emoji, though last, still comes
    // with a valid position. Runs of delimiters yield no empty tokens.
    for (CString token = s.Tokenize(L";", position); position != -1;
         token = s.Tokenize(L";", position))
        tokens.emplace_back(token.GetString());
    EXPECT_EQ(tokens, (std::vector<std::wstring>{L"one", L"two", L"\U0001F600"}));
    int start = -1;
    EXPECT_THROW(s.Tokenize(L";", start), CInvalidArgException *);
}

TEST(CStringBuffer, GetBufferReleaseBuffer) {
    CString s = L"abc";
    wchar_t *buffer = s.GetBuffer(10);
    EXPECT_EQ(std::wstring(buffer), L"abc");
    // Ten characters, exactly what GetBuffer(10) made room for besides the terminator.
    // ReleaseBuffer without an argument then finds the length by looking for that terminator.
    wcscpy(buffer, L"/usr/lib/\U0001F600");
    s.ReleaseBuffer();
    EXPECT_EQ(s, L"/usr/lib/\U0001F600");
    EXPECT_EQ(s.GetLength(), 10);

    buffer = s.GetBuffer(4);
    s.ReleaseBuffer(4);
    EXPECT_EQ(s, L"/usr");

    // The length is set to 2 at once, leaving "/u", and the write below turns it into "/x".
    wchar_t *fixed = s.GetBufferSetLength(2);
    fixed[1] = L'x';
    s.ReleaseBuffer(2);
    EXPECT_EQ(s, L"/x");
    EXPECT_THROW(s.ReleaseBuffer(3), CInvalidArgException *);
}

TEST(CStringBstr, AllocSysStringKeepsLengthPrefixAndTerminator) {
    CString s = L"a\u00E9\U0001F600";
    BSTR b = s.AllocSysString();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(SysStringByteLen(b), 3u * sizeof(wchar_t));
    uint32_t prefix;
    // A BSTR points at its first character; the byte count sits in the four bytes before it: 3 * 4
    // = 12 with the four-byte wchar_t. Copying avoids reading it through a pointer of another
    // type.
    std::memcpy(&prefix, reinterpret_cast<const char *>(b) - 4, 4);
    EXPECT_EQ(prefix, 3u * sizeof(wchar_t));
    EXPECT_EQ(std::wstring(b), L"a\u00E9\U0001F600");
    EXPECT_EQ(b[3], L'\0');

    BSTR same = b;
    // The old string is released and same receives the new one, so b must not be used or freed
    // after the call.
    EXPECT_TRUE(SysReAllocString(&same, L"longer text"));
    EXPECT_EQ(SysStringLen(same), 11u);
    SysFreeString(same);
    SysFreeString(nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);

    BSTR odd = SysAllocStringByteLen("abcde", 5);
    EXPECT_EQ(SysStringByteLen(odd), 5u);
    // Five bytes hold one whole four-byte wchar_t, so the character length rounds down to 1.
    EXPECT_EQ(SysStringLen(odd), 1u);
    SysFreeString(odd);
}

TEST(CStringResourceId, PointerBelow64KLoadsTheString) {
    // 0xF001 is the framework's "no error message" text, always present.
    CString s(reinterpret_cast<const wchar_t *>(static_cast<uintptr_t>(0xF001)));
    EXPECT_EQ(s, L"No error message is available.");
    CString missing = L"kept";
    // A failed load leaves the old text in place, which is why missing starts out non-empty.
    EXPECT_FALSE(missing.LoadString(0xFFF0));
    EXPECT_EQ(missing, L"kept");
}

} // namespace
