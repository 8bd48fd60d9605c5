// The distribution chart's parameter page (CChartDistPage.h).
#include "CChartDistPage.h"

#include "CChartProperites.h"
#include "ChartFieldLists.h"
#include "DeskpanesReport.h"
#include "DeskpanesState.h"
#include "DeskpanesStrings.h"

#include <AdEntityDef.h>
#include <AdEnumText.h>
#include <AdFieldDef.h>
#include <LMHelp.h>
#include <lumarc/mfc/message_map.h>

#include <utility>

namespace {

constexpr const wchar_t *kDistPageHelpTopic = L"lm_native_client/parameters_dlg_dist_chart.htm";

// A field list or word list exchanged by its text. Shown only when the text is not empty, and
// then only an entry with exactly that text is selected (the stock exchange picks the first entry
// the text begins, whatever the case, which would take "id" for "identifier").
void ExchangeListText(CDataExchange *pDX, UINT id, CString &value) {
    // Reading takes the list's text as it stands, so the stock exchange is enough; only showing a
    // value needs the exact match.
    if (pDX->m_bSaveAndValidate) {
        DDX_CBString(pDX, static_cast<int>(id), value);
        return;
    }
    pDX->PrepareCtrl(static_cast<int>(id));
    auto *list = static_cast<CComboBox *>(pDX->m_pDlgWnd->GetDlgItem(static_cast<int>(id)));
    if (list != nullptr && !value.IsEmpty())
        deskpanes::SelectListEntry(list, value, FALSE);
}

// CheckParameters and WriteQueryFields turn the word back into a value with the same list and
// bounds, so the three places must change together.
CString AggregateWord(AdDbAggregate_t aggregate) {
    return AdEnumToString(deskpanes::AggregateWords(), aggregate, AD_AGGREGATE_COUNT,
                          AD_AGGREGATE_MAX);
}

// AD_SORT_NONE for a blank (or unknown) sort word.
AdSort_t SortOf(const CString *words, const CString &word) {
    const int sort = AdStringToEnum(words, word, AD_SORT_ASC, AD_SORT_DESC);
    return sort < AD_SORT_ASC ? AD_SORT_NONE : sort;
}

// The legal functions depend on the field and are asked of the query's own field object. Callers
// therefore build the field in the query first when it is not there yet.
void FillLegalAggregates(CWnd *page, UINT id, AdQueryFieldDef *field) {
    CArray<AdDbAggregate_t, AdDbAggregate_t> legal;
    field->GetLegalAggregates(legal);
    deskpanes::FillAggregateList(page, id, legal);
}

} // namespace

// OnInitDialog shows the stored chart through SetUpFields, and the user's choices then live in the
// string members. Leaving the page checks them, copies the names into the chart part and lets
// WriteQueryFields rebuild the query's fields. The chart part holds names only; functions and
// sorts are kept on the query fields, which is why both have to be written.
IMPLEMENT_DYNAMIC(CChartDistPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CChartDistPage, CPropertyPage)
ON_BN_CLICKED(CChartDistPage::kShowAllFields, OnShowAllFields)
ON_CBN_SELCHANGE(CChartDistPage::kYField, OnSelchangeYField)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
ON_COMMAND(ID_HELP, CWnd::OnHelp)
END_MESSAGE_MAP()

CChartDistPage::CChartDistPage(AdSessionPtr session, AdQueryDefPtr query, AdQueryDefPtr source)
    : CPropertyPage(kTemplate), m_showAllFields(source ? 0 : 1), m_queryDef(query),
      m_sourceQueryDef(source), m_session(session) {}

CChartDistPage::~CChartDistPage() = default;

// When showing, the exchange looks for an entry already in the list, so the lists must be filled
// before UpdateData(FALSE) can select anything.
void CChartDistPage::DoDataExchange(CDataExchange *pDX) {
    CPropertyPage::DoDataExchange(pDX);
    ExchangeListText(pDX, kYField, m_yField);
    ExchangeListText(pDX, kXField, m_xField);
    ExchangeListText(pDX, kLegend1Field, m_legend1Field);
    ExchangeListText(pDX, kLegend2Field, m_legend2Field);
    ExchangeListText(pDX, kFunction, m_function);
    ExchangeListText(pDX, kXSort, m_xSort);
    ExchangeListText(pDX, kLegend2Sort, m_legend2Sort);
    ExchangeListText(pDX, kLegend1Sort, m_legend1Sort);
    DDX_Check(pDX, static_cast<int>(kShowAllFields), m_showAllFields);
}

