// The settings dialogs over a CGXProperties object.
#include "lumarc/grid/dialogs.h"

#include <cwchar>

namespace {

// Lets a person edit grid settings and search options through modal dialogs that work on copies.
// Each dialog loads its members from the object it was given, DoDataExchange moves them to and
// from the controls, and OnOK writes them back after the exchange has succeeded, so cancelling
// changes nothing. The settings dialogs also report a "save as default" choice through an optional
// pointer and leave the saving itself to the caller. The objects passed in are held by plain
// pointer and must outlive the dialog. Colours are shown as RRGGBB text, which the helpers here
// convert both ways.
CString ColorText(COLORREF color) {
    CString text;
    text.Format(L"%02X%02X%02X", GetRValue(color), GetGValue(color), GetBValue(color));
    return text;
}

// FALSE for anything but six hexadecimal digits.
BOOL ParseColor(const CString &text, COLORREF &color) {
    if (text.GetLength() != 6)
        return FALSE;
    wchar_t *end = nullptr;
    // Parsing must use up the whole text: "12G456" stops at the G and is refused. "FF8000" gives
    // 0xFF8000, which splits into red 255, green 128 and blue 0. The bytes are taken apart because
    // a COLORREF keeps red in its lowest byte, the reverse of the text.
    unsigned long value = std::wcstoul(text.GetString(), &end, 16);
    if (end == nullptr || *end != L'\0')
        return FALSE;
    color = RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
    return TRUE;
}

void ExchangeSaveDefault(CDataExchange *pDX, int &saveDefault) {
    // Shared by the settings dialogs, so their templates all need a check box with this id.
    DDX_Check(pDX, GX_IDC_SAVEDEFAULT, saveDefault);
}

} // namespace

// ---- display settings ----

CGXDisplayPropertiesDialog::CGXDisplayPropertiesDialog(CGXProperties *pSettings,
                                                       CGXStylesMap *pStylesMap,
                                                       BOOL *pbSaveDefault, BOOL bIsPrint,
                                                       UINT nIDTemplate, CWnd *pParent)
    : CDialog(nIDTemplate, pParent), m_pSettings(pSettings), m_pStylesMap(pStylesMap),
      m_pbSaveDefault(pbSaveDefault), m_bIsPrint(bIsPrint) {}

CGXDisplayPropertiesDialog::~CGXDisplayPropertiesDialog() = default;

BOOL CGXDisplayPropertiesDialog::OnInitDialog() {
    // The members must be filled before CDialog::OnInitDialog, which calls UpdateData(FALSE) and
    // so copies them into the controls.
    m_markRowHeader = m_pSettings->GetMarkRowHeader();
    m_markColHeader = m_pSettings->GetMarkColHeader();
    m_3dButtons = m_pSettings->GetDisplay3dButtons();
    m_horzLines = m_pSettings->GetDisplayHorzLines();
    m_vertLines = m_pSettings->GetDisplayVertLines();
    m_gridColor = ColorText(m_pSettings->GetColor(GX_COLOR_GRIDLINES));
    m_saveDefault = m_pbSaveDefault != nullptr && *m_pbSaveDefault;
    BOOL result = CDialog::OnInitDialog();
    // The sample is optional: a template without that control skips this block and the dialog
    // works the same.
    if (GetDlgItem(GX_IDC_SAMPLEGRID) != nullptr &&
        m_wndSample.SubclassDlgItem(GX_IDC_SAMPLEGRID, this)) {
        // Templates carry no positions; the sample shows its three rows and columns.
        m_wndSample.MoveWindow(0, 0, 250, 80);
        m_wndSample.Initialize();
        // Styles and settings are copied into the sample's own objects after Initialize, so the
        // sample shows the caller's look without sharing its data.
        if (m_pStylesMap != nullptr)
            *m_wndSample.GetStylesMap() = *m_pStylesMap;
        *m_wndSample.GetProperties() = *m_pSettings;
        // Changes are made without updates and painted once by the Redraw at the end.
        m_wndSample.SetRowCount(3, GX_NOUPDATE);
        m_wndSample.SetColCount(3, GX_NOUPDATE);
        for (ROWCOL col = 1; col <= 3; ++col) {
            CString header;
            header.Format(L"%lu", col);
            // Row 0 is the header row, so the three columns are headed 1, 2 and 3.
            m_wndSample.SetValueRange(CGXRange(0, col), header, gxOverride, 0, GX_NOUPDATE);
        }
        m_wndSample.Redraw();
    }
    return result;
}

