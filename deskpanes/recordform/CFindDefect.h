// CFindDefect: the modal "Find Record" dialog of the desktop client. The person picks a record
// type (or searches all of them), types a record's display id or database id and presses Enter;
// the record found opens in a form window of its own through the client's form manager and the
// dialog closes.
#pragma once

#include "DeskpanesApi.h"

#include <AdSession.h>
#include <afxcmn.h>
#include <afxwin.h>

class CPFormMgr;

enum : UINT { IDD_FIND_RECORD = 1817 };

class DESKPANES_API CFindDefect : public CDialog {
public:
    enum { IDD = IDD_FIND_RECORD };

    CFindDefect(CPFormMgr *formMgr, AdSessionPtr session, CWnd *parent = nullptr);
    ~CFindDefect() override;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    DECLARE_MESSAGE_MAP()

    CPFormMgr *m_formMgr = nullptr;
    AdSessionPtr m_session;
};
