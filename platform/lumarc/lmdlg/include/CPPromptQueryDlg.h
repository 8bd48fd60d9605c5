// CPPromptQueryDlg: asks for the values of a query's prompted comparisons before it runs. One
// labelled edit per prompted comparison (its prompt text, else the field's name), pre-filled with
// the values the run would use now. OK checks every entry against its field (whole numbers for a
// number field, dates for a date field, the count the comparison takes), tells the person what is
// wrong and stays open on a refused entry; otherwise the values go to the result set for its runs
// (AdResultSet::SetPromptedValue) and DoModal answers IDOK. The stored query definition is never
// changed. Cancel leaves the result set as it was and answers IDCANCEL.
//
// Several values (a list, the two ends of a range) are separated by ";" in one edit; a
// comparison that takes one value takes the whole text. An empty edit leaves its comparison out
// of the run. F1 and the Help button show the dialog's help topic.
#pragma once

#include <AdResultSet.h>
#include <afxwin.h>

#include <vector>

// The template and its fixed controls; the labels and edits are made per comparison, the i-th
// (0-based, in AdResultSet::GetPromptedFilters order) with the ids below plus i.
constexpr UINT LMDLG_IDD_PROMPT_QUERY = 12700;
constexpr int LMDLG_IDC_PROMPT_INTRO = 12701;
constexpr int LMDLG_IDC_PROMPT_FIRST_LABEL = 13000;
constexpr int LMDLG_IDC_PROMPT_FIRST_EDIT = 14000;
// The most comparisons the dialog asks for at once (the ids above leave room for no more).
constexpr int LMDLG_PROMPT_MAX_FILTERS = 1000;

class CPPromptQueryDlg : public CDialog {
public:
    // The help topic F1 and the Help button show.
    static constexpr const wchar_t *kHelpTopic = L"lm_native_client/prompted_query_values.htm";

    explicit CPPromptQueryDlg(AdResultSetPtr resultSet, CWnd *parent = nullptr);
    ~CPPromptQueryDlg() override;

    // IDOK once the values were given to the result set; IDCANCEL otherwise (also without a
    // result set). A query with no prompted comparison that takes values has nothing to ask:
    // IDOK at once, no dialog shown.
    INT_PTR DoModal() override;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *pDX) override;
    void OnOK() override;
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    AdResultSetPtr m_resultSet;
    std::vector<AdFieldFilter *> m_filters;
    // The text of each edit, in m_filters order.
    std::vector<CString> m_texts;
};
