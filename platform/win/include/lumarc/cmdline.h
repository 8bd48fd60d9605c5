// Command lines as Windows programs see them: one string that the program splits into arguments
// by the Windows rules, and the quoting that makes one argument survive that split.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumarc::win {

// Splits at blanks (space, tab) outside quotes. A double quote toggles quoting; 2n backslashes
// before a quote give n backslashes (the quote toggles), 2n+1 give n backslashes and a literal
// quote; other backslashes are literal; "" inside quotes is a literal quote. "" alone is an
// empty argument. The program name follows the same rules as the other arguments.
std::vector<std::wstring> SplitCommandLine(std::wstring_view commandLine);

// Quotes one argument (only when needed) so that SplitCommandLine gives it back exactly.
std::wstring QuoteArgument(std::wstring_view argument);

} // namespace lumarc::win
