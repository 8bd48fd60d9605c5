// Styles and their text form, the styles map and the properties kept in the registry store,
// and the kit's settings dialogs answered by the UI driver.
#include <gridkit.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/text.h>
#include <lumarc/ui_driver.h>

#include <winreg.h>

#include "cstring_printer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using lumarc::mfc::ClickButton;
using lumarc::mfc::DialogRequest;
using lumarc::mfc::RecordingUiDriver;
using lumarc::mfc::ScopedUiDriver;
using lumarc::mfc::TypeText;

// Writes each style as text and reads it into a style that already holds something, so the test
// covers both what the text carries and what reading must clear.
TEST(StyleTest, TheTextFormGivesBackEveryAttribute) {
    std::vector<CGXStyle> styles;
    styles.push_back(CGXStyle());
    // The value contains the characters that the text form itself uses (a semicolon ends an entry,
    // an equals sign follows its name), plus a backslash and a line break; all must come back as
    // part of the value.
    styles.push_back(CGXStyle().SetValue(L"a;b=c\\d\ne").SetControl(GX_IDS_CTRL_EDIT));
    styles.push_back(CGXStyle()
                         .SetChoiceList(L"No\nYes")
                         .SetInterior(RGB(1, 2, 3))
                         .SetEnabled(FALSE)
                         .SetAllowEnter(FALSE)
                         .SetWrapText(FALSE)
                         .SetDraw3dFrame(TRUE));
    styles.push_back(
        CGXStyle().SetFont(CGXFont().SetFaceName(L"Courier New").SetBold(TRUE).SetSize(16)));
    styles.push_back(CGXStyle().SetValue(L"").SetReadOnly(TRUE).SetHorizontalAlignment(DT_CENTER));
    for (const CGXStyle &style : styles) {
        CGXStyle back;
        // Three of the styles hold no value, so they match only if SetStyleString drops this old
        // one instead of merging into it.
        back.SetValue(L"left over");
        back.SetStyleString(style.GetStyleString());
        EXPECT_TRUE(back == style) << lumarc::text::ToUtf8(style.GetStyleString().GetString());
    }
    // Only what a style holds is written.
    EXPECT_EQ(CGXStyle().SetEnabled(FALSE).GetStyleString(), L"Enabled=0;");
}

// Applies one change to the same base under four modify types. Both styles hold a value, only the
// base has an interior and only the change has an enabled flag, so each rule for shared and
// one-sided attributes shows.
TEST(StyleTest, ModifyTypesDecideWhatReachesTheCell) {
    CGXStyle base;
    base.SetValue(L"old").SetInterior(RGB(0, 0, 255));
    CGXStyle change;
    change.SetValue(L"new").SetEnabled(FALSE);
    struct Case {
        GXModifyType mt;
        const wchar_t *value;
        bool hasInterior;
        bool hasEnabled;
    };
    // gxOverride takes the new value and keeps the interior; gxApplyNew adds only what the base
    // lacks, so the value stays "old"; gxCopy leaves just the change's attributes; gxExclude
    // removes those the change holds, so the value reads as empty while the interior stays.
    const Case cases[] = {
        {gxOverride, L"new", true, true},
        {gxApplyNew, L"old", true, true},
        {gxCopy, L"new", false, true},
        {gxExclude, L"", true, false},
    };
    for (const Case &c : cases) {
        // ChangeStyle alters the style in place, so each case starts from its own copy of the
        // base.
        CGXStyle style = base;
        style.ChangeStyle(change, c.mt);
        EXPECT_EQ(style.GetValue(), c.value) << c.mt;
        EXPECT_EQ(style.GetIncludeInterior() != FALSE, c.hasInterior) << c.mt;
        EXPECT_EQ(style.GetIncludeEnabled() != FALSE, c.hasEnabled) << c.mt;
    }
}