// Looks the name up in the query's primary entity. Null covers a missing query, a missing entity
// and an empty name alike, and the callers here take it to mean that there is no field to work on.
AdFieldPath *CChartDistPage::FieldPathOf(const CString &name) const {
    AdEntityDef *entityDef = m_queryDef ? m_queryDef->LookupPrimaryEntity() : nullptr;
    if (entityDef == nullptr || name.IsEmpty())
        return nullptr;
    return entityDef->GetFieldPath(name, 0);
}

// Uses m_showAllFields as last read from the check box, so a handler that reacts to the box must
// call UpdateData(TRUE) first.
void CChartDistPage::FillFieldList(UINT id) {
    deskpanes::FillChartFieldList(
        m_session, static_cast<CComboBox *>(GetDlgItem(static_cast<int>(id))), m_queryDef,
        m_showAllFields, static_cast<CButton *>(GetDlgItem(static_cast<int>(kShowAllFields))),
        m_sourceQueryDef ? 1 : 0, m_sourceQueryDef);
}

BOOL CChartDistPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    if (!m_queryDef || m_queryDef->GetChartDef() == nullptr)
        return TRUE;
    // This page has no control for the cumulative setting, so a value left by another kind of
    // chart is cleared here.
    m_queryDef->GetChartDef()->Cumulative = 0;
    deskpanes::FillWordList(this, kXSort, deskpanes::XAxisSortWords(), 1);
    deskpanes::FillWordList(this, kLegend1Sort, deskpanes::SortWords(), 1);
    deskpanes::FillWordList(this, kLegend2Sort, deskpanes::SortWords(), 1);
    DeskpanesReported<int>([&] {
        SetUpFields();
        return 1;
    });
    UpdateData(FALSE);
    return TRUE;
}

// Fills the field lists and shows the chart's stored choices; a new chart gets its Y field.
void CChartDistPage::SetUpFields() {
    AdChartDef *chart = m_queryDef->GetChartDef();
    AdEntityDef *entityDef = m_queryDef->LookupPrimaryEntity();
    auto *yList = static_cast<CComboBox *>(GetDlgItem(static_cast<int>(kYField)));
    FillFieldList(kYField);
    deskpanes::RemoveListEntry(yList, L"State");

    // Only a chart without a Y field gets a default: "id" for a state-based entity, "dbid" for
    // others. With a source query, a state-based entity takes "id" only if the source has that
    // column, and otherwise its first column. Source columns Headline and Owner give Headline;
    // Headline and id give id.
    if (chart->YField.IsEmpty() && entityDef != nullptr) {
        const bool stateBased = entityDef->GetType() == AD_STATE_BASED_TYPE;
        CString field = stateBased ? L"id" : L"dbid";
        if (m_sourceQueryDef && stateBased) {
            AdQueryFieldDef *first = m_sourceQueryDef->GetField(1);
            // A first column without a field path gives an empty name. Unless the loop finds "id",
            // Y then stays blank and CheckParameters refuses the page until one is chosen.
            field = first != nullptr && first->GetFieldPath() != nullptr
                        ? first->GetFieldPath()->GetName()
                        : CString();
            for (int position = 1; position <= m_sourceQueryDef->GetFieldCount(); ++position) {
                AdQueryFieldDef *column = m_sourceQueryDef->GetField(position);
                if (column != nullptr && column->GetFieldPath() != nullptr &&
                    column->GetFieldPath()->GetName() == L"id") {
                    field = L"id";
                    break;
                }
            }
        }
        // The member feeds the later display, while the chart's copy is what the following steps
        // read.
        m_yField = field;
        chart->YField = field;
    }
    // A stored name is selected in the list itself, not copied to the member. The closing
    // UpdateData(FALSE) skips empty members, so this selection survives and the next
    // UpdateData(TRUE) reads it. The X field and the legends work the same way.
    if (!chart->YField.IsEmpty())
        deskpanes::SelectListEntry(yList, chart->YField, TRUE);
    if (AdFieldPath *path = FieldPathOf(chart->YField)) {
        AdQueryFieldDef *field = m_queryDef->LookupField(path);
        // A Y field not yet in the query is added with a count, which gives the function list a
        // field to ask and the page a function to show.
        if (field == nullptr) {
            field = m_queryDef->BuildField(path, 0);
            field->SetAggregate(AD_AGGREGATE_COUNT);
        }
        FillLegalAggregates(this, kFunction, field);
        if (field->GetAggregate() != AD_AGGREGATE_NONE)
            m_function = AggregateWord(field->GetAggregate());
    }

    // The X field and the legends: the stored name selected (added when the list does not show
    // every field), its stored sort shown beside it.
    auto showStored = [&](UINT listId, const CString &name, CString &sort, const CString *words) {
        // The list is filled before the name is tested, so a chart without this field still offers
        // choices.
        FillFieldList(listId);
        if (name.IsEmpty())
            return;
        deskpanes::SelectListEntry(static_cast<CComboBox *>(GetDlgItem(static_cast<int>(listId))),
                                   name, !m_showAllFields);
        AdFieldPath *path = FieldPathOf(name);
        AdQueryFieldDef *field = path != nullptr ? m_queryDef->LookupField(path) : nullptr;
        if (field == nullptr)
            return;
        // Any stored sort other than ascending or descending is shown as blank, which SortOf later
        // turns back into no sort.
        const AdSort_t stored = field->GetSortType();
        sort = stored == AD_SORT_ASC || stored == AD_SORT_DESC
                   ? AdEnumToString(words, stored, AD_SORT_ASC, AD_SORT_DESC)
                   : CString();
    };
    // The X axis has its own sort words, different from the legends' list. WriteQueryFields must
    // pair each list with the same field, or the words would not convert back.
    showStored(kXField, chart->XField, m_xSort, deskpanes::XAxisSortWords());
    showStored(kLegend1Field, chart->Legend1Field, m_legend1Sort, deskpanes::SortWords());
    showStored(kLegend2Field, chart->Legend2Field, m_legend2Sort, deskpanes::SortWords());
}

