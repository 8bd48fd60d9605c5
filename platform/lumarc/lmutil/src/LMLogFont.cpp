// The grid font in the client settings.
#include "LMLogFont.h"

#include "CPRegistry.h"

#include "lumarc/mfc/logfont_record.h"

#include <vector>

namespace {

const wchar_t kGridKey[] = L"Grid";
const wchar_t kLogFontValue[] = L"LogFont";

} // namespace

// Store and load share the Grid directory, so a font saved here is the one read back. A load gives
// TRUE only when the value is fetched and its record converts as well.
BOOL SerializeLogfontToReg(LOGFONT &font, BOOL store) {
    CPRegistry settings;
    settings.PushDirectory(kGridKey);
    if (store)
        return settings.SetValue(kLogFontValue, lumarc::mfc::LogFontToRecord(font),
                                 CPRegistry::Replace);
    std::vector<BYTE> record;
    return settings.GetValue(kLogFontValue, record, lumarc::mfc::kLogFontRecordSize) &&
           lumarc::mfc::LogFontFromRecord(record.data(), record.size(), &font);
}

// When neither the settings nor the stock font yields a whole LOGFONT, the caller's font stays as
// it was.
void SetupDefaultLogFont(LOGFONT &font) {
    if (SerializeLogfontToReg(font, FALSE))
        return;
    LOGFONT system{};
    if (GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof system, &system) == sizeof system)
        font = system;
}
