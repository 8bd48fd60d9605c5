// The fields part of a mail. Two passes: the first only decides whether free text fits a
// single-line default field, the second builds the field list.
#include "FieldParser.h"

#include "HandlerErrors.h"
#include "StringFunctions.h"
#include "TextUtil.h"

namespace postrider {

namespace {

// Turns the text of a mail into an ordered list of field values. ParseFieldLines walks the text
// twice with ReadNextLine, which carries a 1-based position: CountFreeText first rejects free text
// that a single-line default field cannot hold, then the second walk adds named lines and braced
// blocks as it meets them and gathers free text for the default field. Syntax errors leave through
// RaiseFieldSyntaxError, so a caller of ParseFields gets a whole list or an exception.
constexpr wchar_t kFullWidthColon = 0xFF1A;

long ColonPosition(const std::wstring &line) {
    size_t at = line.find(L':');
    // The full-width colon counts only when the line has no ASCII colon, even if it stands further
    // left.
    if (at == std::wstring::npos)
        at = line.find(kFullWidthColon);
    return at == std::wstring::npos ? 0 : static_cast<long>(at) + 1;
}

bool IsClosingLine(const std::wstring &line) {
    return !line.empty() && line[0] == L'}' && TrimBlanks(line).size() == 1;
}

bool IsBreak(wchar_t c) { return c == L'\r' || c == L'\n'; }

// Whether the line just read ended at a break character (not at the end of the text).
bool EndedByBreak(const std::wstring &text, long position) {
    // After a break, `position` is the break's index plus 2, so position - 2 points at it; at the
    // end of the text it points at the last character, which is no break.
    return position >= 2 && static_cast<size_t>(position - 2) < text.size() &&
           IsBreak(text[static_cast<size_t>(position - 2)]);
}

// The empty line the reader gives for the LF of a CR LF pair: not a line of the mail.
bool IsPairTail(const std::wstring &text, const std::wstring &line, long position) {
    // In "a\r\nb" the first read leaves position 3, the second gives an empty line and position 4:
    // indexes 2 and 1 then hold LF and CR.
    return line.empty() && position >= 3 && text[static_cast<size_t>(position - 2)] == L'\n' &&
           text[static_cast<size_t>(position - 3)] == L'\r';
}

void CountFreeText(const std::wstring &text, bool multiLine) {
    long position = 1;
    long lineNumber = 0;
    long freeText = 0;
    bool inBlock = false;
    std::wstring line;
    while (ReadNextLine(position, text, line)) {
        ++lineNumber;
        const long colon = ColonPosition(line);
        if (!line.empty() && line[0] == L'{')
            inBlock = true;
        else if (IsClosingLine(line))
            inBlock = false;
        // Tested as written: leading blanks count here, unlike in the second pass.
        const bool isFree = !line.empty() && !StartsWith(line, L"#") &&
                            !StartsWith(line, L"Subject:") && !StartsWith(line, L"From:") &&
                            !StartsWith(line, L"}") && TrimBlanks(line).size() != 1 && !inBlock &&
                            colon == 0;
        if (isFree)
            ++freeText;
        // The second free line raises, before ParseFieldLines has added a field.
        if (!multiLine && freeText > 1)
            RaiseFieldSyntaxError(
                L"Could not write Multi-line text into a single-line default field", lineNumber);
    }
}

} // namespace

bool ReadNextLine(long &position, const std::wstring &text, std::wstring &line) {
    if (position < 1 || static_cast<size_t>(position) > text.size()) {
        line.clear();
        return false;
    }
    const size_t from = static_cast<size_t>(position - 1);
    const size_t at = text.find_first_of(L"\r\n", from);
    if (at == std::wstring::npos) {
        line = text.substr(from);
        position = static_cast<long>(text.size()) + 1;
    } else {
        line = text.substr(from, at - from);
        // Going from index to 1-based position adds one, stepping over the break another.
        position = static_cast<long>(at) + 2;
    }
    return true;
}

void RaiseFieldSyntaxError(const std::wstring &message, long line) {
    Raise(kErrFieldSyntax, kHandlerSource,
          L"Syntax error in fields part of message , line " + std::to_wstring(line) + L": " +
              message);
}

FieldDescs ParseFields(const std::wstring &text, bool multiLine, const std::wstring &defaultField) {
    FieldDescs fields;
    ParseFieldLines(text, fields, multiLine, defaultField);
    return fields;
}

void ParseFieldLines(const std::wstring &text, FieldDescs &fields, bool multiLine,
                     const std::wstring &defaultField) {
    CountFreeText(text, multiLine);

    long position = 1;
    long lineNumber = 0;
    std::wstring defaultText;
    std::wstring line;
    while (ReadNextLine(position, text, line)) {
        ++lineNumber;
        std::wstring name;
        bool braced = false;
        line = TrimLeadingBlanks(line);
        // A line with just this word, in any letter case, ends the fields; what follows it is not
        // parsed.
        if (Lower(TrimBlanks(line)) == L"end")
            break;
        // HandleCurrentMail may put "From:" and "Subject:" lines before the body; they are dropped
        // here.
        if (line.empty() || StartsWith(line, L"#") || StartsWith(line, L"Subject:") ||
            StartsWith(line, L"(See attached file:") || StartsWith(line, L"From:"))
            continue;
        if (line[0] == L'{') {
            braced = true;
            line.erase(0, 1);
        }
        const long colon = ColonPosition(line);
        if (colon == 0 && !braced) {
            defaultText += line + L"\r\n";
            continue;
        }
        if (colon > 0) {
            name = TrimBlanks(Extract(line, 1, colon - 1));
            Remove(line, 1, 1);
        }
        if (braced) {
            std::wstring value = TrimBlanks(line);
            std::wstring inner;
            for (;;) {
                if (!ReadNextLine(position, text, inner))
                    RaiseFieldSyntaxError(L"missing terminator for multiline field " + name,
                                          lineNumber);
                ++lineNumber;
                // Every line break inside the block stays one LF, whether the mail breaks
                // its lines with CR LF, LF or CR.
                if (IsPairTail(text, inner, position))
                    continue;
                const bool closing = IsClosingLine(inner);
                // The break goes in before the line's own text, since it separates that text from
                // what came before: "{a", "b", "}" gives "a", then "a\nb" and, when a break
                // follows the closing brace, "a\nb\n".
                if (EndedByBreak(text, position))
                    value += L'\n';
                if (closing)
                    break;
                value += inner;
            }
            if (!name.empty())
                fields.Add(value, kFieldMultiLine, name);
            else if (multiLine)
                defaultText = L"\r\n" + value;
            continue;
        }
        // One blank after the colon belongs to the notation; further ones stay in the value.
        if (!line.empty() && (line[0] == L' ' || line[0] == kIdeographicSpace))
            line.erase(0, 1);
        if (!name.empty())
            fields.Add(line, kFieldSingleLine, name);
    }
    // Added last, so FillAndCommit sets the default field after the named ones.
    if (!defaultText.empty())
        fields.Add(defaultText, multiLine ? kFieldMultiLine : kFieldSingleLine, defaultField);
}

} // namespace postrider
