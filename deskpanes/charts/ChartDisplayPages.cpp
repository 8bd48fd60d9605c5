// The chart sheet's display pages (ChartDisplayPages.h): every change goes into the chart
// definition at once (the labels when the page is left), and the type and style pages redraw
// their preview after each.
#include "ChartDisplayPages.h"

#include "CChartProperites.h"

#include <AdSession.h>
#include <KeMessage.h>
#include <LMHelp.h>

#include <cwchar>
#include <utility>

namespace {

// Labels page.
constexpr UINT kTitle = 5138;
constexpr UINT kFooter = 5139;
constexpr UINT kLegend = 5140;
constexpr UINT kXLabel = 5141;
constexpr UINT kYLabel = 5142;

// Where each page's preview goes, and the preview's child id.
constexpr UINT kPreviewFrame = 5137;
constexpr UINT kPreviewId = 100;

// Chart-type page: the radios in the group's order, and the chart type each stands for.
constexpr UINT kTypeRadios[] = {5147, 5148, 5146, 5149, 5150};
// Matched to kTypeRadios by position, so both arrays change together. DDX_Radio counts in the
// dialog's group order: type 4 is at index 1, which is radio 5148.
constexpr int kTypeOfRadio[] = {2, 4, 1, 5, 3};

// Style pages.
constexpr UINT kInvert = 5144;
constexpr UINT kMarkers = 5145;
constexpr UINT kVerticalGrid = 5151;
constexpr UINT kHorizontalGrid = 5152;
constexpr UINT kSeparated = 5153;
constexpr UINT kAdjacent = 5154;
constexpr UINT k3D = 5156;
// kInvert and kColor are the ends of the id range that OnSwitchClicked handles, so a new switch
// needs an id from 5144 to 5166 or its clicks will not arrive.
constexpr UINT kColor = 5166;
constexpr UINT kPieValue = 5159;
constexpr UINT kCutoff = 5160;
constexpr UINT kPercentile = 5161;
constexpr UINT kApply = 5162;
constexpr UINT kDataOrder = 5163;
constexpr UINT kAscending = 5165;

// CBarStyle::OnSetActive reads an overlap above this value as separated bars, so kSeparatedOverlap
// has to stay larger.
constexpr int kAdjacentOverlap = 100;
constexpr int kSeparatedOverlap = 150;
// One range serves both the cutoff and the percentile, since they share one edit box.
constexpr double kPieValueMin = 0.0;
constexpr double kPieValueMax = 100.0;

// The legend list's texts and the placements they stand for.
constexpr struct {
    UINT text;
    int placement;
} kLegendEntries[] = {{28247, 1}, {28248, 2}, {28249, 16}, {28250, 32}, {28251, 0}};

// Gives -1 for a type outside the table, which DDX_Radio shows as no radio selected. The loop's 5
// is the length of both arrays.
int TypeIndexOf(int chartType) {
    for (int i = 0; i < 5; ++i)
        if (kTypeOfRadio[i] == chartType)
            return i;
    return -1;
}

// In a wizard the display pages lead back to the parameters; Finish waits for the parameter
// page's check.
void OfferBackAndNext(CWnd *page) {
    CChartProperites *sheet = CChartProperites::Of(page);
    if (sheet != nullptr && sheet->m_wizard != 0)
        sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
}

// The button is visible but disabled until the parameters are accepted. Outside a wizard, or when
// the page has no chart sheet, the buttons are left alone.
void OfferBackAndFinish(CWnd *page) {
    CChartProperites *sheet = CChartProperites::Of(page);
    if (sheet != nullptr && sheet->m_wizard != 0)
        sheet->SetWizardButtons(
            PSWIZB_BACK |
            (sheet->m_parametersAccepted != 0 ? PSWIZB_FINISH : PSWIZB_DISABLEDFINISH));
}

} // namespace

IMPLEMENT_DYNAMIC(CLabelsPage, CPropertyPage)
IMPLEMENT_DYNAMIC(CChartPreviewPage, CPropertyPage)
IMPLEMENT_DYNAMIC(CTypesPage, CChartPreviewPage)
IMPLEMENT_DYNAMIC(CAreaStyle, CChartPreviewPage)
IMPLEMENT_DYNAMIC(CBarStyle, CChartPreviewPage)
IMPLEMENT_DYNAMIC(CSbarStyle, CChartPreviewPage)
IMPLEMENT_DYNAMIC(CPlotStyle, CChartPreviewPage)
IMPLEMENT_DYNAMIC(CPieStyle, CChartPreviewPage)

