// LMGridPage: the second page of the options sheet: the defaults of the result grids (display
// settings, page setup, headers and footers), each edited in the grid kit's own dialog over a
// fresh properties object that has read the kit's saved defaults, and saved back as the kit's
// defaults when the person keeps the dialog's save-as-default option. The page keeps no values.
#pragma once

#include "LMBasicOptionsPage.h"

#include <lumarc/grid/dialogs.h>
#include <lumarc/grid/styles_map.h>

// The styles map of the page-setup dialog.
class DESKPANES_API YCGXStylesMap : public CGXStylesMap {
public:
    YCGXStylesMap() : CGXStylesMap(nullptr) {}
    ~YCGXStylesMap() override;
};

// The kit's display-settings dialog as the grid page shows it.
class DESKPANES_API LMPageGXDisplayPropertiesDialog : public CGXDisplayPropertiesDialog {
public:
    LMPageGXDisplayPropertiesDialog(CGXProperties *pSettings, CGXStylesMap *pStylesMap,
                                    BOOL *pbSaveDefault, BOOL bIsPrint = FALSE,
                                    UINT nIDTemplate = GX_IDD_DISPLAYPROPERTIES,
                                    CWnd *pParent = nullptr);
    BOOL OnInitDialog() override;
};

class DESKPANES_API LMGridPage : public LMBasicOptionsPage {
    DECLARE_DYNCREATE(LMGridPage)
public:
    enum { IDD = 1819 };
    // The buttons.
    enum : int { kDisplaySettings = 5314, kHeadersFooters = 5315, kPageSetup = 5316 };

    LMGridPage();
    ~LMGridPage() override;

    // Nothing to load or store: the kit's dialogs save their own defaults.
    int ExchangeValues(int save) override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnApply() override;
    afx_msg void OnDisplaySettings();
    afx_msg void OnPageSetup();
    afx_msg void OnHeadersFooters();
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};