// Runs in both directions: UpdateData(FALSE) fills the controls from the members, UpdateData(TRUE)
// reads them back.
void CGXDisplayPropertiesDialog::DoDataExchange(CDataExchange *pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, GX_IDC_MARKROWHEADER, m_markRowHeader);
    DDX_Check(pDX, GX_IDC_MARKCOLHEADER, m_markColHeader);
    DDX_Check(pDX, GX_IDC_3DBUTTONS, m_3dButtons);
    DDX_Check(pDX, GX_IDC_HORZLINES, m_horzLines);
    DDX_Check(pDX, GX_IDC_VERTLINES, m_vertLines);
    DDX_Text(pDX, GX_IDC_GRIDCOLOR, m_gridColor);
    ExchangeSaveDefault(pDX, m_saveDefault);
}

void CGXDisplayPropertiesDialog::OnOK() {
    // On failure the exchange has already told the person, and returning without EndDialog keeps
    // the dialog open.
    if (!UpdateData(TRUE))
        return;
    COLORREF color = 0;
    // The colour is checked before the first setter, so a refused entry leaves all the settings as
    // they were.
    if (!ParseColor(m_gridColor, color)) {
        // The person is told and stays in the dialog, as with any refused entry.
        AfxMessageBox(L"Enter the colour as six hexadecimal digits (RRGGBB).",
                      MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_pSettings->SetMarkRowHeader(m_markRowHeader);
    m_pSettings->SetMarkColHeader(m_markColHeader);
    m_pSettings->SetDisplay3dButtons(m_3dButtons);
    m_pSettings->SetDisplayHorzLines(m_horzLines);
    m_pSettings->SetDisplayVertLines(m_vertLines);
    m_pSettings->SetColor(GX_COLOR_GRIDLINES, color);
    if (m_pbSaveDefault != nullptr)
        *m_pbSaveDefault = m_saveDefault;
    // EndDialog is called directly because UpdateData has already run; CDialog::OnOK would run it
    // a second time.
    EndDialog(IDOK);
}

// ---- page setup ----

CGXPrintPropertiesDialog::CGXPrintPropertiesDialog(CGXProperties *pSettings,
                                                   CGXStylesMap *pStylesMap, BOOL *pbSaveDefault,
                                                   CWnd *pParent)
    : CDialog(GX_IDD_PRINTPROPERTIES, pParent), m_pSettings(pSettings), m_pStylesMap(pStylesMap),
      m_pbSaveDefault(pbSaveDefault) {
    // Loading in the constructor is early enough, as the first exchange comes when the dialog
    // opens. pSettings is used at once and must not be null.
    m_printRowHeaders = pSettings->GetPrintRowHeaders();
    m_printColHeaders = pSettings->GetPrintColHeaders();
    m_printFrame = pSettings->GetPrintFrame();
    m_centerHorz = pSettings->GetCenterHorizontal();
    m_centerVert = pSettings->GetCenterVertical();
    // The order is top, left, bottom, right, here as in DoDataExchange and OnOK. Values are in the
    // kit's margin unit, so the default of 72 is one GetMarginUnit step.
    pSettings->GetMargins(m_margins[0], m_margins[1], m_margins[2], m_margins[3]);
    m_saveDefault = pbSaveDefault != nullptr && *pbSaveDefault;
}

void CGXPrintPropertiesDialog::DoDataExchange(CDataExchange *pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, GX_IDC_PRINTROWHEADERS, m_printRowHeaders);
    DDX_Check(pDX, GX_IDC_PRINTCOLHEADERS, m_printColHeaders);
    DDX_Check(pDX, GX_IDC_PRINTFRAME, m_printFrame);
    DDX_Check(pDX, GX_IDC_CENTERHORZ, m_centerHorz);
    DDX_Check(pDX, GX_IDC_CENTERVERT, m_centerVert);
    DDX_Text(pDX, GX_IDC_MARGINTOP, m_margins[0]);
    DDX_Text(pDX, GX_IDC_MARGINLEFT, m_margins[1]);
    DDX_Text(pDX, GX_IDC_MARGINBOTTOM, m_margins[2]);
    DDX_Text(pDX, GX_IDC_MARGINRIGHT, m_margins[3]);
    ExchangeSaveDefault(pDX, m_saveDefault);
}

void CGXPrintPropertiesDialog::OnOK() {
    // The margins are exchanged as integers, so text that is not a number fails here, before any
    // setting is written.
    if (!UpdateData(TRUE))
        return;
    m_pSettings->SetPrintRowHeaders(m_printRowHeaders);
    m_pSettings->SetPrintColHeaders(m_printColHeaders);
    m_pSettings->SetPrintFrame(m_printFrame);
    m_pSettings->SetCenterHorizontal(m_centerHorz);
    m_pSettings->SetCenterVertical(m_centerVert);
    m_pSettings->SetMargins(m_margins[0], m_margins[1], m_margins[2], m_margins[3]);
    // The flag is written on OK alone; after a cancel the caller still finds its old value.
    if (m_pbSaveDefault != nullptr)
        *m_pbSaveDefault = m_saveDefault;
    EndDialog(IDOK);
}

// ---- header and footer ----

CGXHeaderFooterDialog::CGXHeaderFooterDialog(CGXProperties *pSettings, BOOL *pbSaveDefault,
                                             CWnd *pParent)
    : CDialog(GX_IDD_HEADERFOOTER, pParent), m_pSettings(pSettings),
      m_pbSaveDefault(pbSaveDefault) {
    // One array holds both rows: indexes 0 to 2 are the header's left, centre and right, 3 to 5
    // the footer's. Column 2 therefore uses m_texts[1] and m_texts[4].
    for (ROWCOL col = 1; col <= 3; ++col) {
        m_texts[col - 1] = pSettings->GetDataHeader().GetValueRowCol(1, col);
        m_texts[col + 2] = pSettings->GetDataFooter().GetValueRowCol(1, col);
    }
    m_saveDefault = pbSaveDefault != nullptr && *pbSaveDefault;
}

void CGXHeaderFooterDialog::DoDataExchange(CDataExchange *pDX) {
    CDialog::DoDataExchange(pDX);
    // The ids must keep the order of m_texts, or a text would end up in another cell.
    const int ids[6] = {GX_IDC_HEADERLEFT, GX_IDC_HEADERCENTER, GX_IDC_HEADERRIGHT,
                        GX_IDC_FOOTERLEFT, GX_IDC_FOOTERCENTER, GX_IDC_FOOTERRIGHT};
    for (int i = 0; i < 6; ++i)
        DDX_Text(pDX, ids[i], m_texts[i]);
    ExchangeSaveDefault(pDX, m_saveDefault);
}

void CGXHeaderFooterDialog::OnOK() {
    if (!UpdateData(TRUE))
        return;
    for (ROWCOL col = 1; col <= 3; ++col) {
        // Only the text changes; fonts given to the cells stay.
        CGXStyle header, footer;
        // The styles carry a value and nothing else, and gxOverride sets just what the source
        // holds.
        header.SetValue(m_texts[col - 1]);
        footer.SetValue(m_texts[col + 2]);
        m_pSettings->GetDataHeader().StoreStyleRowCol(1, col, &header, gxOverride);
        m_pSettings->GetDataFooter().StoreStyleRowCol(1, col, &footer, gxOverride);
    }
    if (m_pbSaveDefault != nullptr)
        *m_pbSaveDefault = m_saveDefault;
    EndDialog(IDOK);
}

// ---- find ----

CGXFindDialog::CGXFindDialog(GX_FR_STATE *pState, CWnd *pParent)
    : CDialog(GX_IDD_FIND, pParent), m_pState(pState) {
    // The dialog opens with the previous search. The check box asks for searching up while bNext
    // means forward, so the flag is inverted here and again in OnOK.
    m_text = pState->strFind;
    m_matchCase = pState->bCase ? 1 : 0;
    m_searchUp = pState->bNext ? 0 : 1;
}

void CGXFindDialog::DoDataExchange(CDataExchange *pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, GX_IDC_FINDTEXT, m_text);
    DDX_Check(pDX, GX_IDC_MATCHCASE, m_matchCase);
    DDX_Check(pDX, GX_IDC_SEARCHUP, m_searchUp);
}

void CGXFindDialog::OnOK() {
    if (!UpdateData(TRUE))
        return;
    // CGXControl::FindText never matches empty text, so such a search could not succeed.
    if (m_text.IsEmpty()) {
        // Nothing to look for: the person stays in the dialog.
        AfxMessageBox(L"Enter the text to find.", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_pState->strFind = m_text;
    // The cached upper-case text belongs to the old search. FindText prefers it when it is not
    // empty, so leaving it would make a search that ignores case look for the previous text.
    m_pState->strFindUpper.Empty();
    m_pState->bCase = m_matchCase != 0;
    m_pState->bNext = m_searchUp == 0;
    EndDialog(IDOK);
}
