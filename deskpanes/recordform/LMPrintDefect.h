// LMPrintDefect: the "Print Record Setup" dialog: the report format with which a single record of
// a record type is printed, personal or (for super users) public. Every change is written at once;
// closing writes nothing. The record form's Print Record opens it for the form's record type.
#pragma once

#include "DeskpanesApi.h"
#include "PrintFormatChoice.h"

#include <AdEntityDef.h>
#include <AdSession.h>
#include <afxwin.h>

enum : UINT { IDD_PRINT_RECORD_SETUP = 106 };

class DESKPANES_API LMPrintDefect : public CDialog {
public:
    enum : UINT {
        IDD = IDD_PRINT_RECORD_SETUP,
        IDC_PRINT_RECORD_TYPE = 5293,
        IDC_PRINT_INSTRUCTION = 5288,
        IDC_PRINT_MESSAGE = 5290,
        IDC_PRINT_ASSOCIATE = 5291,
        IDC_PRINT_PUBLIC = 5294,
        IDC_PRINT_UNDO = 5292,
        IDC_PRINT_EDIT_FORMAT = 5289,
        IDC_PRINT_HELP = 5336,
    };
    static constexpr const wchar_t *kHelpTopic = L"lm_native_client/print_record_setup_dlg.htm";

    // With a record type the list shows it and cannot be changed; without one the first record
    // type listed is shown.
    LMPrintDefect(AdSessionPtr session, AdEntityDef *recordType, CWnd *parent = nullptr);
    ~LMPrintDefect() override;

    // The record type shown and the association last looked up (for the host and tests).
    AdEntityDef *GetRecordType() const { return m_choice.m_recordType; }

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void SetupUI();
    AdBucketPtr GetCurrentReportFormatIDBucket();
    AdBucketPtr GetCurrentReportFormatBucket();
    void SelectFormat();

    afx_msg void OnSelectFormat();
    afx_msg void OnDeleteFormat();
    afx_msg void OnModifyPrintFormat();
    afx_msg void OnSelchangeRecordtype();
    afx_msg void OnPublic();
    afx_msg void OnBnHelp();
    afx_msg LRESULT OnCommandHelp(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

    // The list, session, record type, association, format path and public flag.
    CPrintFormatChoice m_choice;
};
