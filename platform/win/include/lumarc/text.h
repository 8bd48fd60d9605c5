// Conversions between the text forms the system meets: native wide text (UTF-32 wchar_t),
// UTF-16 (Xerces, ICU, JNI, UTF-16 files, code-unit counting) and UTF-8 (files, Linux APIs).
// Ill-formed input never throws: a lone surrogate or an invalid byte becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace lumarc::text {

std::string ToUtf8(std::wstring_view wide);
std::wstring FromUtf8(std::string_view utf8);
std::u16string ToUtf16(std::wstring_view wide);
std::wstring FromUtf16(std::u16string_view utf16);
std::string Utf16ToUtf8(std::u16string_view utf16);
std::u16string Utf8ToUtf16(std::string_view utf8);
// `utf8` as well-formed UTF-8: the same bytes when it is, else each ill-formed part replaced as
// FromUtf8 replaces it (ToUtf8(FromUtf8(utf8)), without the wide copy between).
std::string ValidUtf8(std::string_view utf8);
// The size ValidUtf8(utf8) has, measured without making it: what a reader of `utf8` as text gets.
size_t ValidUtf8Size(std::string_view utf8);

// Number of UTF-16 code units the wide text occupies (characters above U+FFFF count twice).
size_t Utf16Length(std::wstring_view wide);

// The longest start of `utf8` of at most `bytes` bytes that ends between two characters, for a
// text cut to a bound (a failure's words, a name).
std::string_view Utf8Prefix(std::string_view utf8, size_t bytes);

// Full Unicode case folding (ICU's default folding), the form in which names compare
// case-insensitively: FoldCase(a) == FoldCase(b).
std::wstring FoldCase(std::wstring_view wide);

} // namespace lumarc::text
