// The stored form of a LOGFONT: the 92 bytes a Windows program keeps in the registry or in a
// file (five 32-bit little-endian numbers, eight bytes, the face name as 32 UTF-16 units with
// its terminator), so that a font written here reads the same anywhere, whatever the width of
// wchar_t.
#pragma once

#include <wingdi.h>

#include <cstddef>
#include <vector>

namespace lumarc::mfc {

inline constexpr size_t kLogFontRecordSize = 92;

// A face name longer than 31 UTF-16 units is cut at a character boundary.
std::vector<BYTE> LogFontToRecord(const LOGFONTW &font);
// False, `font` untouched, unless `size` is kLogFontRecordSize and the face name is terminated.
bool LogFontFromRecord(const void *data, size_t size, LOGFONTW *font);

} // namespace lumarc::mfc