void CChartDistPage::OnShowAllFields() {
    // Reads the new state of the check box, which FillFieldList passes on for each of the four
    // lists.
    UpdateData(TRUE);
    DeskpanesReported<int>([&] {
        for (UINT id : {kYField, kXField, kLegend1Field, kLegend2Field})
            FillFieldList(id);
        return 1;
    });
}

// A different Y field may allow different functions, so the function list is refilled and the old
// choice dropped. A field missing from the query is built just to ask for its functions;
// WriteQueryFields later removes every field and starts again, so such trial fields do not stay.
void CChartDistPage::OnSelchangeYField() {
    UpdateData(TRUE);
    DeskpanesReported<int>([&] {
        AdFieldPath *path = FieldPathOf(m_yField);
        if (path == nullptr)
            return 0;
        AdQueryFieldDef *field = m_queryDef->LookupField(path);
        if (field == nullptr)
            field = m_queryDef->BuildField(path, 0);
        if (field == nullptr)
            return 0;
        FillLegalAggregates(this, kFunction, field);
        m_function.Empty();
        return 1;
    });
}

BOOL CChartDistPage::CheckParameters() {
    // Null when the page sits in some other sheet; the rules are then still checked, but there is
    // no flag to set.
    auto *sheet = DYNAMIC_DOWNCAST(CChartProperites, GetParent());
    if (sheet != nullptr)
        sheet->m_parametersAccepted = 0;
    UINT broken = 0;
    // The rules are tried in order and only the first broken one is reported. Since this test
    // ensures that X and Y are not empty, a blank legend cannot equal either of them further down.
    // Only the comparison of the two legends needs its own test for blanks, as two empty legends
    // are allowed.
    if (m_yField.IsEmpty() || m_xField.IsEmpty())
        broken = IDS_CHART_AXES_MISSING;
    else if (m_xField == m_yField)
        broken = IDS_CHART_AXES_SAME;
    else if (m_yField == m_legend1Field || m_yField == m_legend2Field)
        broken = IDS_CHART_Y_IS_LEGEND;
    else if (m_xField == m_legend1Field || m_xField == m_legend2Field)
        broken = IDS_CHART_X_IS_LEGEND;
    else if (!m_legend1Field.IsEmpty() && m_legend1Field == m_legend2Field)
        broken = IDS_CHART_LEGENDS_SAME;
    else if (m_function.IsEmpty() ||
             AdStringToEnum(deskpanes::AggregateWords(), m_function, AD_AGGREGATE_COUNT,
                            AD_AGGREGATE_MAX) < AD_AGGREGATE_COUNT)
        broken = IDS_CHART_BAD_FUNCTION;
    if (broken != 0) {
        AfxMessageBox(broken, MB_OK);
        return FALSE;
    }
    if (sheet != nullptr)
        sheet->m_parametersAccepted = 1;
    return TRUE;
}

// Returning -1 keeps the wizard on this page. A successful check sets the accepted flag, which
// OnKillActive needs before it writes anything in the wizard.
LRESULT CChartDistPage::OnWizardNext() {
    if (!UpdateData(TRUE) || !CheckParameters())
        return -1;
    return CPropertyPage::OnWizardNext();
}