// Reads a stored string directly from the registry, so a test can check the saved form and not
// only that writing and reading agree. A missing key or value, a type other than REG_SZ, or data
// larger than the buffer gives "<missing>".
CString RegistryText(const wchar_t *section, const wchar_t *name) {
    CString path = GXGetProfileRoot() + L"\\" + section;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return L"<missing>";
    // Zero-filled because a registry string may be stored without its terminating null.
    wchar_t data[512] = {};
    // The size is in bytes, not characters; the query overwrites it with the size of the data.
    DWORD size = sizeof(data);
    DWORD type = 0;
    LSTATUS status =
        RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(data), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && type == REG_SZ ? CString(data) : CString(L"<missing>");
}

TEST(ProfileTest, PropertiesAreSavedAndReadBackFromTheRegistryStore) {
    CGXProperties fresh;
    // Needs a store without saved properties: ReadProfile returns FALSE when it finds none.
    EXPECT_FALSE(fresh.ReadProfile());

    CGXProperties saved;
    saved.AddDefaultUserProperties();
    saved.SetMarkRowHeader(FALSE);
    saved.SetPrintRowHeaders(FALSE);
    saved.SetColor(GX_COLOR_GRIDLINES, RGB(10, 20, 30));
    saved.SetMargins(1, 2, 3, 4);
    saved.SetCenterVertical(TRUE);
    CGXStyle title;
    title.SetValue(L"Open defects").SetFont(CGXFont().SetBold(TRUE).SetSize(16));
    saved.GetDataHeader().StoreStyleRowCol(1, 2, &title);
    saved.SetUserProperty(GX_IDS_UA_DEFAULTFONT,
                          CGXStyle().SetFont(CGXFont().SetFaceName(L"Arial")));
    saved.WriteProfile();

    EXPECT_EQ(RegistryText(L"Properties", L"MarkRowHeader"), L"0");
    // A colour is stored as its COLORREF in decimal, red in the lowest byte: 10 + 20 * 256 + 30 *
    // 65536 = 1971210.
    EXPECT_EQ(RegistryText(L"Properties", L"Color0"), L"1971210");

    CGXProperties read;
    ASSERT_TRUE(read.ReadProfile());
    EXPECT_TRUE(read == saved);
    EXPECT_EQ(read.GetDataHeader().GetValueRowCol(1, 2), L"Open defects");
    CGXStyle readTitle;
    ASSERT_TRUE(read.GetDataHeader().GetStyleRowCol(1, 2, readTitle));
    EXPECT_TRUE(readTitle.GetFont().GetBold());
    EXPECT_EQ(read.GetUserProperty(GX_IDS_UA_DEFAULTFONT).GetFont().GetFaceName(), L"Arial");

    // A copy is independent of its source.
    CGXProperties copy(read);
    copy.SetMarkColHeader(FALSE);
    EXPECT_TRUE(read.GetMarkColHeader());
}

TEST(ProfileTest, SavedStylesReplaceTheStandardOnesWhenRead) {
    CGXStylesMap map;
    map.CreateStandardStyles();
    EXPECT_FALSE(map.ReadProfile());
    // The lookup yields a pointer to the map's own style, so the changes made through it are what
    // WriteProfile saves.
    CGXStyle *standard = nullptr;
    ASSERT_TRUE(map.LookupStyle(GX_IDS_STYLE_STANDARD, standard));
    standard->SetAllowEnter(FALSE).SetWrapText(FALSE);
    map.WriteProfile();

    CGXStylesMap other;
    other.CreateStandardStyles();
    // Shows that the standard style starts with the flag on, so the FALSE after ReadProfile can
    // only come from the store.
    EXPECT_TRUE(other.LookupStyle(GX_IDS_STYLE_STANDARD)->GetAllowEnter());
    ASSERT_TRUE(other.ReadProfile());
    EXPECT_FALSE(other.LookupStyle(GX_IDS_STYLE_STANDARD)->GetAllowEnter());
    EXPECT_FALSE(other.LookupStyle(GX_IDS_STYLE_STANDARD)->GetWrapText());
    EXPECT_TRUE(*other.LookupStyle(GX_IDS_STYLE_ROWHEADER) ==
                *map.LookupStyle(GX_IDS_STYLE_ROWHEADER));
    // A browse state owning the map deletes it (the sanitizer checks there is no leak).
    auto *owned = new CGXStylesMap;
    owned->CreateStandardStyles();
    CGXBrowseParam param;
    param.SetStylesMap(owned, TRUE);
    EXPECT_EQ(param.GetStylesMap(), owned);
}

