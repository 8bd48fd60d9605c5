// The user's preferences as workspace items.
#include "AdPreferenceFunctions.h"

#include "AdWorkspaceFunctions.h"

#include <AdSession.h>

#include "lumarc/mfc/logfont_record.h"

#include <vector>

// Reads or writes the grid font of the session's user as a preference item that holds the LOGFONT
// as one binary record. The store flag picks the direction: storing goes to the user's own item,
// while reading falls back to the item of owner 0 and fills font from its bytes.
BOOL SerializeLogfontToBucket(AdSessionPtr session, LOGFONT &font, BOOL store) {
    AdBucketMgr items(session);
    long user = session->GetSessionUserId();
    AdBucketPtr own = items.GetUserPrefereceBucket(nullptr, user, AD_PREFERENCE_SUBTYPE_GRID_FONT);
    if (store) {
        std::vector<BYTE> record = lumarc::mfc::LogFontToRecord(font);
        if (!own) {
            // The first store creates the item, with no folder and no record type; later ones
            // rewrite its data.
            BuildBucket(session, user, AD_PREFERENCE_GRID_FONT_NAME, AD_BUCKET_TYPE_PREFERENCE,
                        AD_PREFERENCE_SUBTYPE_GRID_FONT, AdBucketPtr(), nullptr, record.data(),
                        static_cast<long>(record.size()));
            return TRUE;
        }
        own->SetData(record.data(), static_cast<long>(record.size()));
        own->Update();
        return TRUE;
    }
    // A user without a font of their own sees the public one, as with the other preferences.
    AdBucketPtr item =
        own ? own : items.GetUserPrefereceBucket(nullptr, 0, AD_PREFERENCE_SUBTYPE_GRID_FONT);
    // With neither item present, font is left as the caller passed it.
    if (!item)
        return FALSE;
    return lumarc::mfc::LogFontFromRecord(item->GetData(), static_cast<size_t>(item->GetDataSize()),
                                          &font);
}
