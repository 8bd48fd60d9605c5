// Test-only: LOGFONTs with every field set, and their comparison, for the tests of the places
// that keep a font (the client settings, the user's preferences).
#pragma once

#include <wingdi.h>

#include <cstring>
#include <cwchar>

namespace lumarc::testing {

// A font whose other fields hold values a reader could lose (negative angles, flags, quality,
// pitch), so that a round trip that drops one shows.
inline LOGFONT TestFont(LONG height, LONG weight, BYTE charSet, const wchar_t *face) {
    LOGFONT font{};
    font.lfHeight = height;
    font.lfWidth = 3;
    font.lfEscapement = 900;
    font.lfOrientation = -900;
    font.lfWeight = weight;
    font.lfUnderline = 1;
    font.lfCharSet = charSet;
    font.lfQuality = 5;
    font.lfPitchAndFamily = 0x31;
    std::wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
    return font;
}

inline bool SameFont(const LOGFONT &a, const LOGFONT &b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace lumarc::testing
