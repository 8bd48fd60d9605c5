// CCmdUI: what an update handler changes about one command's menu item or control, and the
// update loop a frame runs over a popup menu before it is shown (WM_INITMENUPOPUP).
#pragma once

#include "afxstr.h"
#include "lumarc/mfc/afx_defs.h"

class CCmdTarget;
class CMenu;
class CWnd;

class CCmdUI {
public:
    CCmdUI();
    virtual ~CCmdUI() = default;

    // On a menu these act on the item at m_nIndex (not on a popup item, m_pSubMenu set) and
    // require m_nIndex < m_nIndexMax (CInvalidArgException otherwise); without a menu they act
    // on m_pOther, when there is one. Each sets m_bEnableChanged.
    virtual void Enable(BOOL bOn = TRUE);
    virtual void SetCheck(int nCheck = 1);
    virtual void SetRadio(BOOL bOn = TRUE);
    virtual void SetText(LPCTSTR lpszText);
    // Lets the command go on to the next target after this handler.
    void ContinueRouting();

    // Asks `pTarget` for the update (CN_UPDATE_COMMAND_UI); when bDisableIfNoHndler and no
    // handler changed the enabling, enables exactly when some target has a command handler.
    BOOL DoUpdate(CCmdTarget *pTarget, BOOL bDisableIfNoHndler);

    UINT m_nID;
    UINT m_nIndex;
    CMenu *m_pMenu;
    CMenu *m_pSubMenu;
    CMenu *m_pParentMenu;
    CWnd *m_pOther;
    BOOL m_bEnableChanged;
    BOOL m_bContinueRouting;
    UINT m_nIndexMax;
};

namespace lumarc::mfc {

// The update loop over a popup menu, as a frame runs it on WM_INITMENUPOPUP: every command item
// is updated through `target`; with autoMenuEnable, items below 0xF000 without an update or
// command handler are disabled; a popup item routes the update of its submenu's first item
// without disabling. Update handlers may insert and delete items as they go.
void UpdateMenuPopup(CCmdTarget *target, CMenu *popup, BOOL autoMenuEnable);

} // namespace lumarc::mfc
