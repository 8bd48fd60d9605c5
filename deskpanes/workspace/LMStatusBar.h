// LMStatusBar: the docking status pane the desktop client puts into its main frame - a tab window
// with one tab, "Status", whose page is a read-only multi-line edit control (id 33406) that the
// client finds by its id and fills. Nothing in the library creates it or writes into it.
#pragma once

#include "DeskpanesApi.h"
#include "WorkspaceImages.h"

#include <lumarc/kits/toolkit.h>

// Id of the status text's edit control; the tab window takes the framework's first pane id.
constexpr UINT IDC_STATUS_TEXT = 33406;
// The picture of the "Status" tab (registered with the library's pictures).
constexpr UINT IDI_STATUS_TAB = deskpanes::kStatusTabIcon;

class DESKPANES_API LMStatusBar : public SECControlBar {
    DECLARE_DYNAMIC(LMStatusBar)

public:
    LMStatusBar();
    ~LMStatusBar() override;

    afx_msg int OnCreate(LPCREATESTRUCT createStruct);
    afx_msg void OnSize(UINT type, int cx, int cy);

protected:
    DECLARE_MESSAGE_MAP()

private:
    CEdit m_edit;
    SEC3DTabWnd m_tabs;
};
