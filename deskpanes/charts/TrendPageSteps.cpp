// The steps the trend and aging chart pages share (TrendPageSteps.h).
#include "TrendPageSteps.h"

#include "CChartProperites.h"
#include "CChartTrendPage.h"
#include "ChartFieldLists.h"
#include "DeskpanesReport.h"
#include "DeskpanesState.h"

#include <AdEntityDef.h>
#include <AdEnumText.h>
#include <CPLegalValueDlg.h>
#include <LMHelp.h>

// The page base notes the last wizard button in m_lastWizardMove (0 next, 1 back, 2 finish), and
// LeavingBack reads it so that a page can tell a step back from the other moves. The helpers after
// it work on the chart query and the page's controls: they fill the legend list, edit the trend
// filter, write the second legend and keep the sheet's accepted flag.
IMPLEMENT_DYNAMIC(CTrendParamsPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CTrendParamsPage, CPropertyPage)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
ON_COMMAND(ID_HELP, CWnd::OnHelp)
END_MESSAGE_MAP()

CTrendParamsPage::CTrendParamsPage(UINT templateId, const wchar_t *helpTopic)
    : CPropertyPage(templateId), m_helpTopic(helpTopic) {}

LRESULT CTrendParamsPage::OnWizardNext() {
    // UpdateData runs first so that CheckParameters sees what the controls hold now. The -1 keeps
    // the wizard on this page, and the noted move is unchanged by a refused step.
    if (!UpdateData(TRUE) || !CheckParameters())
        return -1;
    m_lastWizardMove = 0;
    return CPropertyPage::OnWizardNext();
}

LRESULT CTrendParamsPage::OnWizardBack() {
    m_lastWizardMove = 1;
    return CPropertyPage::OnWizardBack();
}

BOOL CTrendParamsPage::OnWizardFinish() {
    m_lastWizardMove = 2;
    return CPropertyPage::OnWizardFinish();
}

bool CTrendParamsPage::LeavingBack() {
    // Outside a wizard there is no step back, whatever the noted move says.
    return deskpanes::IsChartWizard(this) && m_lastWizardMove == 1;
}

LRESULT CTrendParamsPage::OnCommandHelp(WPARAM, LPARAM) {
    LMHelp::LMShowHelp(m_helpTopic);
    return TRUE;
}

