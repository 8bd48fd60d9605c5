// GUID text in the registry's braced form, for code that works with std::wstring.
#pragma once

#include "objbase.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumarc::com {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case digits.
std::wstring FormatGuid(const GUID &guid);
// The braced form in either letter case, nothing around it.
std::optional<GUID> ParseGuid(std::wstring_view text);

} // namespace lumarc::com
