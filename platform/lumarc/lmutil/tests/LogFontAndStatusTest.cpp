// The grid font in the client settings (the stored form read from the registry file by the
// sqlite3 shell and unpacked by Python's struct), the default font that falls back to the
// system's GUI font, and the status-line text a CPStatusMessage shows while it lives.
#include "CPStatusMessage.h"
#include "LMLogFont.h"

#include <afxwin.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>
#include <lumarc/ui_driver.h>

#include <testing/test_support.h>

#include "RegistryFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using lmutil_testing::StoredValues;
using lumarc::testing::Python;
using lumarc::testing::RunProcess;

// Width, escapement, orientation, quality and pitch get fixed values that differ from one another,
// so two of them swapped on the way to the registry and back would show in a comparison.
LOGFONT Font(LONG height, LONG weight, BYTE charSet, const wchar_t *face) {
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
    // At most 31 characters are copied into the zeroed structure, so the last element stays the
    // terminator even when the face is too long.
    std::wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
    return font;
}

// Bytes behind the face name's terminator count too: a font read back equals its source only if
// the rest of the name is zero, as Font leaves it.
bool SameFont(const LOGFONT &a, const LOGFONT &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The hex data of the "LogFont" value under the client's "Grid" key, "" when there is none.
std::string StoredGridFont() {
    // The 3 is REG_BINARY. A value stored under another type does not match the prefix and reads
    // as missing.
    const std::string prefix = "Software\\Velmora Software\\Lumarc\\Client\\Grid|LogFont|3|";
    std::string all = StoredValues();
    size_t at = all.find(prefix);
    if (at == std::string::npos)
        return "";
    size_t end = all.find('\n', at);
    // What remains of the line is the hex text, two digits for each stored byte.
    return all.substr(at + prefix.size(), end - at - prefix.size());
}

// Puts arbitrary bytes under the value's name without going through SerializeLogfontToReg, so a
// test can store what that function would not write. A later call replaces the value of an earlier
// one.
void WriteRawGridFont(DWORD type, const void *data, DWORD size) {
    HKEY key = nullptr;
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER,
                              L"Software\\Velmora Software\\Lumarc\\Client\\Grid", 0, nullptr, 0,
                              KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // EXPECT rather than ASSERT, so the key is closed even when the write fails.
    EXPECT_EQ(RegSetValueExW(key, L"LogFont", 0, type, static_cast<const BYTE *>(data), size),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST(GridFontSetting, IsStoredInTheWindowsFormAndReadBack) {
    LOGFONT chosen = Font(-11, 700, 177, L"MS Sans Serif");
    // TRUE stores the font, FALSE loads it into the same argument.
    ASSERT_TRUE(SerializeLogfontToReg(chosen, TRUE));
    LOGFONT read{};
    ASSERT_TRUE(SerializeLogfontToReg(read, FALSE));
    EXPECT_TRUE(SameFont(read, chosen)) << lumarc::text::ToUtf8(read.lfFaceName);

    // Python unpacks the registry's bytes as the Windows structure.
    std::string hex = StoredGridFont();
    auto result = RunProcess({Python(), "-c",
                              "import struct, sys\n"
                              "data = bytes.fromhex(sys.stdin.read().strip())\n"
                              "fields = struct.unpack('<5i8B64s', data)\n"
                              "face = fields[13].decode('utf-16-le').split('\\x00')[0]\n"
                              "print(len(data), *fields[:13], face)\n"},
                             hex);
    ASSERT_EQ(result.status, 0) << result.err;
    // The format adds up to 5 * 4 + 8 + 64 = 92 bytes without padding. The 1 after the weight and
    // a zero is the underline flag, 177 the character set, and 49 is the pitch 0x31.
    EXPECT_EQ(result.out, "92 -11 3 900 -900 700 0 1 0 177 0 0 5 49 MS Sans Serif\n");
}

TEST(GridFontSetting, AFaceBeyondThirtyOneUnitsIsCutAtACharacter) {
    // Fifteen characters outside the basic plane take thirty UTF-16 units; a sixteenth would
    // leave half a character in the last unit before the terminator.
    std::wstring face(LF_FACESIZE - 1, L'\U0001F600');
    // Here wchar_t holds a whole character, so all 31 fit in memory; the cut comes only with the
    // UTF-16 form, where each takes two units.
    LOGFONT chosen = Font(-12, 400, 0, face.c_str());
    ASSERT_TRUE(SerializeLogfontToReg(chosen, TRUE));
    LOGFONT read{};
    ASSERT_TRUE(SerializeLogfontToReg(read, FALSE));
    EXPECT_EQ(std::wstring(read.lfFaceName), std::wstring(15, L'\U0001F600'));
    // The shortened name does not shorten the value: 92 bytes are 184 hex digits.
    EXPECT_EQ(StoredGridFont().size(), 184u);
}

TEST(GridFontSetting, AMissingOrMalformedValueLeavesTheFontAlone) {
    LOGFONT before = Font(-9, 400, 0, L"Arial");
    LOGFONT read = before;
    // Nothing has been stored yet, so this test needs a registry without the value left by the
    // tests that store one.
    EXPECT_FALSE(SerializeLogfontToReg(read, FALSE));
    EXPECT_TRUE(SameFont(read, before));

    const BYTE tooShort[10] = {};
    WriteRawGridFont(REG_BINARY, tooShort, sizeof tooShort);
    EXPECT_FALSE(SerializeLogfontToReg(read, FALSE));
    // One byte more than the 92 of the stored form.
    BYTE tooLong[93] = {};
    WriteRawGridFont(REG_BINARY, tooLong, sizeof tooLong);
    EXPECT_FALSE(SerializeLogfontToReg(read, FALSE));
    // Ninety-two bytes whose face name has no terminator.
    BYTE unterminated[92];
    std::memset(unterminated, 0x41, sizeof unterminated);
    WriteRawGridFont(REG_BINARY, unterminated, sizeof unterminated);
    EXPECT_FALSE(SerializeLogfontToReg(read, FALSE));
    // Both the type and the four-byte size differ from the stored form.
    DWORD number = 7;
    WriteRawGridFont(REG_DWORD, &number, sizeof number);
    EXPECT_FALSE(SerializeLogfontToReg(read, FALSE));
    // The same variable went through all the refused reads without being reset, so a change made
    // by any one of them shows here.
    EXPECT_TRUE(SameFont(read, before));
}

TEST(GridFontSetting, TheDefaultFontIsTheStoredOneElseTheSystemGuiFont) {
    LOGFONT gui{};
    ASSERT_EQ(GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui),
              static_cast<int>(sizeof gui));
    // Starts from values unlike the GUI font's, so a field the fallback did not set would be
    // noticed.
    LOGFONT font = Font(1, 1, 1, L"left over");
    SetupDefaultLogFont(font);
    EXPECT_TRUE(SameFont(font, gui)) << lumarc::text::ToUtf8(font.lfFaceName);

    LOGFONT chosen = Font(-16, 400, 0, L"Courier New");
    ASSERT_TRUE(SerializeLogfontToReg(chosen, TRUE));
    // The font now holds the GUI font from the first call; the stored one has to replace it
    // entirely.
    SetupDefaultLogFont(font);
    EXPECT_TRUE(SameFont(font, chosen));
}

class CStatusApp : public CWinApp {
public:
    CStatusApp() : CWinApp(L"Status") {}
};

TEST(StatusMessage, ShowsItsTextWhileItLivesThenTheIdleText) {
    // The driver is declared before the object that installs it, and so is destroyed after it.
    lumarc::mfc::RecordingUiDriver driver;
    lumarc::mfc::ScopedUiDriver installed(&driver);
    {
        // Without a main window there is nowhere to show a text; nothing happens.
        CPStatusMessage alone(1533);
    }
    EXPECT_TRUE(driver.statusTexts.empty());

    CStatusApp app;
    static wchar_t commandLine[1] = {L'\0'};
    ASSERT_TRUE(AfxWinInit(GetModuleHandleW(nullptr), nullptr, commandLine, SW_SHOWNORMAL));
    // Allocated with new because an MFC frame window deletes itself once its window is destroyed;
    // DestroyWindow below is what frees it.
    auto *frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, L"Main"));
    app.m_pMainWnd = frame;
    lumarc::mfc::PumpMessages();
    // Drops whatever the frame's creation reported, so the comparisons below see only the texts of
    // the two messages.
    driver.statusTexts.clear();
    {
        CPStatusMessage running(1533);
        EXPECT_EQ(driver.statusTexts, std::vector<std::wstring>{L"Executing Query . . ."});
        {
            CPStatusMessage inner(1534);
            EXPECT_EQ(driver.statusTexts.back(), L"Counting . . .");
        }
    }
    // Each message ends with the idle text: the inner one does not bring back "Executing Query . .
    // .", and the outer one then shows "Ready" a second time.
    EXPECT_EQ(driver.statusTexts,
              (std::vector<std::wstring>{L"Executing Query . . .", L"Counting . . .", L"Ready",
                                         L"Ready"}));
    // Detached first, so the application does not keep a pointer to a deleted frame; in MFC,
    // destroying the main window would also post a quit message.
    app.m_pMainWnd = nullptr;
    frame->DestroyWindow();
    lumarc::mfc::PumpMessages();
}

} // namespace
