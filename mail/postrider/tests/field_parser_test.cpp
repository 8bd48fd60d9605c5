// The fields grammar of a mail body: named lines, braced blocks, free text for the default
// field, and the two syntax errors with their line numbers.
#include "FieldParser.h"
#include "HandlerErrors.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using postrider::FieldDescs;
using postrider::ParseFields;

// Runs ParseFields over complete field texts and compares the result with literal lists, using
// Description as the default field. Parse copies the returned descriptions into Member values that
// can be compared and printed; ParseError turns a raised BasicError into its description after
// checking code and source. The flag passed along says whether the default field may hold several
// lines. The last test drives ReadNextLine alone and shows the line counting on which the numbers
// in the error texts rest.
struct Member {
    std::wstring name;
    long command;
    std::wstring value;
    // EXPECT_EQ compares the vectors element by element through this operator, so order and number
    // of fields count as well.
    bool operator==(const Member &other) const {
        return name == other.name && command == other.command && value == other.value;
    }
};

// Found by Google Test when a comparison fails. Breaks are written out as \r and \n because
// several cases differ in nothing else; other characters are narrowed to char, which affects the
// printout only.
std::ostream &operator<<(std::ostream &out, const Member &m) {
    std::string value;
    for (wchar_t c : m.value)
        value += c == L'\n'   ? std::string("\\n")
                 : c == L'\r' ? std::string("\\r")
                              : std::string(1, static_cast<char>(c));
    return out << "{" << std::string(m.name.begin(), m.name.end()) << "," << m.command << ",\""
               << value << "\"}";
}

std::vector<Member> Parse(const std::wstring &text, bool multi = true,
                          const std::wstring &defaultField = L"Description") {
    std::vector<Member> members;
    for (const postrider::FieldDesc &field : ParseFields(text, multi, defaultField))
        members.push_back({field.Name, field.Command, field.Value});
    return members;
}

// Returns a marker text when nothing is raised, so a test can expect success and failure through
// the same call. Exceptions of other types pass through and fail the test.
std::wstring ParseError(const std::wstring &text, bool multi) {
    try {
        ParseFields(text, multi, L"Description");
    } catch (const postrider::BasicError &error) {
        EXPECT_EQ(error.Hresult(), static_cast<HRESULT>(0x80040BBC));
        EXPECT_EQ(error.Source(), L"Postrider.MessageHandler");
        return error.Description();
    }
    return L"(no error)";
}

