// Subject rule and command-line tokens.
#include "CommandLine.h"

#include "TextUtil.h"

namespace postrider {

namespace {

// Turns a mail's subject into a command line and reads that line word by word. ParseSubject looks
// for a bracketed record reference and rewrites the subject when it finds one; GetNextToken and
// GetRest then walk the line with a 1-based index that the caller starts at 1 and hands from call
// to call. Nothing here keeps state between calls.
bool IsTokenBlank(wchar_t c) {
    return c == L' ' || c == kIdeographicSpace || c == L'\r' || c == L'\n' || c == L'\t';
}

// The next occurrence after `from` (1-based), or 0.
long FindAfter(const std::wstring &text, const std::wstring &what, long from) {
    // A 1-based position is also the 0-based index of the character after it, so the search starts
    // just behind the last hit; 0 starts at the beginning.
    const size_t at = text.find(what, static_cast<size_t>(from));
    return at == std::wstring::npos ? 0 : static_cast<long>(at) + 1;
}

} // namespace

bool IsOwnMail(const std::wstring &subject) { return StartsWith(subject, kOwnMailPrefix); }

std::wstring ParseSubject(const std::wstring &subject, const std::wstring &database) {
    if (database.empty())
        return subject;
    const std::wstring lowerSubject = Lower(subject);
    const std::wstring lowerDatabase = Lower(database);
    long p = FindAfter(lowerSubject, lowerDatabase, 0);
    if (p == 0)
        return subject;
    long a = FindAfter(subject, L"[", 0);
    long b = FindAfter(subject, L"]", 0);
    bool aDone = false;
    bool bDone = false;
    bool pDone = false;
    std::wstring digits;
    for (;;) {
        if (a == 0 || b == 0)
            return subject;
        // With database "abc", the subject "Re: [ABC12] x" gives a = 5, p = 6 and b = 11; the
        // digits start at index 5 + 3 = 8, and the result is "Defect abc00000012".
        if (a < p && b > p) {
            digits.clear();
            for (size_t i = static_cast<size_t>(p - 1) + database.size();
                 i < subject.size() && subject[i] >= L'0' && subject[i] <= L'9'; ++i)
                digits += subject[i];
            if (!digits.empty())
                break;
        }
        if (aDone && bDone && pDone)
            return subject;
        // The three positions advance together; one that finds nothing stays and is marked.
        if (long next = FindAfter(subject, L"[", a))
            a = next;
        else
            aDone = true;
        if (long next = FindAfter(subject, L"]", b))
            b = next;
        else
            bDone = true;
        if (long next = FindAfter(lowerSubject, lowerDatabase, p))
            p = next;
        else
            pDone = true;
    }
    // Longer numbers keep their full length.
    if (digits.size() < 8)
        digits.insert(0, 8 - digits.size(), L'0');
    return L"Defect " + database + digits;
}

bool GetNextToken(long &index, const std::wstring &str, std::wstring &token) {
    size_t i = index < 1 ? 0 : static_cast<size_t>(index - 1);
    while (i < str.size() && IsTokenBlank(str[i]))
        ++i;
    if (i >= str.size()) {
        token.clear();
        return false;
    }
    size_t end = i;
    while (end < str.size() && !IsTokenBlank(str[end]))
        ++end;
    token = str.substr(i, end - i);
    index = static_cast<long>(end) + 1;
    return true;
}

bool GetRest(long index, const std::wstring &str, std::wstring &token) {
    size_t i = index < 1 ? 0 : static_cast<size_t>(index - 1);
    while (i < str.size() &&
           (str[i] == L' ' || str[i] == kIdeographicSpace || str[i] == L'\r' || str[i] == L'\n'))
        ++i;
    token = i < str.size() ? str.substr(i) : std::wstring();
    // True even when nothing is left, so a caller has to look at the token itself.
    return true;
}

} // namespace postrider
