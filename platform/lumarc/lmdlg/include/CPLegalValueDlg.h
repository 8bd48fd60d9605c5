// CPLegalValueDlg: lets the person choose among a field's legal values (the states of a record
// type's state field, a choice list's values) those a comparison keeps. OK replaces the
// comparison's values in place; Cancel leaves them as they were.
//
// The list shows the legal values in their defined order, then any value the comparison holds that
// is no longer legal, so nothing it keeps is dropped unseen; the comparison's values are chosen
// when it opens. OK with nothing chosen is refused in the dialog: a comparison with a list of
// values needs at least one. DoModal answers IDOK once the values are replaced, else IDCANCEL
// (also without a comparison or a field path).
#pragma once

#include <AdQueryDef.h>
#include <afxwin.h>

#include <vector>

class AdFieldPath;

// The template and its controls (for UI drivers).
constexpr UINT LMDLG_IDD_LEGAL_VALUES = 12730;
constexpr int LMDLG_IDC_LEGAL_VALUES_LIST = 12732;

class CPLegalValueDlg : public CDialog {
public:
    CPLegalValueDlg(CWnd *parent, AdFieldFilter *filter, AdFieldPath *path);
    ~CPLegalValueDlg() override;

    INT_PTR DoModal() override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    AdFieldFilter *m_filter;
    AdFieldPath *m_path;
    // The list's entries in list order.
    std::vector<CString> m_values;
};