// ---- labels ----

BEGIN_MESSAGE_MAP(CLabelsPage, CPropertyPage)
ON_CBN_SELCHANGE(kLegend, OnLegendChanged)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
ON_COMMAND(ID_HELP, CWnd::OnHelp)
END_MESSAGE_MAP()

CLabelsPage::CLabelsPage(AdQueryDefPtr query, CPChartObj *chart)
    : CPropertyPage(1206), m_queryDef(query), m_pChartObj(chart) {}
CLabelsPage::~CLabelsPage() = default;

// The legend list is not exchanged here; it is read and set through its item data, and
// OnLegendChanged stores the choice at once.
void CLabelsPage::DoDataExchange(CDataExchange *pDX) {
    CPropertyPage::DoDataExchange(pDX);
    DDX_Text(pDX, kTitle, m_title);
    DDX_Text(pDX, kFooter, m_footer);
    DDX_Text(pDX, kYLabel, m_yLabel);
    DDX_Text(pDX, kXLabel, m_xLabel);
}

BOOL CLabelsPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    if (auto *legend = static_cast<CComboBox *>(GetDlgItem(kLegend))) {
        for (const auto &entry : kLegendEntries) {
            CString text;
            text.LoadString(entry.text);
            // The position AddString returns is the one to use, because a sorted list may put the
            // text elsewhere. A negative result means that nothing was added.
            const int index = legend->AddString(text);
            if (index >= 0)
                legend->SetItemData(index, static_cast<DWORD_PTR>(entry.placement));
        }
    }
    return TRUE;
}

// Reads the chart definition again on each visit, since other pages may have changed the labels
// meanwhile: the trend page writes both axis labels when it is left.
BOOL CLabelsPage::OnSetActive() {
    AdChartDef *chart = m_queryDef->GetChartDef();
    if (chart != nullptr) {
        if (auto *legend = static_cast<CComboBox *>(GetDlgItem(kLegend))) {
            int selection = -1;
            // Looks for the placement in the item data, not by position. A placement that is not
            // in the list leaves -1, which clears the selection.
            for (int i = 0; i < legend->GetCount() && selection < 0; ++i)
                if (static_cast<int>(legend->GetItemData(i)) == chart->LegendPlacement)
                    selection = i;
            legend->SetCurSel(selection);
        }
        m_xLabel = chart->XAxisLabel;
        m_yLabel = chart->YAxisLabel;
        m_title = chart->Title;
        m_footer = chart->Footer;
        UpdateData(FALSE);
    }
    OfferBackAndNext(this);
    return CPropertyPage::OnSetActive();
}

void CLabelsPage::OnLegendChanged() {
    auto *legend = static_cast<CComboBox *>(GetDlgItem(kLegend));
    AdChartDef *chart = m_queryDef->GetChartDef();
    if (legend == nullptr || chart == nullptr)
        return;
    const int selection = legend->GetCurSel();
    if (selection >= 0)
        chart->LegendPlacement = static_cast<int>(legend->GetItemData(selection));
}

