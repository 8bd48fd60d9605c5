// CHistoryDlg: the modal "View History" dialog - one grid row per history entry of the record,
// one column per history field, the date column in the person's locale, the window sized to its
// content (at most nine rows high, then it scrolls). It has no buttons: the close box and Escape
// end it.
#pragma once

#include "DeskpanesApi.h"

#include <AdEntity.h>
#include <afxwin.h>
#include <lumarc/grid/grid_wnd.h>

enum : UINT { IDD_VIEW_HISTORY = 184 };
enum : int { IDC_HISTORY_GRID = 5168 };

// The history grid: fills itself once from its record's history.
class DESKPANES_API CHistoryGrid : public CGXGridWnd {
public:
    CHistoryGrid();
    ~CHistoryGrid() override;

    void SetEntity(AdEntityPtr record) { m_record = record; }
    // Reads the history into the grid and sizes the dialog (the grid's parent) to it.
    void Fill();

protected:
    AdEntityPtr m_record;

    DECLARE_MESSAGE_MAP()
};

class DESKPANES_API CHistoryDlg : public CDialog {
public:
    enum { IDD = IDD_VIEW_HISTORY };
    static constexpr const wchar_t *kHelpTopic = L"lm_native_client/default_topic.htm";

    explicit CHistoryDlg(CWnd *parent = nullptr);
    ~CHistoryDlg() override;

    void SetEntity(AdEntityPtr record) { m_record = record; }
    CHistoryGrid &Grid() { return m_grid; }

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;

    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);

    CHistoryGrid m_grid;
    AdEntityPtr m_record;

    DECLARE_MESSAGE_MAP()
};
