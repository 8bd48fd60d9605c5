// The user's preferences kept as workspace items of the store: the grid font.
#pragma once

#include "AdBucketMgr.h"

#include <wingdi.h>

// The grid font's preference item: type 64 (AD_BUCKET_TYPE_PREFERENCE), this subtype, this
// name, at top level, no record type; its data block the stored form of a LOGFONT
// (lumarc/mfc/logfont_record.h).
constexpr int AD_PREFERENCE_SUBTYPE_GRID_FONT = 8;
constexpr wchar_t AD_PREFERENCE_GRID_FONT_NAME[] = L"GridFont";

// store non-zero: writes `font` as the session user's grid font, making the item when the user
// has none (TRUE). store 0: reads the session user's grid font, else the public one, into
// `font`; FALSE (`font` untouched) when neither exists or the item holds no font. Store
// failures throw.
BOOL SerializeLogfontToBucket(AdSessionPtr session, LOGFONT &font, BOOL store);
