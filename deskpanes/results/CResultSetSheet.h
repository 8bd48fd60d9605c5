// The limited-result sheet ("LIMITED RESULT SET"): when a query's rows were cut by a soft or hard
// limit, the query document asks with it what to do. The Basic page (template 107) shows the rows
// fetched (end code 2), runs the query again with another soft limit (3) or cancels (4); the
// Advanced page (template 108) writes the whole result to a delimited file instead (5). The sheet
// only ends with a code; the query document carries the choice out. The Advanced page also runs
// alone, as a dialog of its own, for the workspace tree's whole-result export.
#pragma once

#include "DeskpanesApi.h"

#include <AdSession.h>
#include <afxcmn.h>
#include <afxdlgs.h>
#include <afxwin.h>

// The end codes of the sheet and of the Advanced page alone.
enum ResultSetSheetCode : INT_PTR {
    kSheetShowResults = 2,
    kSheetRerunQuery = 3,
    kSheetCancel = 4,
    kSheetExportAll = 5,
};

class DESKPANES_API CResultSetSheet : public CPropertySheet {
public:
    explicit CResultSetSheet(CWnd *pParentWnd = nullptr);

protected:
    // Hides the sheet's own OK, Cancel, Help and Apply: only the pages' buttons end it.
    BOOL OnInitDialog() override;
};

class DESKPANES_API CResultSetPageBasic : public CPropertyPage {
public:
    CResultSetPageBasic();

    CButton m_sessionSwitch;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG *pMsg) override;
    void OnCancel() override;

    afx_msg void OnSoftLimitChanged();
    afx_msg void OnShowResults();
    afx_msg void OnRerunQuery();
    afx_msg void OnCancelQuery();
    afx_msg void OnSessionSwitch();
    DECLARE_MESSAGE_MAP()

    CToolTipCtrl m_toolTip;
};

class DESKPANES_API CResultSetPageAdvanced : public CPropertyPage {
public:
    explicit CResultSetPageAdvanced(AdSessionPtr session, UINT nIDTemplate = 108);

    // After end code 5: the delimiter is one character (a tab, a line feed or the typed one).
    CString m_strDelimiter;
    CString m_strFileName;

    // Set to 1 by a caller that shows the page as a dialog of its own, just before DoModal; the
    // page clears it when it ends.
    static int s_showAlone;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;

    afx_msg void OnBrowse();
    afx_msg void OnExport();
    afx_msg void OnCancelExport();
    DECLARE_MESSAGE_MAP()

    // Ends the page's own dialog when it runs alone, else the sheet.
    void End(INT_PTR code);

    AdSessionPtr m_session;
};

namespace deskpanes {

// Puts the Advanced page, shown alone, behind the result windows' export page seam; the library
// does it once when it loads.
void InstallResultExportPage();

} // namespace deskpanes