namespace deskpanes {

AdFieldPath *TrendStateField(const AdQueryDefPtr &query) {
    AdEntityDef *entity = query ? query->LookupPrimaryEntity() : nullptr;
    if (entity == nullptr)
        return nullptr;
    AdFieldPathSetPtr paths = entity->GetTrendFieldPaths();
    return paths ? paths->GetItem(0) : nullptr;
}

CString AttachDateEditor(std::unique_ptr<CMaskEditValue> &editor, UINT id, CWnd *page,
                         const CString &date) {
    // The new editor exists before the assignment destroys the one held so far. It is attached to
    // the control first, and the mask, prompt and date follow.
    editor = std::make_unique<CMaskEditValue>();
    editor->AttachEdit(id, page);
    editor->SetMask(nullptr);
    editor->SetPromptChar(L'0');
    editor->SetData(date, 0, 0, 1);
    CString shown;
    // Read back from the control, so the caller gets the date as the editor shows it rather than
    // the text passed in; it is empty when the editor has no window.
    if (editor->GetSafeHwnd() != nullptr)
        editor->GetWindowText(shown);
    return shown;
}

CString PlainWord(CString word) {
    word.TrimRight();
    return word;
}

// Reads the text by the user's locale. `value` may be overwritten even when parsing fails, so use
// it only after a true result.
bool ParseTypedDate(const CString &text, COleDateTime &value) {
    return value.ParseDateTime(text, 0, LANG_USER_DEFAULT) &&
           value.GetStatus() == COleDateTime::valid;
}

CString StoreDateText(const COleDateTime &value) {
    CString text;
    text.Format(L"%04d-%02d-%02d", value.GetYear(), value.GetMonth(), value.GetDay());
    // A time of midnight is left out: 5 March 2024 at 00:00:00 gives "2024-03-05", at 14:07:00
    // "2024-03-05 14:07:00". The form does not depend on the locale.
    if (value.GetHour() != 0 || value.GetMinute() != 0 || value.GetSecond() != 0) {
        CString time;
        time.Format(L" %02d:%02d:%02d", value.GetHour(), value.GetMinute(), value.GetSecond());
        text += time;
    }
    return text;
}

void FillLegendList(const AdSessionPtr &session, CComboBox *list, const AdQueryDefPtr &query,
                    int showAll, CButton *showAllBox, const AdQueryDefPtr &source) {
    FillChartFieldList(session, list, query, showAll, showAllBox, source ? 1 : 0, source);
    // Done after the fill, so the entry goes whichever way the list was filled, even if it was the
    // kept selection.
    RemoveListEntry(list, L"State");
}

namespace {

AdFieldPath *PathOfName(const AdQueryDefPtr &query, const CString &name) {
    AdEntityDef *entity = query->LookupPrimaryEntity();
    if (entity == nullptr || name.IsEmpty())
        return nullptr;
    return entity->GetFieldPath(name, 0);
}

CString SortWord(AdSort_t sort) { return AdEnumToString(SortWords(), sort, 1, 2); }

// Takes the trend filter made for the states dialog out again, with the AND node made to hold it
// when there was none, so the filter tree is as it was before.
void TakeOutMadeFilter(const AdQueryDefPtr &query, AdFieldFilter *filter, AdFilterNode *before) {
    query->UnbuildFilter(filter);
    AdFilterNode *wrapper = query->GetTopFilterNode();
    // The wrapper is known by being a top that was not there before and has at most one child
    // left: none when the query had no filter, one when the earlier tree was hung beside the new
    // filter. The old top goes back before the wrapper is unbuilt.
    if (wrapper != before && wrapper != nullptr && wrapper->NumChildren() <= 1) {
        query->SetTopFilterNode(before);
        query->UnbuildFilter(wrapper);
    }
}

} // namespace

void ShowSecondLegend(CComboBox *list, const AdQueryDefPtr &query, int showAll, CString &legend,
                      CString &sort) {
    AdChartDef *chart = query->BuildChartDef();
    const CString name = chart->Legend2Field;
    if (name.IsEmpty()) {
        legend.Empty();
        return;
    }
    // A missing name is added only to the shorter lists. In the full list it stays missing, and
    // `legend` then keeps the caller's value.
    SelectListEntry(list, name, !showAll);
    if (FindListEntry(list, name) != CB_ERR)
        legend = name;
    AdFieldPath *path = PathOfName(query, name);
    if (path == nullptr)
        return;
    if (AdQueryFieldDef *field = query->LookupField(path))
        sort = SortWord(field->GetSortType());
}

void SelectTrendStates(CWnd *page, const AdQueryDefPtr &query) {
    // Noted before a filter can be built, since building one may change the top and
    // TakeOutMadeFilter needs the old one.
    AdFilterNode *before = query->GetTopFilterNode();
    AdFieldFilter *made = nullptr;
    AdFieldFilter *filter = DeskpanesReported<AdFieldFilter *>([&] {
        AdFieldPath *state = TrendStateField(query);
        AdFieldFilter *trend = query->GetTrendFilter();
        if (trend == nullptr)
            trend = made = query->BuildTrendFilter(nullptr, state, AD_COMP_OP_IN, nullptr, 0);
        return trend;
    });
    if (filter == nullptr)
        return;
    DeskpanesReported<int>([&] {
        CPLegalValueDlg dialog(page, filter, filter->GetFieldPath());
        dialog.DoModal();
        return 0;
    });
    // Only a filter made here is taken out again, when the dialog left it without values. One the
    // query already had stays, even if emptied.
    if (made != nullptr && made->GetValues().GetSize() == 0)
        TakeOutMadeFilter(query, made, before);
}

void WriteSecondLegendAndFilter(const AdQueryDefPtr &query, const CString &legend,
                                const CString &sort, const AdQueryDefPtr &source) {
    AdChartDef *chart = query->BuildChartDef();
    if (chart->Legend2Field != legend) {
        if (AdFieldPath *old = PathOfName(query, chart->Legend2Field)) {
            // Runs from the last column down, so that a removal cannot shift a column not yet
            // looked at: after removing position 2, the old 3 moves to 2 and has been checked
            // already.
            for (int position = query->GetFieldCount(); position >= 1; --position) {
                AdQueryFieldDef *field = query->GetField(position);
                if (field != nullptr && field->GetFieldPath() == old)
                    query->RemoveField(position);
            }
        }
        chart->Legend2Field = legend;
        AdFieldPath *path = PathOfName(query, legend);
        // A column the query already has for this path is used as it is, without a second one.
        if (path != nullptr && query->LookupField(path) == nullptr) {
            // A blank or unknown word is no sort (the word list answers 0 for both).
            query->BuildField(path, 0)->SetSortType(
                static_cast<AdSort_t>(AdStringToEnum(SortWords(), sort, 1, 2)));
        }
    }
    // The source's filter is copied whether or not the legend changed.
    CopySourceFilter(query, source);
}

bool IsChartWizard(CWnd *page) {
    CChartProperites *sheet = CChartProperites::Of(page);
    return sheet != nullptr && sheet->m_wizard != 0;
}

void SetParametersAccepted(CWnd *page, int accepted) {
    if (CChartProperites *sheet = CChartProperites::Of(page))
        sheet->m_parametersAccepted = accepted;
}

bool ParametersAccepted(CWnd *page) {
    CChartProperites *sheet = CChartProperites::Of(page);
    // A page without a chart sheet counts as accepted, while IsChartWizard answers false for it.
    return sheet == nullptr || sheet->m_parametersAccepted != 0;
}

} // namespace deskpanes
