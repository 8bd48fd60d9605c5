// Mail body conversion. Each converter catches its own failures and reports them; positions
// are plain integers, so bodies of any size convert.
#include "BodyConversion.h"

#include "FieldParser.h"
#include "TextUtil.h"

#include <array>

namespace postrider {

namespace {

// Chooses one of two conversions for a mail body: GetMessageBody hands HTML to HtmlToText and
// anything else to ExtractMimePart. Searches run on a lower-case copy and the positions found are
// applied to the original, so both must have the same length. Positions passed between methods are
// 1-based, with 0 for "not found", while string indexes are 0-based. Each method catches its own
// BasicError, so a failure in a helper is reported once and GetMessageBody returns what the helper
// handed back.
constexpr wchar_t kBodyError[] = L"LM Error: There are errors in the message body.";
constexpr wchar_t kHtmlError[] = L"LM Error: There are errors in the message HTML body.";

// What becomes of a matched tag. The tag itself is dropped in every case; kDropContent also drops
// the text up to and including the close tag, and the two line break kinds write CR LF for just
// the one tag they name.
enum class Treatment { kRemove, kDropContent, kLineBreakOnOpen, kLineBreakOnClose };

// Both texts must be lower case, as they are compared with the lower-case copy. They include the
// angle brackets, so "<b>" does not match the start of "<bold>" or "<br>".
struct Tag {
    const wchar_t *open;
    const wchar_t *close;
    Treatment treatment;
};

// Tried in this order, each first with its open tag, then with its close tag.
constexpr std::array<Tag, 12> kTags = {{
    {L"<bold>", L"</bold>", Treatment::kRemove},
    {L"<italic>", L"</italic>", Treatment::kRemove},
    {L"<underline>", L"</underline>", Treatment::kRemove},
    {L"<b>", L"</b>", Treatment::kRemove},
    {L"<i>", L"</i>", Treatment::kRemove},
    {L"<u>", L"</u>", Treatment::kRemove},
    {L"<color>", L"</color>", Treatment::kRemove},
    {L"<param>", L"</param>", Treatment::kDropContent},
    {L"<excerpt>", L"</excerpt>", Treatment::kRemove},
    {L"<br>", L"</br>", Treatment::kLineBreakOnOpen},
    {L"<div>", L"</div>", Treatment::kLineBreakOnClose},
    {L"<html>", L"</html>", Treatment::kRemove},
}};

// compare shortens the range at the end of the text, so a cut-off "<b" simply fails to match
// "<b>". `at` must not lie beyond the end, or compare throws.
bool LowerMatchAt(const std::wstring &lower, size_t at, const wchar_t *tag) {
    return lower.compare(at, std::wcslen(tag), tag) == 0;
}

// After a line is read, a CR LF pair ends one line: the LF is stepped over.
void StepOverPairedLf(const std::wstring &text, long &position) {
    // `position` is the 1-based start of the next line. If it is 3 in "a\r\nb", index 2 holds the
    // LF after a CR and position becomes 4, the "b"; left alone, the LF could pass for an empty
    // line. In "a\n\nb" no CR precedes, so the real empty line stays.
    const size_t at = static_cast<size_t>(position - 1);
    if (at < text.size() && at >= 1 && text[at] == L'\n' && text[at - 1] == L'\r')
        ++position;
}

bool ReadMimeLine(long &position, const std::wstring &text, std::wstring &line) {
    if (!ReadNextLine(position, text, line))
        return false;
    StepOverPairedLf(text, position);
    return true;
}

} // namespace

std::wstring BodyConverter::GetMessageBody(const std::wstring &body) const {
    try {
        const std::wstring lower = Lower(body);
        size_t pos = lower.find(L"content-type: text/html");
        long start = pos == std::wstring::npos ? 0 : static_cast<long>(pos) + 1;
        // Without the header, both html tags must be present, and the conversion then covers the
        // whole body. With the header, the text before it is left out.
        if (start == 0 && lower.find(L"</html>") != std::wstring::npos &&
            lower.find(L"<html>") != std::wstring::npos)
            start = 1;
        // The added line feed ends a last line that has no line break of its own.
        if (start == 0)
            return ExtractMimePart(body + L"\n", 1);
        return HtmlToText(body, start);
    } catch (const lumarc::mail::BasicError &error) {
        onFailure_(error, kBodyError);
        return body;
    }
}

std::wstring BodyConverter::HtmlToText(const std::wstring &text, long start) const {
    try {
        const std::wstring lower = Lower(text);
        std::wstring result;
        result.reserve(text.size());
        // A start below 1 counts as 1; one past the end gives an empty result.
        for (size_t i = start < 1 ? 0 : static_cast<size_t>(start - 1); i < text.size(); ++i) {
            const wchar_t c = text[i];
            // Line breaks of the source are only spacing in HTML, so CR and LF each become a
            // space; breaks in the result come from the tags alone.
            if (c == L'\n' || c == L'\r') {
                result += L' ';
            } else if (c == L'&') {
                if (text.size() - i >= 6 && lower.compare(i, 6, L"&nbsp;") == 0) {
                    result += L' ';
                    // Five here and one from the loop step over the six characters of "&nbsp;".
                    // Other entities are copied unchanged.
                    i += 5;
                } else {
                    result += L'&';
                }
            } else if (c == L'<') {
                bool matched = false;
                for (const Tag &tag : kTags) {
                    if (LowerMatchAt(lower, i, tag.open)) {
                        matched = true;
                        if (tag.treatment == Treatment::kDropContent) {
                            // In "<param>0,0,255</param>Hi" the close tag is found at 14, so i
                            // becomes 14 + 8 - 1 = 21 and the loop goes on at 22, the "H".
                            const size_t close = lower.find(tag.close, i + std::wcslen(tag.open));
                            // Without its close tag the rest of the text is dropped.
                            i = close == std::wstring::npos ? text.size()
                                                            : close + std::wcslen(tag.close) - 1;
                        } else {
                            i += std::wcslen(tag.open) - 1;
                            if (tag.treatment == Treatment::kLineBreakOnOpen)
                                result += L"\r\n";
                        }
                        break;
                    }
                    if (LowerMatchAt(lower, i, tag.close)) {
                        matched = true;
                        i += std::wcslen(tag.close) - 1;
                        if (tag.treatment == Treatment::kLineBreakOnClose)
                            result += L"\r\n";
                        break;
                    }
                }
                // An unlisted tag keeps its "<", and its other characters follow as ordinary text.
                if (!matched)
                    result += L'<';
            } else {
                result += c;
            }
        }
        return result;
    } catch (const lumarc::mail::BasicError &error) {
        onFailure_(error, kHtmlError);
        // The whole input is returned, not the part converted so far.
        return text;
    }
}

std::wstring BodyConverter::ExtractMimePart(const std::wstring &text, long start) const {
    try {
        const size_t disposition = Lower(text).find(L"content-disposition");
        long position = start;
        std::wstring line;
        std::wstring result;
        ReadMimeLine(position, text, line); // the first line never belongs to the text
        // True between a line starting with "{" and a line holding only "}" and blanks; "} x" does
        // not close the block. It is updated before the boundary test, so the opening line is
        // already protected.
        bool inBlock = false;
        while (ReadMimeLine(position, text, line)) {
            if (!line.empty() && line[0] == L'{')
                inBlock = true;
            else if (!line.empty() && line[0] == L'}' && TrimBlanks(line).size() == 1)
                inBlock = false;
            // A boundary-like line inside a braced value does not end the text.
            if (!inBlock && (line.find(L"_.ALT") != std::wstring::npos ||
                             line.find(L"_NextPart") != std::wstring::npos))
                break;
            // These part headers are skipped wherever they occur before the boundary, as they are
            // not the sender's text.
            if (line.find(L"\tcharset") != std::wstring::npos ||
                line.find(L"Content-Transfer-Encoding:") != std::wstring::npos)
                continue;
            // Each line ends in CR LF here, whichever line break it had.
            result += line + L"\r\n";
        }
        // A second pass adds the content that follows the first Content-Disposition header. It has
        // no boundary test and reads to the end of the text.
        if (disposition != std::wstring::npos) {
            position = static_cast<long>(disposition) + 1;
            bool afterBlank = false;
            while (ReadMimeLine(position, text, line)) {
                // Header lines are passed over until the first empty line. That line is copied
                // too, because the flag is set before the test below, and so it separates the
                // added content from the text above.
                if (!afterBlank && line.empty())
                    afterBlank = true;
                if (afterBlank)
                    result += line + L"\r\n";
            }
        }
        return result;
    } catch (const lumarc::mail::BasicError &error) {
        onFailure_(error, kBodyError);
        return text;
    }
}

} // namespace postrider