BOOL CLabelsPage::OnKillActive() {
    // The base class reads the controls into the members, so the texts below are the ones just
    // typed.
    if (!CPropertyPage::OnKillActive())
        return FALSE;
    AdChartDef *chart = m_queryDef->GetChartDef();
    if (chart == nullptr)
        return TRUE;
    // A title or footer typed where there was none is meant to be seen.
    if (chart->ShowHeader == 0 && chart->Title.IsEmpty() && !m_title.IsEmpty())
        chart->ShowHeader = 1;
    // Has to run before the new footer is stored, because it compares old with new. An empty
    // footer that becomes "Draft" turns the footer on; changing "Draft" to "Final" leaves a hidden
    // footer hidden.
    if (chart->ShowFooter == 0 && chart->Footer.IsEmpty() && !m_footer.IsEmpty())
        chart->ShowFooter = 1;
    CChartProperites *sheet = CChartProperites::Of(this);
    AdSessionPtr session = sheet != nullptr ? sheet->GetSession() : AdSessionPtr();
    if (session) {
        KeMessage message;
        bool failed = false;
        // All four texts are tested before any is stored, so a refusal leaves the chart's old
        // labels in place and keeps the page open.
        for (const CString *text : {&m_xLabel, &m_yLabel, &m_title, &m_footer}) {
            if (!session->IsStringInDataCodePage(*text, message, TRUE)) {
                message.SetParam(L"field", *text);
                failed = true;
            }
        }
        if (failed) {
            AfxMessageBox(message.GetFullMsg(), MB_OK);
            return FALSE;
        }
    }
    chart->XAxisLabel = m_xLabel;
    chart->YAxisLabel = m_yLabel;
    chart->Title = m_title;
    chart->Footer = m_footer;
    return TRUE;
}

LRESULT CLabelsPage::OnCommandHelp(WPARAM, LPARAM) {
    LMHelp::LMShowHelp(L"lm_native_client/labels_dialog.htm");
    return TRUE;
}

// ---- what the type and style pages share ----

BEGIN_MESSAGE_MAP(CChartPreviewPage, CPropertyPage)
ON_CONTROL_RANGE(BN_CLICKED, kInvert, kColor, OnSwitchClicked)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
ON_COMMAND(ID_HELP, CWnd::OnHelp)
END_MESSAGE_MAP()

CChartPreviewPage::CChartPreviewPage(UINT templateId, AdQueryDefPtr query, CPChartObj *chart)
    : CPropertyPage(templateId), m_queryDef(query), m_pChartObj(chart) {}

// Each switch pairs a check box id with the chart member it sets. That lets OnSetActive and
// OnSwitchClicked serve the derived pages without code of their own for check boxes.
CChartPreviewPage::CChartPreviewPage(UINT templateId, AdQueryDefPtr query, CPChartObj *chart,
                                     const wchar_t *helpTopic, std::vector<Switch> switches)
    : CPropertyPage(templateId), m_queryDef(query), m_pChartObj(chart), m_helpTopic(helpTopic),
      m_switches(std::move(switches)) {}

CChartPreviewPage::~CChartPreviewPage() = default;

// The old preview is destroyed first, as the new one takes the same child id and place. If Create
// fails, m_preview stays null and DrawPreview does nothing.
void CChartPreviewPage::CreatePreview() {
    m_preview.reset();
    // A new chart object has no data yet, whatever generation the old one had built.
    m_generation = 0;
    CWnd *frame = GetDlgItem(kPreviewFrame);
    if (frame == nullptr)
        return;
    CRect place;
    frame->GetWindowRect(&place);
    // A child window is placed in its parent's client coordinates, while GetWindowRect gives
    // screen coordinates.
    ScreenToClient(&place);
    auto preview = std::make_unique<CPChartObj>(1);
    if (preview->Create(L"", WS_CHILD | WS_VISIBLE, place, this, kPreviewId))
        m_preview = std::move(preview);
}

void CChartPreviewPage::DrawPreview() {
    CChartProperites *sheet = CChartProperites::Of(this);
    AdChartDef *chart = Chart();
    if (!m_preview || chart == nullptr)
        return;
    // The data is built again only when the sheet's generation differs from the one built here.
    // The sheet starts at 1 and a new preview at 0, so the first draw builds; a later colour
    // change finds 1 and 1 and only redraws.
    if (sheet != nullptr && m_generation != sheet->m_previewGeneration) {
        m_preview->ConstructChart(chart, sheet->m_pChartObj);
        m_generation = sheet->m_previewGeneration;
    }
    m_preview->DrawChart(chart, TRUE);
}

BOOL CChartPreviewPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    CreatePreview();
    return TRUE;
}

// The check boxes are set directly from the chart definition, not through DDX. Derived pages fill
// their own radios first and then call this for the check boxes, the preview and the wizard
// buttons.
BOOL CChartPreviewPage::OnSetActive() {
    if (AdChartDef *chart = Chart())
        for (const Switch &each : m_switches)
            CheckDlgButton(each.id, chart->*each.member != 0 ? BST_CHECKED : BST_UNCHECKED);
    DrawPreview();
    OfferBackAndFinish(this);
    return CPropertyPage::OnSetActive();
}

