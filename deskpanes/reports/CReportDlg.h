// CReportDlg: the dialog in which a person defines or edits a report: the workspace paths of a
// report format and of a grid query, typed or chosen in the item picker. On OK both items are
// found (the person's own first, then the public ones) and the report is filled with their ids
// and paths and the record type.
#pragma once

#include "DeskpanesApi.h"

#include <AdSession.h>
#include <afxwin.h>

class AdEntityDef;
class CCReport;

namespace deskpanes {
// Shows the dialog for the report seam (DeskpanesSeams.h): on IDOK `report` is the dialog's report.
DESKPANES_API INT_PTR RunReportDialog(AdSessionPtr session, AdEntityDef *entityDef,
                                      CCReport *&report, int flag);
} // namespace deskpanes

class DESKPANES_API CReportDlg : public CDialog {
public:
    enum { IDD = 201 };

    // `report` may be null (a new one is made on OK); `edit` non-zero when an existing report is
    // edited.
    CReportDlg(AdSessionPtr session, AdEntityDef *entityDef, CCReport *report, int edit,
               CWnd *parent = nullptr);
    ~CReportDlg() override;

    // The report after IDOK (the caller's then).
    CCReport *GetReport() const { return m_report; }

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnBrowseFormat();
    afx_msg void OnBrowseQuery();
    afx_msg void OnHelp();
    afx_msg LRESULT OnCommandHelp(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    // Reads both edits, lets the person choose an item of `kinds` (CDisplayWkspTree's) in the
    // picker titled by string `title` and puts the chosen path into `path`.
    void BrowseFor(CString &path, UINT title, int kinds, const wchar_t *helpTopic);

    CString m_formatPath;
    CString m_queryPath;
    CCReport *m_report;
    bool m_ownsReport = false;
    AdEntityDef *m_entityDef;
    AdSessionPtr m_session;
    int m_edit;
    CString m_openedFormatPath;
    CString m_openedQueryPath;
};
