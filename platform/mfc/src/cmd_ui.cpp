// CCmdUI and the popup-menu update loop.
#include "lumarc/mfc/cmd_ui.h"

#include "lumarc/mfc/cmd_target.h"
#include "lumarc/mfc/exceptions.h"
#include "lumarc/mfc/menu.h"
#include "lumarc/mfc/window.h"

namespace {

// Menu changes go by position and only to a position the loop still counts.
void RequireIndex(const CCmdUI &ui) {
    if (ui.m_nIndex >= ui.m_nIndexMax)
        AfxThrowInvalidArgException();
}

} // namespace

namespace lumarc::mfc::detail {

BOOL RunUpdateHandler(void *cmdUI, void (*call)(void *context, CCmdUI *ui), void *context) {
    auto *ui = static_cast<CCmdUI *>(cmdUI);
    if (ui == nullptr)
        return FALSE;
    ui->m_bContinueRouting = FALSE;
    call(context, ui);
    BOOL handled = ui->m_bContinueRouting ? FALSE : TRUE;
    ui->m_bContinueRouting = FALSE;
    return handled;
}

} // namespace lumarc::mfc::detail

CCmdUI::CCmdUI()
    : m_nID(0), m_nIndex(0), m_pMenu(nullptr), m_pSubMenu(nullptr), m_pParentMenu(nullptr),
      m_pOther(nullptr), m_bEnableChanged(FALSE), m_bContinueRouting(FALSE), m_nIndexMax(0) {}

void CCmdUI::Enable(BOOL bOn) {
    if (m_pMenu != nullptr) {
        // A popup item is never changed through its first command.
        if (m_pSubMenu != nullptr)
            return;
        RequireIndex(*this);
        m_pMenu->EnableMenuItem(m_nIndex,
                                MF_BYPOSITION | (bOn ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
    } else if (m_pOther != nullptr) {
        // A control about to be disabled gives the focus to its parent first.
        if (!bOn && ::GetFocus() == m_pOther->m_hWnd) {
            if (CWnd *parent = m_pOther->GetParent())
                parent->SetFocus();
        }
        m_pOther->EnableWindow(bOn);
    }
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int nCheck) {
    if (m_pMenu != nullptr) {
        if (m_pSubMenu != nullptr)
            return;
        RequireIndex(*this);
        m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (nCheck ? MF_CHECKED : MF_UNCHECKED));
    } else if (m_pOther != nullptr) {
        if (m_pOther->SendMessage(WM_GETDLGCODE) & DLGC_BUTTON)
            m_pOther->SendMessage(BM_SETCHECK, static_cast<WPARAM>(nCheck));
    }
}

void CCmdUI::SetRadio(BOOL bOn) { SetCheck(bOn ? 1 : 0); }

void CCmdUI::SetText(LPCTSTR lpszText) {
    if (m_pMenu != nullptr) {
        if (m_pSubMenu != nullptr)
            return;
        RequireIndex(*this);
        // The item keeps its greying, check mark and default flag under the new text.
        UINT state =
            m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION) &
            (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT | MF_MENUBREAK | MF_MENUBARBREAK);
        m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | state, m_nID, lpszText);
    } else if (m_pOther != nullptr) {
        m_pOther->SetWindowText(lpszText);
    }
}

void CCmdUI::ContinueRouting() { m_bContinueRouting = TRUE; }

BOOL CCmdUI::DoUpdate(CCmdTarget *pTarget, BOOL bDisableIfNoHndler) {
    if (m_nID == 0 || LOWORD(m_nID) == 0xFFFF)
        return TRUE;
    m_bEnableChanged = FALSE;
    BOOL routed = pTarget->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    if (bDisableIfNoHndler && !m_bEnableChanged) {
        AFX_CMDHANDLERINFO info{nullptr, nullptr};
        Enable(pTarget->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
    }
    return routed;
}

namespace lumarc::mfc {

void UpdateMenuPopup(CCmdTarget *target, CMenu *popup, BOOL autoMenuEnable) {
    CCmdUI state;
    state.m_pMenu = popup;
    state.m_nIndexMax = popup->GetMenuItemCount();
    // The handlers may move m_nIndex and m_nIndexMax while they rebuild the menu: the loop
    // always reads them back from the state.
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        state.m_nID = popup->GetMenuItemID(static_cast<int>(state.m_nIndex));
        if (state.m_nID == 0)
            continue;
        if (state.m_nID == static_cast<UINT>(-1)) {
            state.m_pSubMenu = popup->GetSubMenu(static_cast<int>(state.m_nIndex));
            if (state.m_pSubMenu == nullptr)
                continue;
            state.m_nID = state.m_pSubMenu->GetMenuItemID(0);
            if (state.m_nID == 0 || state.m_nID == static_cast<UINT>(-1))
                continue;
            state.DoUpdate(target, FALSE);
        } else {
            state.m_pSubMenu = nullptr;
            state.DoUpdate(target, autoMenuEnable && state.m_nID < 0xF000);
        }
        UINT count = popup->GetMenuItemCount();
        if (count < state.m_nIndexMax) {
            // Items were deleted: step back by as many, past any that still carry this id.
            state.m_nIndex -= state.m_nIndexMax - count;
            while (state.m_nIndex < count &&
                   popup->GetMenuItemID(static_cast<int>(state.m_nIndex)) == state.m_nID)
                ++state.m_nIndex;
        }
        state.m_nIndexMax = count;
    }
}

} // namespace lumarc::mfc
