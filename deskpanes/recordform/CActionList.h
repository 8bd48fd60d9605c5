// CActionList: the actions the record form offers for the record shown (or for the rows selected
// in the result grid), and the menus built from them: the action items of the host's Actions
// menu, rebuilt whenever that menu is updated (UpdateMenu), and the Actions popup the host asks
// the record form for (ConstructPopup). Item i of the list carries command 33601 + i; the
// greyed mastership notice carries 33410. Copyable; no virtual operations.
#pragma once

#include "DeskpanesApi.h"

#include <AdActionDef.h>
#include <AdEntity.h>
#include <AdEntityDef.h>
#include <AdSession.h>
#include <afxwin.h>

// The command of action i of the list is kActionCommandFirst + i.
constexpr UINT kActionCommandFirst = 33601;
constexpr UINT kActionCommandLast = 33856;
// The greyed "Mastership Required" notice.
constexpr UINT kMastershipCommand = 33410;
// The most action items a menu shows.
constexpr int kMaxActionItems = 256;
// Added for the record form's menus: the menu bar of the record-form frame and the form's
// context menu, each with an Actions popup ending in the greyed placeholder "<Action List>".
enum : UINT { IDR_RECORDFORM_MENU = 132, IDR_RECORDFORM_POPUP = 134 };

class DESKPANES_API CActionList {
public:
    // What the list holds: nothing, every action of the record type (several rows selected),
    // the actions legal for the record now.
    enum WhatInList { Nothing = 0, AllActions = 1, LegalActions = 2 };

    explicit CActionList(AdSessionPtr session);
    CActionList(const CActionList &other);
    CActionList &operator=(const CActionList &other);
    ~CActionList();

    // Refills the list for `record`: every action of its type when `all` is non-zero, else its
    // legal actions; a null record empties it. Also decides the no-mastership mode.
    void UpdateList(AdEntityPtr record, int all);
    int IsThisInList(WhatInList what) const { return m_whatInList == what; }
    int IsEmpty() const;
    AdActionDef *GetActionDef(long index) const;
    // The index of that very action object; -1 when absent.
    int GetActionIndex(AdActionDef *action) const;
    // The index of the first action of that kind; -1 when none.
    int GetActionIndex(AdActionType_t kind) const;
    AdActionDefSetPtr ActionDefs() const { return m_actions; }
    // The record last kept for lack of mastership (null if none was kept).
    AdEntityPtr GetEntity() const { return m_noMastershipRecord; }

    // Fills an empty popup; TRUE when something was added.
    int ConstructPopup(CMenu *popup, int withModify, AdEntityPtr record);
    // Rebuilds the action items of the host's menu during its update (nothing for a toolbar
    // button). The update is left on the last item inserted, with its limit at the menu's item
    // count, so the update loop goes on after the new items. m_bEnableChanged set means the new
    // items carry their own state and the caller enables or greys nothing (an Enable would land
    // on the last action); clear, the update is on the placeholder (left as it was, or put back
    // greyed), which the caller may enable or grey.
    void UpdateMenu(CCmdUI *pCmdUI, AdEntityPtr record);
    // Inserts one action item (label with "&" doubled, numbered when the numbering flag is set).
    int AddMenu(CMenu *menu, AdActionDef *action, int position, int id);
    // TRUE when the id's low 16 bits lie in 33601..33856.
    static int IsValidActionMenuID(unsigned int id);
    int GetActionsPopupNumber() const { return m_popupNumber; }
    void SetActionsPopupNumber(int number) { m_popupNumber = number; }

    // The text of the host menu's placeholder item 33601, captured on the first menu update.
    static CString m_strOriginal;

private:
    void SetWhatInList(WhatInList what) { m_whatInList = what; }

    WhatInList m_whatInList = Nothing;
    int m_popupNumber = 1;
    AdActionDefSetPtr m_actions;
    AdEntityDef *m_entityDef = nullptr;
    bool m_noMastership = false;
    AdEntityPtr m_noMastershipRecord;
    AdSessionPtr m_session;
};
