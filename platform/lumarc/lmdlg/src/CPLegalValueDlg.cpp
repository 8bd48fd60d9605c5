// The legal-value chooser (CPLegalValueDlg.h).
#include "CPLegalValueDlg.h"

// PLACEHOLDER bodies until the chooser lands.
CPLegalValueDlg::CPLegalValueDlg(CWnd *parent, AdFieldFilter *filter, AdFieldPath *path)
    : CDialog(static_cast<UINT>(0), parent), m_filter(filter), m_path(path) {}
CPLegalValueDlg::~CPLegalValueDlg() = default;
INT_PTR CPLegalValueDlg::DoModal() { return IDCANCEL; }
