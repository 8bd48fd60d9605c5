// What the trend and aging chart pages share: the state field their counts follow, the date
// editors, the dates as the person types them and as the store keeps them, the legend list
// without the state, the states dialog over the trend filter, and writing the second legend and
// the grid query's filter into the chart query.
#pragma once

#include <ATLComTime.h>
#include <AdQueryDef.h>
#include <AdSession.h>
#include <afxdlgs.h>
#include <afxwin.h>

#include <memory>

class AdFieldPath;
class CChartProperites;
class CMaskEditValue;

// What the trend and aging pages share as pages: the wizard moves (Next checks first, and the
// last move tells leaving whether to write) and their help topic.
class CTrendParamsPage : public CPropertyPage {
    DECLARE_DYNAMIC(CTrendParamsPage)

public:
    CTrendParamsPage(UINT templateId, const wchar_t *helpTopic);
    // Checks what the person entered (clearing, then on success setting, the sheet's
    // parameters-accepted flag); FALSE after telling the person what is wrong.
    virtual BOOL CheckParameters() = 0;

protected:
    LRESULT OnWizardBack() override;
    LRESULT OnWizardNext() override;
    BOOL OnWizardFinish() override;
    // In a wizard, the page is being left with Back: nothing more is written.
    bool LeavingBack();

    afx_msg LRESULT OnCommandHelp(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    const wchar_t *m_helpTopic;
    int m_lastWizardMove = 0; // 0 Next, 1 Back, 2 Finish
};

namespace deskpanes {

// The record type's state field: the first of its trend field paths (null when it has none).
AdFieldPath *TrendStateField(const AdQueryDefPtr &query);

// Puts a fresh date editor on edit `id` of `page` (the one from an earlier window of the page is
// released), without a mask, showing `date`; the text the editor shows.
CString AttachDateEditor(std::unique_ptr<CMaskEditValue> &editor, UINT id, CWnd *page,
                         const CString &date);

// A word of a chart word list as the person reads it (the built-in words are stored padded).
CString PlainWord(CString word);

// A date as the person types it, in the desktop's form or the store's; false when it is not one.
bool ParseTypedDate(const CString &text, COleDateTime &value);
// The store's form of a date: "yyyy-mm-dd", with " hh:mm:ss" when it has a time of day.
CString StoreDateText(const COleDateTime &value);

// Fills a legend list with the fields the person may chart (FillChartFieldList), leaving out the
// state, which is always the first legend.
void FillLegendList(const AdSessionPtr &session, CComboBox *list, const AdQueryDefPtr &query,
                    int showAll, CButton *showAllBox, const AdQueryDefPtr &source);

// Selects the chart's stored second legend in `list` (adding it when the list lacks it and not
// every field is shown); `legend` becomes its name and `sort` the word of its column's sort. Both
// stay as they are when no second legend is stored.
void ShowSecondLegend(CComboBox *list, const AdQueryDefPtr &query, int showAll, CString &legend,
                      CString &sort);

// The states dialog over the query's trend filter (made on the state field first when there is
// none). A filter made here that still has no values afterwards is taken out again: the store
// refuses a state comparison without values.
void SelectTrendStates(CWnd *page, const AdQueryDefPtr &query);

// Writes the second legend - its column replaced only when the field changed - and copies the
// grid query's filter into the chart query, keeping the trend filter in the tree. Throws what the
// platform throws.
void WriteSecondLegendAndFilter(const AdQueryDefPtr &query, const CString &legend,
                                const CString &sort, const AdQueryDefPtr &source);

// Whether the page's sheet defines a new chart.
bool IsChartWizard(CWnd *page);
// Clears or sets the sheet's flag that the parameters were accepted.
void SetParametersAccepted(CWnd *page, int accepted);
// Whether the sheet accepted the parameters (always true outside the chart sheet).
bool ParametersAccepted(CWnd *page);

} // namespace deskpanes