TEST(FieldParser, ReadsNamedLinesBlocksAndFreeText) {
    struct Case {
        const char *what;
        std::wstring text;
        bool multi;
        std::vector<Member> expected;
    };
    // The number in an expected member is 1 for a value from a single line and 2 for a multi-line
    // one; default text gets 2 or 1 according to the flag. One blank after the colon is dropped,
    // so "Severity:  2" keeps " 2". Named blocks come back with LF breaks whatever the input had,
    // whereas free text keeps its CR LF. Repeated names stay separate members in their order.
    const Case cases[] = {
        {"empty", L"", true, {}},
        {"one field", L"Severity: 2", false, {{L"Severity", 1, L"2"}}},
        {"two blanks keep one", L"Severity:  2", false, {{L"Severity", 1, L" 2"}}},
        {"full-width colon", L"Severity\xFF1A 2", false, {{L"Severity", 1, L"2"}}},
        {"ideographic space after colon",
         L"Owner:\x3000"
         L"bob",
         false,
         {{L"Owner", 1, L"bob"}}},
        {"name and colon only", L"Severity:", false, {{L"Severity", 1, L""}}},
        {"line starting with colon dropped", L": orphan", false, {}},
        {"colon in free text", L"Call me at 10:30", false, {{L"Call me at 10", 1, L"30"}}},
        {"ignored lines",
         L"Subject: x\r\nFrom: y\r\n# note\r\n  #indented\r\n(See attached file: a.txt)\r\n",
         true,
         {}},
        {"free text, multi-line default",
         L"first line\r\nsecond line\r\n",
         true,
         {{L"Description", 2, L"first line\r\nsecond line\r\n"}}},
        {"free text, single-line default",
         L"only line\r\n",
         false,
         {{L"Description", 1, L"only line\r\n"}}},
        {"braced block CR LF",
         L"{Notes: first\r\nsecond\r\n}\r\n",
         true,
         {{L"Notes", 2, L"first\nsecond\n"}}},
        {"braced block keeps bare LF breaks",
         L"{Notes: first\nsecond\n}\n",
         true,
         {{L"Notes", 2, L"first\nsecond\n"}}},
        {"braced block keeps inner lines as they are",
         L"{Notes: a\r\n  # not a comment\r\nend\r\nx: y\r\n\r\n} \r\n",
         true,
         {{L"Notes", 2, L"a\n  # not a comment\nend\nx: y\n\n"}}},
        {"unnamed block replaces free text when multi-line",
         L"dropped\r\n{\r\nkept\r\n}\r\n",
         true,
         {{L"Description", 2, L"\r\n\nkept\n"}}},
        {"unnamed block dropped when single-line",
         L"{\r\nkept\r\n}\r\nSeverity: 1",
         false,
         {{L"Severity", 1, L"1"}}},
        {"same name twice", L"A: 1\r\nA: 2", false, {{L"A", 1, L"1"}, {L"A", 1, L"2"}}},
        {"end stops the fields", L"A: 1\r\n END \r\nB: 2\r\n", true, {{L"A", 1, L"1"}}},
        {"default text comes last",
         L"text\r\nA: 1\r\n",
         true,
         {{L"A", 1, L"1"}, {L"Description", 2, L"text\r\n"}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Parse(c.text, c.multi), c.expected) << c.what;
}

TEST(FieldParser, FreeTextThatCannotFitASingleLineFieldFailsInTheFirstPass) {
    // The second free line is line 3 of the reader's count (CR LF gives two lines each).
    EXPECT_EQ(ParseError(L"one\r\ntwo\r\n", false),
              L"Syntax error in fields part of message , line 3: Could not write Multi-line text "
              L"into a single-line default field");
    // The first pass reads past "end" and counts a line of blanks, but not one character.
    EXPECT_NE(ParseError(L"one\nend\n", false), L"(no error)");
    // Three blanks are enough to fail, although the line holds nothing visible; the single "x" in
    // the next check is not.
    EXPECT_NE(ParseError(L"one\n   \n", false), L"(no error)");
    EXPECT_EQ(ParseError(L"one\nx\n", false), L"(no error)");
    // An indented comment counts as free text in the first pass.
    EXPECT_NE(ParseError(L"one\n #comment\n", false), L"(no error)");
    // Only a "#" in the first column is skipped here, in contrast to the indented one above.
    EXPECT_EQ(ParseError(L"one\n#comment\n", false), L"(no error)");
}

TEST(FieldParser, BlockWithoutClosingLineNamesTheField) {
    // The closing brace has to stand in the first column: " }" is taken as content, whereas a
    // blank after the brace is accepted in the cases above. The reader then runs to the end of the
    // text, and three CR LF lines count as 6.
    EXPECT_EQ(ParseError(L"{Notes: first\r\nsecond\r\n }\r\n", true),
              L"Syntax error in fields part of message , line 6: missing terminator for "
              L"multiline field Notes");
}

TEST(FieldParser, LineReaderStepsOverOneBreakCharacter) {
    // The reader stops at CR and steps over it alone, so the LF at position 3 is read as an empty
    // line of its own before "b".
    const std::wstring text = L"a\r\nb\nc";
    long position = 1;
    std::wstring line;
    std::vector<std::wstring> lines;
    while (postrider::ReadNextLine(position, text, line))
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"a", L"", L"b", L"c"}));
    // One past the 6 characters of the text; the call that fails leaves the position there and
    // empties the line.
    EXPECT_EQ(position, 7);
    EXPECT_EQ(line, L"");
}

} // namespace
