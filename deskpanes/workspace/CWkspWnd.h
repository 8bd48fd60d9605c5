// The workspace pane: the docking pane of the desktop client that holds the workspace tree. The
// host creates it with its form manager after logon and docks it; the pane creates the tree as
// its child (id 33261), which fills itself, and keeps the tree filling its inside area.
#pragma once

#include "CWkspTree.h"
#include "DeskpanesApi.h"

#include <lumarc/kits/toolkit.h>

class CPFormMgr;

class DESKPANES_API CWkspWnd : public SECControlBar {
    DECLARE_DYNAMIC(CWkspWnd)

public:
    // `formMgr` stays the host's; the tree gets a copy of the pointer.
    explicit CWkspWnd(CPFormMgr *formMgr = nullptr);
    ~CWkspWnd() override;

    // Gives the tree the session without reading anything.
    void SetSession(AdSessionPtr session);
    CPFormMgr *GetFormMgr() const { return m_pFormMgr; }
    CWkspTree &GetTree() { return m_tree; }

    afx_msg int OnCreate(LPCREATESTRUCT createStruct);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);

protected:
    DECLARE_MESSAGE_MAP()

private:
    CWkspTree m_tree;
    CPFormMgr *m_pFormMgr = nullptr;
};