// Rebuilds the chart query's fields from the choices: the Y field with its function, the X
// field, then the legends, each with its sort; then the source's filter.
void CChartDistPage::WriteQueryFields() {
    // Removal runs from the last position down because taking out a field moves the later ones up.
    // With three fields it removes 3, 2 and 1, and no position is skipped.
    for (int position = m_queryDef->GetFieldCount(); position >= 1; --position)
        m_queryDef->RemoveField(position);
    auto addField = [&](const CString &name) -> AdQueryFieldDef * {
        AdFieldPath *path = FieldPathOf(name);
        // A name that cannot be resolved or is already in the query gives null, and the callers
        // skip it, so no field is built twice.
        if (path == nullptr || m_queryDef->LookupField(path) != nullptr)
            return nullptr;
        return m_queryDef->BuildField(path, 0);
    };
    if (AdQueryFieldDef *y = addField(m_yField)) {
        // CheckParameters has already refused a word outside the list, so the conversion gives a
        // real function here. The same word becomes the column's label.
        y->SetAggregate(AdStringToEnum(deskpanes::AggregateWords(), m_function, AD_AGGREGATE_COUNT,
                                       AD_AGGREGATE_MAX));
        y->SetLabel(m_function);
        if (m_xSort.IsEmpty())
            y->SetSortType(AD_SORT_NONE);
    }
    if (AdQueryFieldDef *x = addField(m_xField))
        x->SetSortType(SortOf(deskpanes::XAxisSortWords(), m_xSort));
    if (!m_legend1Field.IsEmpty())
        if (AdQueryFieldDef *legend = addField(m_legend1Field))
            legend->SetSortType(SortOf(deskpanes::SortWords(), m_legend1Sort));
    if (!m_legend2Field.IsEmpty())
        if (AdQueryFieldDef *legend = addField(m_legend2Field))
            legend->SetSortType(SortOf(deskpanes::SortWords(), m_legend2Sort));
    deskpanes::CopySourceFilter(m_queryDef, m_sourceQueryDef);
}

BOOL CChartDistPage::OnKillActive() {
    if (!UpdateData(TRUE) || !m_queryDef || m_queryDef->GetChartDef() == nullptr)
        return FALSE;
    AdChartDef *chart = m_queryDef->GetChartDef();
    // Compared with the chart's old X field, so this must run before XField is overwritten below.
    // A label typed by the user lasts until another X field is chosen.
    if (chart->XAxisLabel.IsEmpty() || chart->XField != m_xField)
        chart->XAxisLabel = m_xField;

    auto *sheet = DYNAMIC_DOWNCAST(CChartProperites, GetParent());
    // A wizard page that has not been accepted may be left, for instance to go back, with nothing
    // but the axis label stored.
    if (sheet != nullptr && sheet->m_wizard && !sheet->m_parametersAccepted)
        return TRUE;
    if (!CheckParameters())
        return FALSE;
    // A distribution chart is one without a trend type; ArrangePages picks this page when none of
    // the trend or aging types is set.
    m_queryDef->ResetTrendType();
    // A lone second legend moves up to first place with its sort. With Legend 1 blank and Legend 2
    // set to Owner, the chart gets Owner as Legend1Field and an empty Legend2Field.
    if (m_legend1Field.IsEmpty() && !m_legend2Field.IsEmpty()) {
        m_legend1Field = m_legend2Field;
        m_legend1Sort = m_legend2Sort;
        m_legend2Field.Empty();
        m_legend2Sort.Empty();
    }
    if (m_legend1Field.IsEmpty())
        m_legend1Sort.Empty();
    if (m_legend2Field.IsEmpty())
        m_legend2Sort.Empty();
    // An emptied choice is emptied in its list too: showing an empty text leaves a selection, and
    // the next reading of the controls would bring the moved legend back as the second one.
    for (auto [id, value] : {std::pair<UINT, const CString *>{kLegend1Sort, &m_legend1Sort},
                             {kLegend2Field, &m_legend2Field},
                             {kLegend2Sort, &m_legend2Sort}})
        if (value->IsEmpty())
            static_cast<CComboBox *>(GetDlgItem(static_cast<int>(id)))->SetCurSel(-1);
    chart->YField = m_yField;
    chart->XField = m_xField;
    chart->Legend1Field = m_legend1Field;
    chart->Legend2Field = m_legend2Field;

    // A failed write is shown once and keeps the page, so the person is not taken on to a chart
    // whose fields are half made; what was written stays in the chart query.
    const int written = DeskpanesReported<int>([&] {
        WriteQueryFields();
        return 1;
    });
    // Runs before the result is tested, so the controls show a moved legend even when the write
    // failed and the page stays.
    UpdateData(FALSE);
    if (!written)
        return FALSE;
    return CPropertyPage::OnKillActive();
}

// The help command arrives here as well, because CWnd::OnHelp sends WM_COMMANDHELP. Returning TRUE
// marks the request as handled.
LRESULT CChartDistPage::OnCommandHelp(WPARAM, LPARAM) {
    LMHelp::LMShowHelp(kDistPageHelpTopic);
    return TRUE;
}
