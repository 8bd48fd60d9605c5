// LMPrintDefect: the "Print Record Setup" dialog: the report format with which a single record of
// a record type is printed, personal or (for super users) public. Every change is written at once;
// closing writes nothing. The record form's Print Record opens it for the form's record type.
#pragma once

#include "DeskpanesApi.h"

#include <AdEntityDef.h>
#include <AdSession.h>
#include <afxwin.h>

enum : UINT { IDD_PRINT_RECORD_SETUP = 106 };

class DESKPANES_API LMPrintDefect : public CDialog {
public:
    enum { IDD = IDD_PRINT_RECORD_SETUP };

    // With a record type the list shows it and cannot be changed; without one the first record
    // type listed is shown.
    LMPrintDefect(AdSessionPtr session, AdEntityDef *recordType, CWnd *parent = nullptr);
    ~LMPrintDefect() override;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    DECLARE_MESSAGE_MAP()

    AdSessionPtr m_session;
    AdEntityDef *m_recordType = nullptr;
};
