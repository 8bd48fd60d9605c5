// The result grid's two small dialogs: "Export Grid" (CGridExport: the text file, the delimiter
// and whether the selected rows or all rows are written) and "Create Report" (CSelectFormat: a
// report format of the query's record type from the workspace, and the rows it prints). Both
// only collect the choice; the grid writes and prints.
#pragma once

#include "DeskpanesApi.h"

#include <AdSession.h>
#include <afxwin.h>

class AdEntityDef;
class CDisplayWkspTree;

// The two dialogs' templates and controls, for the code that fills them and the tests that drive
// them.
namespace gridexport {
constexpr UINT kExportTemplate = 162;
constexpr UINT kReportTemplate = 173;
constexpr int kFileName = 5116;
constexpr int kBrowse = 5118;
constexpr int kDelimiter = 5125;
constexpr int kSelectedRows = 5127;
constexpr int kAllRows = 5128;
constexpr int kFormatTree = 5267;
constexpr int kExportHelp = 5325;
constexpr int kReportHelp = 5327;
} // namespace gridexport

class DESKPANES_API CGridExport : public CDialog {
public:
    explicit CGridExport(CWnd *pParent = nullptr);

    // After IDOK: the delimiter is one character (a tab, a line feed or the typed one).
    CString m_strDelimiter;
    CString m_strFileName;
    // 0 the selected rows, 1 all rows.
    int m_nRows = 0;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnBrowse();
    afx_msg void OnHelpButton();
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

class DESKPANES_API CSelectFormat : public CDialog {
public:
    CSelectFormat(AdSessionPtr session, AdEntityDef *entityDef, CWnd *pParent = nullptr);
    ~CSelectFormat() override;

    AdEntityDef *m_pEntityDef;
    // The chosen format's workspace path and database id (0: none chosen).
    CString m_strFormatPath;
    long m_lFormatDbId = 0;
    // 0 the selected rows, 1 all rows.
    int m_nRows = 0;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnHelpButton();
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    CDisplayWkspTree *m_pTree = nullptr;
    AdSessionPtr m_session;
};
