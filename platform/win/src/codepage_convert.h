// The conversions behind MultiByteToWideChar, WideCharToMultiByte and lumarc/codepage.h.
#pragma once

#include "windef.h"

#include <functional>
#include <string>
#include <string_view>

namespace lumarc::win::detail {

// CP_ACP, CP_OEMCP, CP_MACCP and CP_THREAD_ACP to the page they stand for; others unchanged.
UINT ResolveCodePage(UINT codePage);

enum class Conversion { ok, noConverter, invalidInput };

// Bytes to wide text. A sequence that is ill-formed or unassigned in the page becomes U+FFFD
// and sets *replaced; with stopOnInvalid the conversion fails with invalidInput instead.
Conversion Decode(UINT codePage, std::string_view bytes, bool stopOnInvalid, std::wstring *out,
                  bool *replaced);
// The same, the text handed to `piece` a bounded piece at a time; on a result other than ok the
// pieces handed over are to be dropped.
Conversion Decode(UINT codePage, std::string_view bytes, bool stopOnInvalid,
                  const std::function<void(std::wstring_view)> &piece, bool *replaced);

// Wide text to bytes. A character the page lacks becomes defaultChar (bytes of the page) and
// sets *usedDefault.
Conversion Encode(UINT codePage, std::wstring_view text, std::string_view defaultChar,
                  std::string *out, bool *usedDefault);

} // namespace lumarc::win::detail
