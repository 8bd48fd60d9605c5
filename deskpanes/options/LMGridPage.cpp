// The grid page of the options sheet (see LMGridPage.h).
#include "LMGridPage.h"

#include <LMHelp.h>
#include <lumarc/grid/grid_param.h>
#include <lumarc/grid/properties.h>

#include <memory>

IMPLEMENT_DYNCREATE(LMGridPage, LMBasicOptionsPage)

BEGIN_MESSAGE_MAP(LMGridPage, LMBasicOptionsPage)
ON_BN_CLICKED(kDisplaySettings, OnDisplaySettings)
ON_BN_CLICKED(kPageSetup, OnPageSetup)
ON_BN_CLICKED(kHeadersFooters, OnHeadersFooters)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

namespace {

constexpr const wchar_t *kGridPageHelpTopic = L"lm_native_client/default_topic.htm";

// What the display-settings and page-setup dialogs edit: a styles map with the kit's standard
// styles (no Enter key, no wrapping, unless saved defaults say otherwise) owned by a browse
// parameter, the properties with their saved defaults, and the save-as-default option, on.
struct GridDefaults {
    explicit GridDefaults(CGXStylesMap *map) {
        // The parameter owns the map from the start, so nothing leaks when the kit throws.
        param->SetStylesMap(map, TRUE);
        map->CreateStandardStyles();
        if (CGXStyle *standard = map->LookupStyle(GX_IDS_STYLE_STANDARD)) {
            standard->SetAllowEnter(FALSE);
            standard->SetWrapText(FALSE);
        }
        map->ReadProfile();
        properties->ReadProfile();
    }
    CGXStylesMap *Map() const { return param->GetStylesMap(); }

    std::unique_ptr<CGXBrowseParam> param = std::make_unique<CGXBrowseParam>();
    std::unique_ptr<CGXProperties> properties = std::make_unique<CGXProperties>();
    BOOL saveDefault = TRUE;
};

} // namespace

YCGXStylesMap::~YCGXStylesMap() = default;

LMPageGXDisplayPropertiesDialog::LMPageGXDisplayPropertiesDialog(CGXProperties *pSettings,
                                                                 CGXStylesMap *pStylesMap,
                                                                 BOOL *pbSaveDefault, BOOL bIsPrint,
                                                                 UINT nIDTemplate, CWnd *pParent)
    : CGXDisplayPropertiesDialog(pSettings, pStylesMap, pbSaveDefault, bIsPrint, nIDTemplate,
                                 pParent) {}

BOOL LMPageGXDisplayPropertiesDialog::OnInitDialog() {
    return CGXDisplayPropertiesDialog::OnInitDialog();
}

LMGridPage::LMGridPage() : LMBasicOptionsPage(IDD) {}

LMGridPage::~LMGridPage() = default;

int LMGridPage::ExchangeValues(int) { return 1; }

BOOL LMGridPage::OnInitDialog() {
    LMBasicOptionsPage::OnInitDialog();
    return TRUE;
}

BOOL LMGridPage::OnApply() { return 1; }

void LMGridPage::OnDisplaySettings() {
    GridDefaults defaults(new CGXStylesMap);
    LMPageGXDisplayPropertiesDialog dialog(defaults.properties.get(), defaults.Map(),
                                           &defaults.saveDefault, 0, GX_IDD_DISPLAYPROPERTIES,
                                           this);
    if (dialog.DoModal() != IDOK)
        return;
    if (defaults.saveDefault)
        defaults.properties->WriteProfile();
    // Confirmed settings count as stored even when only this showing uses them.
    SetStored(1);
}

void LMGridPage::OnPageSetup() {
    GridDefaults defaults(new YCGXStylesMap);
    CGXPrintPropertiesDialog dialog(defaults.properties.get(), defaults.Map(),
                                    &defaults.saveDefault, this);
    if (dialog.DoModal() == IDOK && defaults.saveDefault)
        defaults.properties->WriteProfile();
}

void LMGridPage::OnHeadersFooters() {
    auto properties = std::make_unique<CGXProperties>();
    properties->ReadProfile();
    BOOL saveDefault = TRUE;
    CGXHeaderFooterDialog dialog(properties.get(), &saveDefault, this);
    if (dialog.DoModal() == IDOK && saveDefault)
        properties->WriteProfile();
}

LRESULT LMGridPage::OnCommandHelp(WPARAM, LPARAM) {
    LMHelp::LMShowHelp(kGridPageHelpTopic);
    return TRUE;
}
