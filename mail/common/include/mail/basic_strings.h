// The BASIC string functions the mail components use, on wide (UTF-32) text: 1-based
// positions, lengths in characters and no 16-bit limits. Invalid arguments raise run-time
// error 5 as the BASIC runtime does.
#pragma once

#include "oleauto.h"

#include <optional>
#include <string>
#include <vector>

namespace lumarc::mail {

enum class Compare { kBinary, kText }; // kText: without letter case (ICU simple folding)

// Position (1-based) of `find` in `text` at or after `start`, 0 when absent; an empty `find`
// gives `start` (0 when `start` is past the end + 1). start < 1 raises 5.
long InStr(long start, const std::wstring &text, const std::wstring &find,
           Compare compare = Compare::kBinary);
inline long InStr(const std::wstring &text, const std::wstring &find,
                  Compare compare = Compare::kBinary) {
    return InStr(1, text, find, compare);
}
// Last position of `find` at or before `start` (-1: from the end), 0 when absent.
long InStrRev(const std::wstring &text, const std::wstring &find, long start = -1,
              Compare compare = Compare::kBinary);

// Mid(text, start[, length]): start < 1 or length < 0 raises 5; past the end gives "".
std::wstring Mid(const std::wstring &text, long start);
std::wstring Mid(const std::wstring &text, long start, long length);
std::wstring Left(const std::wstring &text, long length);
std::wstring Right(const std::wstring &text, long length);

// Trim and its halves remove spaces (U+0020) only, as the BASIC functions do.
std::wstring Trim(const std::wstring &text);
std::wstring LTrim(const std::wstring &text);
std::wstring RTrim(const std::wstring &text);

// Per-character simple case mapping (the length never changes).
std::wstring LCase(const std::wstring &text);
std::wstring UCase(const std::wstring &text);

// -1, 0, 1 as StrComp.
int StrComp(const std::wstring &a, const std::wstring &b, Compare compare = Compare::kBinary);

// Replace(text, find, with, start, count): the result begins at `start` (the characters before
// it are dropped, as the BASIC function does); count -1 replaces all. An empty `find` leaves the
// text (from `start`) unchanged.
std::wstring Replace(const std::wstring &text, const std::wstring &find, const std::wstring &with,
                     long start = 1, long count = -1, Compare compare = Compare::kBinary);

// Split(text, delimiter, limit): an empty text gives no items; an empty delimiter gives the
// whole text as one item; limit -1 means all.
std::vector<std::wstring> Split(const std::wstring &text, const std::wstring &delimiter = L" ",
                                long limit = -1, Compare compare = Compare::kBinary);
std::wstring Join(const std::vector<std::wstring> &items, const std::wstring &delimiter = L" ");

// The text lists of the rule and mailbox settings: items separated by LF, a CR before it kept,
// empty lines kept, a final LF giving no empty last item. An empty text gives no list at all
// (nullopt); more than 32767 items raises error 6 (overflow), the 16-bit count of the callers.
std::optional<std::vector<std::wstring>> SplitLines(const std::wstring &text);

// A SAFEARRAY of BSTR with the given lower bound (VT_ARRAY | VT_BSTR), owned by the caller.
SAFEARRAY *MakeStringArray(const std::vector<std::wstring> &items, long lowerBound = 1);
// The texts of an array variant (any element kind converted to text), empty when the variant
// holds no array.
std::vector<std::wstring> StringsOfArray(const VARIANT &value);

} // namespace lumarc::mail