// The message range also covers ids that are not in this page's switches; those find no entry and
// change nothing.
void CChartPreviewPage::OnSwitchClicked(UINT id) {
    AdChartDef *chart = Chart();
    if (chart == nullptr)
        return;
    for (const Switch &each : m_switches)
        if (each.id == id) {
            chart->*each.member = IsDlgButtonChecked(id) == BST_CHECKED ? 1 : 0;
            DrawPreview();
            return;
        }
}

// One handler serves the derived pages, each of which passed its own topic to the constructor.
LRESULT CChartPreviewPage::OnCommandHelp(WPARAM, LPARAM) {
    LMHelp::LMShowHelp(m_helpTopic);
    return TRUE;
}

// ---- chart type ----

BEGIN_MESSAGE_MAP(CTypesPage, CChartPreviewPage)
ON_CONTROL_RANGE(BN_CLICKED, 5146, 5150, OnTypeClicked)
END_MESSAGE_MAP()

CTypesPage::CTypesPage(AdQueryDefPtr query, CPChartObj *chart)
    : CChartPreviewPage(1207, query, chart, L"lm_native_client/display_type_dialog.htm", {}) {}

void CTypesPage::DoDataExchange(CDataExchange *pDX) {
    CChartPreviewPage::DoDataExchange(pDX);
    DDX_Radio(pDX, kTypeRadios[0], m_typeIndex);
}

BOOL CTypesPage::OnInitDialog() {
    CWaitCursor wait;
    // Skips CChartPreviewPage::OnInitDialog on purpose of order: it would create the preview too,
    // and CreatePreview below would then build it a second time.
    CPropertyPage::OnInitDialog();
    CChartProperites *sheet = CChartProperites::Of(this);
    // An existing chart keeps its type; a new one gets one that fits its data until the person
    // picks one.
    m_typeChosen = sheet != nullptr && sheet->m_wizard == 0 ? 1 : 0;
    CreatePreview();
    return TRUE;
}

BOOL CTypesPage::OnSetActive() {
    AdChartDef *chart = Chart();
    CChartProperites *sheet = CChartProperites::Of(this);
    if (chart != nullptr) {
        // Runs on each visit until a type is picked, so the default follows changed parameters.
        // Trend and aging charts get type 1; a distribution gets 2, or 4 when it has a second
        // legend, which TypeIndexOf then shows as radio 5148.
        if (m_typeChosen == 0) {
            const AdTrendType_t trend = m_queryDef->GetTrendType();
            if (trend >= AD_TREND_STATE_TRANSITIONS && trend <= AD_TREND_AGING)
                chart->ChartType = 1;
            else
                chart->ChartType = chart->Legend2Field.IsEmpty() ? 2 : 4;
            // The type may just have changed, and the style page has to match it.
            if (sheet != nullptr)
                sheet->ShowStylePage();
        }
        m_typeIndex = TypeIndexOf(chart->ChartType);
        UpdateData(FALSE);
    }
    DrawPreview();
    OfferBackAndNext(this);
    return CPropertyPage::OnSetActive();
}

// The type is stored before the preview and the style page are renewed, as both go by the chart
// definition. The third radio gives index 2, hence type 1.
void CTypesPage::OnTypeClicked(UINT) {
    AdChartDef *chart = Chart();
    if (chart == nullptr || !UpdateData(TRUE) || m_typeIndex < 0)
        return;
    chart->ChartType = kTypeOfRadio[m_typeIndex];
    DrawPreview();
    if (CChartProperites *sheet = CChartProperites::Of(this))
        sheet->ShowStylePage();
    // From now on OnSetActive keeps the person's type instead of choosing one.
    m_typeChosen = 1;
}

// ---- style pages ----

namespace {

// Bars and stacked bars offer the same switches.
std::vector<CChartPreviewPage::Switch> BarSwitches() {
    // These entries only name ids and members; the values live in the chart definition, so both
    // bar pages show the same settings.
    return {{k3D, &AdChartDef::b3D},
            {kColor, &AdChartDef::Color},
            {kVerticalGrid, &AdChartDef::ShowXGrid},
            {kHorizontalGrid, &AdChartDef::ShowYGrid},
            {kInvert, &AdChartDef::Orientation}};
}

} // namespace

