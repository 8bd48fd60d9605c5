// The kit's settings dialogs over a CGXProperties object: display settings (template 20010,
// with a small sample grid), page setup (20011: printed headers and frame, margins, centring)
// and page header and footer (20012: the left, centre and right cells of row 1). Each loads the
// properties into its controls, writes them back on OK and sets *pbSaveDefault from its
// "save as default" check box; the caller saves the profile. The controls' ids are below for
// UI drivers.
#pragma once

#include "lumarc/grid/grid_wnd.h"

constexpr UINT GX_IDD_DISPLAYPROPERTIES = 20010;
constexpr UINT GX_IDD_PRINTPROPERTIES = 20011;
constexpr UINT GX_IDD_HEADERFOOTER = 20012;
constexpr UINT GX_IDD_FIND = 20013;

constexpr int GX_IDC_SAVEDEFAULT = 20100;
constexpr int GX_IDC_SAMPLEGRID = 20101;
constexpr int GX_IDC_MARKROWHEADER = 20102;
constexpr int GX_IDC_MARKCOLHEADER = 20103;
constexpr int GX_IDC_3DBUTTONS = 20104;
constexpr int GX_IDC_HORZLINES = 20105;
constexpr int GX_IDC_VERTLINES = 20106;
// The grid-line colour as six hexadecimal digits RRGGBB.
constexpr int GX_IDC_GRIDCOLOR = 20107;
constexpr int GX_IDC_PRINTROWHEADERS = 20110;
constexpr int GX_IDC_PRINTCOLHEADERS = 20111;
constexpr int GX_IDC_PRINTFRAME = 20112;
constexpr int GX_IDC_CENTERHORZ = 20113;
constexpr int GX_IDC_CENTERVERT = 20114;
constexpr int GX_IDC_MARGINTOP = 20115;
constexpr int GX_IDC_MARGINLEFT = 20116;
constexpr int GX_IDC_MARGINBOTTOM = 20117;
constexpr int GX_IDC_MARGINRIGHT = 20118;
constexpr int GX_IDC_HEADERLEFT = 20120;
constexpr int GX_IDC_HEADERCENTER = 20121;
constexpr int GX_IDC_HEADERRIGHT = 20122;
constexpr int GX_IDC_FOOTERLEFT = 20123;
constexpr int GX_IDC_FOOTERCENTER = 20124;
constexpr int GX_IDC_FOOTERRIGHT = 20125;

class CGXDisplayPropertiesDialog : public CDialog {
public:
    CGXDisplayPropertiesDialog(CGXProperties *pSettings, CGXStylesMap *pStylesMap,
                               BOOL *pbSaveDefault, BOOL bIsPrint = FALSE,
                               UINT nIDTemplate = GX_IDD_DISPLAYPROPERTIES,
                               CWnd *pParent = nullptr);
    ~CGXDisplayPropertiesDialog() override;

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    void OnOK() override;

    CGXProperties *m_pSettings;
    CGXStylesMap *m_pStylesMap;
    BOOL *m_pbSaveDefault;
    BOOL m_bIsPrint;
    // Shows the standard style and the headers as they would look.
    CGXGridWnd m_wndSample;

private:
    int m_markRowHeader = 0;
    int m_markColHeader = 0;
    int m_3dButtons = 0;
    int m_horzLines = 0;
    int m_vertLines = 0;
    int m_saveDefault = 0;
    CString m_gridColor;
};

class CGXPrintPropertiesDialog : public CDialog {
public:
    CGXPrintPropertiesDialog(CGXProperties *pSettings, CGXStylesMap *pStylesMap,
                             BOOL *pbSaveDefault, CWnd *pParent = nullptr);

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    void OnOK() override;

    CGXProperties *m_pSettings;
    CGXStylesMap *m_pStylesMap;
    BOOL *m_pbSaveDefault;

private:
    int m_printRowHeaders = 0;
    int m_printColHeaders = 0;
    int m_printFrame = 0;
    int m_centerHorz = 0;
    int m_centerVert = 0;
    int m_margins[4] = {0, 0, 0, 0};
    int m_saveDefault = 0;
};

class CGXHeaderFooterDialog : public CDialog {
public:
    CGXHeaderFooterDialog(CGXProperties *pSettings, BOOL *pbSaveDefault, CWnd *pParent = nullptr);

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    void OnOK() override;

    CGXProperties *m_pSettings;
    BOOL *m_pbSaveDefault;

private:
    // Header cells, then footer cells: left, centre, right.
    CString m_texts[6];
    int m_saveDefault = 0;
};

// The find dialog: the text to find, whether case matters and whether to search up. OK ("Find
// Next") fills the state.
constexpr int GX_IDC_FINDTEXT = 20130;
constexpr int GX_IDC_MATCHCASE = 20131;
constexpr int GX_IDC_SEARCHUP = 20132;

class CGXFindDialog : public CDialog {
public:
    CGXFindDialog(GX_FR_STATE *pState, CWnd *pParent = nullptr);

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    void OnOK() override;

    GX_FR_STATE *m_pState;

private:
    CString m_text;
    int m_matchCase = 0;
    int m_searchUp = 0;
};
