// LMPrintRecordSetup: the fifth page of the options sheet: the report format a single record of
// each record type is printed with (personal, or public for super users). Every change is written
// at once and marks the page stored; the sheet's buttons write nothing more.
#pragma once

#include "LMBasicOptionsPage.h"
#include "PrintFormatChoice.h"

class DESKPANES_API LMPrintRecordSetup : public LMBasicOptionsPage {
    DECLARE_DYNCREATE(LMPrintRecordSetup)
public:
    enum : UINT {
        IDD = 1822,
        IDC_PAGE_RECORD_TYPE = 5299,
        IDC_PAGE_INSTRUCTION = 5305,
        IDC_PAGE_MESSAGE = 5304,
        IDC_PAGE_ASSOCIATE = 5300,
        IDC_PAGE_PUBLIC = 5303,
        IDC_PAGE_UNDO = 5301,
        IDC_PAGE_EDIT_FORMAT = 5302,
    };
    static constexpr const wchar_t *kHelpTopic = L"lm_native_client/default_topic.htm";

    LMPrintRecordSetup();
    ~LMPrintRecordSetup() override;

    // Nothing to load or store: the commands write at once.
    int ExchangeValues(int save) override;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnApply() override;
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
    afx_msg LRESULT OnCommandHelp(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

    // The list, session, record type, association, format path and public flag.
    CPrintFormatChoice m_choice;
};