CAreaStyle::CAreaStyle(AdQueryDefPtr query, CPChartObj *chart)
    : CChartPreviewPage(1213, query, chart, L"lm_native_client/style_dialog_area_chart.htm",
                        {{kColor, &AdChartDef::Color},
                         {kVerticalGrid, &AdChartDef::ShowXGrid},
                         {kHorizontalGrid, &AdChartDef::ShowYGrid},
                         {kInvert, &AdChartDef::Orientation}}) {}

CSbarStyle::CSbarStyle(AdQueryDefPtr query, CPChartObj *chart)
    : CChartPreviewPage(1211, query, chart, L"lm_native_client/style_dialog_stacked_bar.htm",
                        BarSwitches()) {}

// The only style page with a switch for markers; like the area page, it has none for 3D.
CPlotStyle::CPlotStyle(AdQueryDefPtr query, CPChartObj *chart)
    : CChartPreviewPage(1212, query, chart, L"lm_native_client/style_dialog_line_chart.htm",
                        {{kColor, &AdChartDef::Color},
                         {kVerticalGrid, &AdChartDef::ShowXGrid},
                         {kHorizontalGrid, &AdChartDef::ShowYGrid},
                         {kInvert, &AdChartDef::Orientation},
                         {kMarkers, &AdChartDef::Marker}}) {}

// The bar page: its switches and the spacing of the bars.

BEGIN_MESSAGE_MAP(CBarStyle, CChartPreviewPage)
ON_BN_CLICKED(kAdjacent, OnAdjacent)
ON_BN_CLICKED(kSeparated, OnSeparated)
END_MESSAGE_MAP()

CBarStyle::CBarStyle(AdQueryDefPtr query, CPChartObj *chart)
    : CChartPreviewPage(1210, query, chart, L"lm_native_client/style_dialog_bar_chart.htm",
                        BarSwitches()) {}

void CBarStyle::DoDataExchange(CDataExchange *pDX) {
    CChartPreviewPage::DoDataExchange(pDX);
    // The group starts at kAdjacent although kSeparated has the lower id, so 0 is adjacent and 1
    // separated, as OnSetActive sets them.
    DDX_Radio(pDX, kAdjacent, m_spacing);
}

BOOL CBarStyle::OnSetActive() {
    if (AdChartDef *chart = Chart()) {
        // An overlap of 150 shows as separated, 100 or less as adjacent. Showing the page does not
        // alter the stored number: 80 appears as adjacent and becomes 100 only when that radio is
        // clicked.
        m_spacing = chart->ClusterOverlap > kAdjacentOverlap ? 1 : 0;
        UpdateData(FALSE);
    }
    return CChartPreviewPage::OnSetActive();
}

void CBarStyle::OnAdjacent() {
    if (AdChartDef *chart = Chart()) {
        chart->ClusterOverlap = kAdjacentOverlap;
        DrawPreview();
    }
}

void CBarStyle::OnSeparated() {
    if (AdChartDef *chart = Chart()) {
        chart->ClusterOverlap = kSeparatedOverlap;
        DrawPreview();
    }
}

// The pie page: its switches, the order of the slices and the threshold below which slices are
// put together.

BEGIN_MESSAGE_MAP(CPieStyle, CChartPreviewPage)
ON_CONTROL_RANGE(BN_CLICKED, kDataOrder, kAscending, OnOrderClicked)
ON_BN_CLICKED(kCutoff, OnCutoff)
ON_BN_CLICKED(kPercentile, OnPercentile)
ON_EN_CHANGE(kPieValue, OnValueChanged)
ON_EN_KILLFOCUS(kPieValue, OnValueLeft)
ON_BN_CLICKED(kApply, OnApplyClicked)
END_MESSAGE_MAP()

CPieStyle::CPieStyle(AdQueryDefPtr query, CPChartObj *chart)
    : CChartPreviewPage(1214, query, chart, L"lm_native_client/style_dialog_pie_chart.htm",
                        {{k3D, &AdChartDef::b3D}, {kColor, &AdChartDef::Color}}) {}

