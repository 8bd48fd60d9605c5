// Splitting and quoting Windows command lines.
#include "lumarc/cmdline.h"

namespace lumarc::win {
namespace {

// Only space and tab separate arguments; a newline outside quotes becomes part of the argument.
bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

} // namespace

// One pass in which each outer round skips blanks and builds one argument. A blank line gives no
// arguments, while "" gives one empty argument. A quote left open runs to the end of the line.
std::vector<std::wstring> SplitCommandLine(std::wstring_view line) {
    std::vector<std::wstring> arguments;
    size_t i = 0;
    const size_t n = line.size();
    for (;;) {
        while (i < n && IsBlank(line[i]))
            ++i;
        if (i >= n)
            break;
        std::wstring argument;
        bool quoted = false;
        while (i < n && (quoted || !IsBlank(line[i]))) {
            wchar_t c = line[i];
            if (c == L'\\') {
                size_t backslashes = 0;
                while (i < n && line[i] == L'\\') {
                    ++backslashes;
                    ++i;
                }
                // Backslashes are special only in front of a quote: two with a quote give one
                // backslash and a quoting toggle, three give one backslash and a literal quote.
                // Elsewhere, as in C:\dir, they are kept as they are.
                if (i < n && line[i] == L'"') {
                    argument.append(backslashes / 2, L'\\');
                    if (backslashes % 2 == 1) {
                        argument.push_back(L'"');
                        ++i;
                    }
                    // With an even count the quote is left to toggle quoting below.
                } else {
                    argument.append(backslashes, L'\\');
                }
                continue;
            }
            if (c == L'"') {
                // Inside quotes a doubled quote is one literal quote and quoting goes on, so "a""b
                // c" is the single argument a"b c.
                if (quoted && i + 1 < n && line[i + 1] == L'"') {
                    argument.push_back(L'"');
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            argument.push_back(c);
            ++i;
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

std::wstring QuoteArgument(std::wstring_view argument) {
    // An empty argument must be quoted or it would vanish. Backslashes alone need no quoting, as
    // no quote follows them.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos)
        return std::wstring(argument);
    std::wstring quoted = L"\"";
    // No end condition here: the backslashes that end the argument must be seen before the loop
    // leaves through the break.
    for (size_t i = 0;; ++i) {
        size_t backslashes = 0;
        while (i < argument.size() && argument[i] == L'\\') {
            ++backslashes;
            ++i;
        }
        if (i == argument.size()) {
            // Doubled, so that the closing quote stays a quote.
            quoted.append(backslashes * 2, L'\\');
            break;
        }
        if (argument[i] == L'"') {
            quoted.append(backslashes * 2 + 1, L'\\');
            quoted.push_back(L'"');
        } else {
            quoted.append(backslashes, L'\\');
            quoted.push_back(argument[i]);
        }
    }
    quoted.push_back(L'"');
    return quoted;
}

} // namespace lumarc::win
