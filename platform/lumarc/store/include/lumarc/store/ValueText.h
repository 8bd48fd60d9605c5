// Text forms of field values: whole numbers and dates as callers type them and as the store
// keeps them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumarc::store {

// A whole number from -2147483648 to 2147483647, blanks around it allowed; none otherwise.
std::optional<int64_t> ParseWholeNumber(std::wstring_view text);

// The stored form "YYYY-MM-DD HH:MM:SS" of a date and time typed as
//   "Y-M-D[ h:m[:s]]" or "Y-M-DTh:m[:s]" (leading zeros optional), or
//   "M/D/YYYY[ h:mm[:ss][ AM|PM]]";
// none for anything else, impossible dates included. A date alone means midnight.
std::optional<std::wstring> CanonicalDateTime(std::wstring_view text);

std::wstring TrimBlanks(std::wstring_view text);
// The same, as a view into `text` (nothing copied).
std::wstring_view BlankTrimmed(std::wstring_view text);

} // namespace lumarc::store