void CPieStyle::DoDataExchange(CDataExchange *pDX) {
    CChartPreviewPage::DoDataExchange(pDX);
    // The group starts at the highest id, kAscending, so m_order 0 is ascending.
    DDX_Radio(pDX, kAscending, m_order);
    DDX_Radio(pDX, kCutoff, m_threshold);
    DDX_Text(pDX, kPieValue, m_value);
    // Follows the DDX_Text of the same edit, as MFC needs to put the focus back on it. A number
    // outside 0 to 100 brings up a message and makes UpdateData(TRUE) fail.
    DDV_MinMaxDouble(pDX, m_value, kPieValueMin, kPieValueMax);
}

BOOL CPieStyle::OnSetActive() {
    if (AdChartDef *chart = Chart()) {
        // PieOrder counts from 1 and the radios from 0: 3 becomes 2. Anything outside 1 to 3
        // selects no radio.
        m_order = chart->PieOrder >= 1 && chart->PieOrder <= 3 ? chart->PieOrder - 1 : -1;
        m_threshold = chart->Threshold == 1 ? 1 : 0;
        m_value = m_threshold == 1 ? chart->Percentile : chart->Cutoff;
        UpdateData(FALSE);
    }
    // Comes after UpdateData(FALSE), because new text in the edit raises the change notice that
    // makes OnValueChanged enable the button.
    if (CWnd *apply = GetDlgItem(kApply))
        apply->EnableWindow(FALSE);
    return CChartPreviewPage::OnSetActive();
}

// The ids fall as the order rises, so the subtraction gives the radio's position: descending is
// 5165 - 5164 = 1, stored as 2. OnSetActive takes the 1 off again.
void CPieStyle::OnOrderClicked(UINT id) {
    AdChartDef *chart = Chart();
    if (chart == nullptr)
        return;
    // Ascending 5165, descending 5164, data 5163: PieOrder 1, 2 and 3.
    m_order = static_cast<int>(kAscending - id);
    chart->PieOrder = m_order + 1;
    DrawPreview();
}

void CPieStyle::ChooseThreshold(int threshold) {
    AdChartDef *chart = Chart();
    if (chart == nullptr)
        return;
    // The radios alone: a value still being typed is judged when the edit loses the focus.
    m_threshold = threshold;
    // The edit now shows the stored number of the kind just chosen; the other kind's number stays
    // in the chart definition.
    m_value = threshold == 1 ? chart->Percentile : chart->Cutoff;
    chart->Threshold = threshold;
    UpdateData(FALSE);
    DrawPreview();
}

void CPieStyle::OnCutoff() { ChooseThreshold(0); }
void CPieStyle::OnPercentile() { ChooseThreshold(1); }

void CPieStyle::OnValueChanged() {
    if (CWnd *apply = GetDlgItem(kApply))
        apply->EnableWindow(TRUE);
}

// Stores the number under the kind selected at that moment. When a click on the other radio takes
// the focus away, this runs before the choice changes, so the number still goes to the old kind.
void CPieStyle::OnValueLeft() {
    AdChartDef *chart = Chart();
    if (chart == nullptr)
        return;
    // The range check tells the person; a value it refuses gives way to the stored one.
    if (UpdateData(TRUE)) {
        if (m_threshold == 1)
            chart->Percentile = m_value;
        else
            chart->Cutoff = m_value;
    } else {
        // The failed exchange may have left the refused number in m_value, so it is loaded again.
        // With percentile selected, typing 120 is refused and the stored percentile returns to the
        // edit.
        m_threshold = IsDlgButtonChecked(kPercentile) == BST_CHECKED ? 1 : 0;
        m_value = m_threshold == 1 ? chart->Percentile : chart->Cutoff;
        UpdateData(FALSE);
    }
    // Last for the same reason as in OnSetActive: restoring the text above can enable the button
    // again.
    if (CWnd *apply = GetDlgItem(kApply))
        apply->EnableWindow(FALSE);
    DrawPreview();
}

// Does not read the edit: the number reaches the chart definition in OnValueLeft, and this only
// redraws from there.
void CPieStyle::OnApplyClicked() {
    DrawPreview();
    if (CWnd *apply = GetDlgItem(kApply))
        apply->EnableWindow(FALSE);
}
