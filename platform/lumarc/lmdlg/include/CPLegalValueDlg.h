// CPLegalValueDlg: lets the person choose among a field's legal values (the states of a record
// type's state field, a choice list's values) those a comparison keeps. OK replaces the
// comparison's values in place; Cancel leaves them as they were.
#pragma once

#include <AdQueryDef.h>
#include <afxwin.h>

class AdFieldPath;

class CPLegalValueDlg : public CDialog {
public:
    CPLegalValueDlg(CWnd *parent, AdFieldFilter *filter, AdFieldPath *path);
    ~CPLegalValueDlg() override;

    INT_PTR DoModal() override;

private:
    AdFieldFilter *m_filter;
    AdFieldPath *m_path;
};
