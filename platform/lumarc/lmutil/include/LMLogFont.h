// The grid font of the client settings: the font a person chose for result grids, kept as the
// REG_BINARY value "LogFont" under the settings key "Grid" in the stored form of a LOGFONT
// (lumarc/mfc/logfont_record.h).
#pragma once

#include <wingdi.h>

// store 1 writes `font` (TRUE when written); store 0 reads it into `font` (TRUE when a
// well-formed value was there; `font` is untouched otherwise).
BOOL SerializeLogfontToReg(LOGFONT &font, BOOL store);

// The user's default font: the stored grid font, else the system's GUI font.
void SetupDefaultLogFont(LOGFONT &font);
