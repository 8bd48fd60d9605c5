// The subject rule and the words of a command line: a mail's own answers are recognised, a
// bracketed record reference of the subject becomes a command line, and the line is read token
// by token. Positions are 1-based characters and not limited to 16 bits.
#pragma once

#include <string>

namespace postrider {

// The handler's own answers start with this text (letter case significant).
constexpr wchar_t kOwnMailPrefix[] = L"LMHandler Mail: ";

bool IsOwnMail(const std::wstring &subject);

// "... [<database><digits>] ..." becomes "Defect <database><8 digits>" with the database spelled
// as configured; any other subject comes back unchanged.
std::wstring ParseSubject(const std::wstring &subject, const std::wstring &database);

// Skips blanks (space, ideographic space, CR, LF, TAB) from `index`; false with an empty token
// and `index` unchanged at the end, else the token up to the next blank and `index` after it.
bool GetNextToken(long &index, const std::wstring &str, std::wstring &token);
// The rest of `str` from `index` after spaces, ideographic spaces, CR and LF (not TAB).
bool GetRest(long index, const std::wstring &str, std::wstring &token);

} // namespace postrider
