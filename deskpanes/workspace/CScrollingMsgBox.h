// CScrollingMsgBox: a message too long for a message box, shown in a read-only scrolling text box
// under a heading, with the application's name as the caption.
#pragma once

#include "DeskpanesApi.h"

#include <afxwin.h>

enum : UINT { IDD_SCROLLING_MSG_BOX = 105 };
enum : int {
    IDC_SCROLLING_HEADING = 5285,
    IDC_SCROLLING_TEXT = 5286,
};

class DESKPANES_API CScrollingMsgBox : public CDialog {
public:
    enum { IDD = IDD_SCROLLING_MSG_BOX };
    static constexpr const wchar_t *kHelpTopic = L"lm_native_client/default_topic.htm";

    CScrollingMsgBox(CString text, CString heading, CWnd *parent = nullptr);

    CString m_strText;
    CString m_strHeading;

protected:
    BOOL OnInitDialog() override;
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()
};