// Gives each test a UI driver, properties and a map of standard styles. A test queues an action,
// then calls DoModal, which runs the action against the open dialog; the results are checked after
// it returns.
class SettingsDialogTest : public ::testing::Test {
protected:
    RecordingUiDriver driver_;
    // Declared after driver_, whose address it takes, so the driver is built before it is
    // installed and outlives the installation.
    ScopedUiDriver installed_{&driver_};
    CGXProperties properties_;
    CGXStylesMap styles_;
    void SetUp() override { styles_.CreateStandardStyles(); }
};

TEST_F(SettingsDialogTest, DisplaySettingsChangedAndSavedAsDefault) {
    BOOL saveDefault = FALSE;
    CGXDisplayPropertiesDialog dialog(&properties_, &styles_, &saveDefault, FALSE,
                                      GX_IDD_DISPLAYPROPERTIES, nullptr);
    bool sampleGrid = false;
    driver_.dialogActions.push_back([&](const DialogRequest &request) {
        EXPECT_EQ(request.templateId, GX_IDD_DISPLAYPROPERTIES);
        // FromHandlePermanent finds only a CWnd object already attached to the handle and makes no
        // temporary one, so the cast succeeds only if the dialog really put a CGXGridWnd there.
        sampleGrid = dynamic_cast<CGXGridWnd *>(CWnd::FromHandlePermanent(
                         ::GetDlgItem(request.dialog, GX_IDC_SAMPLEGRID))) != nullptr;
        // The box starts checked, so one click clears it; the column header's setting is left
        // alone and must stay TRUE.
        ClickButton(request.dialog, GX_IDC_MARKROWHEADER);
        // Six hex digits, red first: FF8000 becomes RGB(255, 128, 0).
        TypeText(::GetDlgItem(request.dialog, GX_IDC_GRIDCOLOR), L"FF8000");
        ClickButton(request.dialog, GX_IDC_SAVEDEFAULT);
        ClickButton(request.dialog, IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(sampleGrid);
    EXPECT_FALSE(properties_.GetMarkRowHeader());
    EXPECT_TRUE(properties_.GetMarkColHeader());
    EXPECT_EQ(properties_.GetColor(GX_COLOR_GRIDLINES), RGB(0xFF, 0x80, 0x00));
    EXPECT_TRUE(saveDefault);
}

TEST_F(SettingsDialogTest, ABadColourIsRefusedAndCancelChangesNothing) {
    BOOL saveDefault = FALSE;
    CGXProperties before = properties_;
    CGXDisplayPropertiesDialog dialog(&properties_, &styles_, &saveDefault);
    driver_.dialogActions.push_back([&](const DialogRequest &request) {
        // A valid change made before the bad colour: neither the refused OK nor the later Cancel
        // may let it reach the properties.
        ClickButton(request.dialog, GX_IDC_VERTLINES);
        TypeText(::GetDlgItem(request.dialog, GX_IDC_GRIDCOLOR), L"red");
        ClickButton(request.dialog, IDOK);
        // Still open after the refusal: the person gives up.
        EXPECT_TRUE(::IsWindow(request.dialog));
        ClickButton(request.dialog, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // Exactly one box: the refusal reports itself once and Cancel asks nothing.
    ASSERT_EQ(driver_.messageBoxes.size(), 1u);
    EXPECT_TRUE(properties_ == before);
    EXPECT_FALSE(saveDefault);
}

// Runs two dialogs in turn on the same properties and flag. The flag starts TRUE, passes through
// page setup unchanged and is cleared by the click in the second dialog.
TEST_F(SettingsDialogTest, PageSetupAndHeaderFooterWriteTheirProperties) {
    BOOL saveDefault = TRUE;
    CGXPrintPropertiesDialog print(&properties_, &styles_, &saveDefault);
    driver_.dialogActions.push_back([](const DialogRequest &request) {
        EXPECT_EQ(request.templateId, GX_IDD_PRINTPROPERTIES);
        EXPECT_EQ(::IsDlgButtonChecked(request.dialog, GX_IDC_SAVEDEFAULT), BST_CHECKED);
        ClickButton(request.dialog, GX_IDC_PRINTROWHEADERS);
        ClickButton(request.dialog, GX_IDC_CENTERHORZ);
        TypeText(::GetDlgItem(request.dialog, GX_IDC_MARGINLEFT), L"144");
        ClickButton(request.dialog, IDOK);
    });
    EXPECT_EQ(print.DoModal(), IDOK);
    int top = 0, left = 0, bottom = 0, right = 0;
    properties_.GetMargins(top, left, bottom, right);
    EXPECT_EQ(left, 144);
    // Only the left margin was typed, so the top one keeps its 72.
    EXPECT_EQ(top, 72);
    EXPECT_FALSE(properties_.GetPrintRowHeaders());
    EXPECT_TRUE(properties_.GetCenterHorizontal());
    EXPECT_TRUE(saveDefault);

    CGXStyle bold;
    // The bold font is there to show that the dialog replaces the text of a header cell and keeps
    // its other attributes.
    bold.SetValue(L"Old title").SetFont(CGXFont().SetBold(TRUE));
    properties_.GetDataHeader().StoreStyleRowCol(1, 2, &bold);
    CGXHeaderFooterDialog headerFooter(&properties_, &saveDefault);
    driver_.dialogActions.push_back([](const DialogRequest &request) {
        wchar_t shown[64] = {};
        ::GetDlgItemTextW(request.dialog, GX_IDC_HEADERCENTER, shown, 64);
        // The centre field shows row 1, column 2 of the header data; the right field used below
        // maps to column 3.
        EXPECT_STREQ(shown, L"Old title");
        TypeText(::GetDlgItem(request.dialog, GX_IDC_HEADERCENTER), L"Defects");
        TypeText(::GetDlgItem(request.dialog, GX_IDC_FOOTERRIGHT), L"Page 1");
        ClickButton(request.dialog, GX_IDC_SAVEDEFAULT);
        ClickButton(request.dialog, IDOK);
    });
    EXPECT_EQ(headerFooter.DoModal(), IDOK);
    CGXStyle header;
    ASSERT_TRUE(properties_.GetDataHeader().GetStyleRowCol(1, 2, header));
    EXPECT_EQ(header.GetValue(), L"Defects");
    EXPECT_TRUE(header.GetFont().GetBold());
    EXPECT_EQ(properties_.GetDataFooter().GetValueRowCol(1, 3), L"Page 1");
    EXPECT_FALSE(saveDefault);
}

// With no driver installed nobody can answer a dialog, so DoModal returns IDCANCEL instead of
// waiting.
TEST(SettingsDialogWithoutDriverTest, EveryDialogIsCancelled) {
    CGXProperties properties;
    CGXStylesMap styles;
    BOOL saveDefault = FALSE;
    CGXDisplayPropertiesDialog display(&properties, &styles, &saveDefault);
    EXPECT_EQ(display.DoModal(), IDCANCEL);
    CGXHeaderFooterDialog headerFooter(&properties, &saveDefault);
    EXPECT_EQ(headerFooter.DoModal(), IDCANCEL);
}

} // namespace
