// CSelectWkspDlg: the resizable "Choose Item" dialog around one picker tree. It gives the chosen
// item's full path and id; a folder is no choice.
#pragma once

#include "CDisplayWkspTree.h"
#include "DeskpanesApi.h"

#include <AdSession.h>
#include <afxwin.h>

class DESKPANES_API CSelectWkspDlg : public CDialog {
    DECLARE_DYNAMIC(CSelectWkspDlg)

public:
    enum : UINT {
        IDD = 196,
        IDC_PICKER_TREE = 5266,
        IDC_PICKER_HELP = 5331,
    };

    CSelectWkspDlg(AdSessionPtr session, const CString &title, AdEntityDef *recordType,
                   CDisplayWkspTree::Kinds_to_Show kinds, CWnd *parent = nullptr);
    ~CSelectWkspDlg() override;

    // Gives the session to the dialog and its tree.
    void SetSession(AdSessionPtr session);
    void SetHelpID(const CString &topic) { m_helpTopic = topic; }

    // The chosen item's full path (empty when nothing was chosen) and id (0 then).
    CString GetSelectedName() const { return m_selectedName; }
    long GetID() const { return m_id; }
    // Nothing fills it: always empty.
    CString GetSelectedPath() const { return m_selectedPath; }
    // The definition at `path` (null: the chosen path) of that record type; see the tree's
    // operation of the same form.
    AdQueryDefPtr GetSelectedQueryDef(const wchar_t *recordTypeName, const wchar_t *path);

    BOOL OnInitDialog() override;
    void OnOK() override;

protected:
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnHelpButton();
    afx_msg LRESULT OnCommandHelp(WPARAM, LPARAM);
    afx_msg void OnTreeDoubleClick(NMHDR *header, LRESULT *result);
    DECLARE_MESSAGE_MAP()

private:
    // Places the buttons and the tree for a client area of that size.
    void LayOut(int cx, int cy);

    CString m_selectedName;
    long m_id = 0;
    CString m_selectedPath;
    CString m_title;
    CString m_helpTopic = L"lm_native_client/select_dialog.htm";
    CDisplayWkspTree m_tree;
    CButton m_ok;
    CButton m_cancel;
    AdSessionPtr m_session;
};
