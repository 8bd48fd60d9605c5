// Text in Windows code pages, over ICU converters. The special pages CP_ACP (0), CP_OEMCP (1),
// CP_MACCP (2) and CP_THREAD_ACP (3) are resolved first. Conversions never throw and never
// best-fit: a character the page cannot hold becomes '?', a byte sequence that is not valid in
// the page becomes U+FFFD.
#pragma once

#include "windef.h"

#include <functional>
#include <string>
#include <string_view>

namespace lumarc::win {

// The ICU converter that serves the code page, or "" when there is none (the page is then
// "not installed").
std::string IcuConverterName(UINT codePage);

// Wide text to bytes of the code page; *lossy (when given) tells whether a character had to be
// replaced. "" for a code page without a converter (then *lossy is true unless the text is empty).
std::string ToCodePage(UINT codePage, std::wstring_view text, bool *lossy = nullptr);

// Bytes of the code page to wide text; "" for a code page without a converter.
std::wstring FromCodePage(UINT codePage, std::string_view bytes);

// The same text handed to `piece` in order, a few thousand characters at a time, for a caller
// that keeps a long text where it wants it without a whole intermediate copy. False for a code
// page without a converter, and for a conversion that broke off: the pieces handed over by then
// are to be thrown away.
bool FromCodePage(UINT codePage, std::string_view bytes,
                  const std::function<void(std::wstring_view)> &piece);

} // namespace lumarc::win
