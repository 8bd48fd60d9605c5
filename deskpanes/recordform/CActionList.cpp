// The record's actions and the menus built from them (see CActionList.h).
#include "CActionList.h"

#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"

#include <AdUserDataFunctions.h>

#include <set>

CString CActionList::m_strOriginal;

namespace {

bool IsActionCommand(UINT id) { return id >= kActionCommandFirst && id <= kActionCommandLast; }

// Labels that hold HIDE_ME in any case are kept out of the menus: a schema designer's way of
// retiring an action without deleting it.
bool IsHidden(AdActionDef *action) {
    CString label = action->GetLabel();
    label.MakeUpper();
    return label.Find(L"HIDE_ME") >= 0;
}

// Only the first 256 actions of a set have a command; a later one would carry the id of some
// other command, so it is never offered.
bool HasCommand(int index) { return index >= 0 && index < kMaxActionItems; }

UINT CommandOf(int index) { return kActionCommandFirst + static_cast<UINT>(index); }

CString MastershipNotice() {
    CString text;
    text.LoadString(IDS_MASTERSHIP_NOTICE);
    return text;
}

// Inserts an item at the update's current position and moves the position past it.
bool InsertAt(CCmdUI *pCmdUI, UINT flags, UINT id, const wchar_t *text) {
    if (!pCmdUI->m_pMenu->InsertMenu(pCmdUI->m_nIndex, MF_BYPOSITION | flags, id, text))
        return false;
    ++pCmdUI->m_nIndex;
    return true;
}

// Deletes what a rebuild put into the menu - action items with the separators below them, and
// the mastership notice - from the last item up. The update's position follows the items before
// it, so new items go where the first deleted one stood.
void DeleteRebuiltItems(CCmdUI *pCmdUI) {
    CMenu *menu = pCmdUI->m_pMenu;
    for (int position = static_cast<int>(menu->GetMenuItemCount()) - 1; position >= 0; --position) {
        UINT id = menu->GetMenuItemID(position);
        for (int above = position - 1; id == 0 && above >= 0; --above)
            id = menu->GetMenuItemID(above);
        if (!IsActionCommand(id) && id != kMastershipCommand)
            continue;
        if (menu->DeleteMenu(static_cast<UINT>(position), MF_BYPOSITION) &&
            static_cast<UINT>(position) < pCmdUI->m_nIndex)
            --pCmdUI->m_nIndex;
    }
}

// Leaves the update on the last item inserted, inside the popup: the update loop goes on after
// it, and an Enable by the caller cannot run past the menu.
void EndRebuild(CCmdUI *pCmdUI, bool itemsSetTheirState) {
    if (pCmdUI->m_nIndex > 0)
        --pCmdUI->m_nIndex;
    pCmdUI->m_nIndexMax = pCmdUI->m_pMenu->GetMenuItemCount();
    if (itemsSetTheirState)
        pCmdUI->m_bEnableChanged = TRUE;
}

// The record's default action when the list offers it first: listed, with a command and not
// hidden; null otherwise.
AdActionDef *ShownDefaultAction(const CActionList &list, AdEntityPtr record) {
    if (!record)
        return nullptr;
    AdActionDef *action = record->GetDefaultActionDef();
    if (action == nullptr || !HasCommand(list.GetActionIndex(action)) || IsHidden(action))
        return nullptr;
    return action;
}

} // namespace

CActionList::CActionList(AdSessionPtr session) : m_session(session) {}

CActionList::CActionList(const CActionList &other) = default;

CActionList &CActionList::operator=(const CActionList &other) = default;

CActionList::~CActionList() = default;

void CActionList::UpdateList(AdEntityPtr record, int all) {
    SetWhatInList(Nothing);
    if (!record) {
        m_actions = nullptr;
        return;
    }
    // A failure keeps what the list held, so the menus still show the earlier actions.
    const bool filled = DeskpanesReported<bool>([&] {
        if (all) {
            AdEntityDef *type = record->GetEntityDef();
            AdActionDefSetPtr actions = type->GetActionDefs();
            m_entityDef = type;
            m_actions = actions;
        } else {
            AdActionDefSetPtr actions = GetLegalActionDefs(m_session, record);
            m_entityDef = nullptr;
            m_actions = actions;
        }
        return true;
    });
    if (filled)
        SetWhatInList(all ? AllActions : LegalActions);
    m_noMastership = false;
    if (!record->SiteHasMastership()) {
        m_noMastership = true;
        m_noMastershipRecord = record;
    }
}

int CActionList::IsEmpty() const { return !m_actions || m_actions->GetLength() == 0; }

AdActionDef *CActionList::GetActionDef(long index) const {
    return m_actions ? m_actions->GetItem(static_cast<int>(index)) : nullptr;
}

int CActionList::GetActionIndex(AdActionDef *action) const {
    if (!m_actions || action == nullptr)
        return -1;
    for (int i = 0; i < m_actions->GetLength(); ++i) {
        if (m_actions->GetItem(i) == action)
            return i;
    }
    return -1;
}

int CActionList::GetActionIndex(AdActionType_t kind) const {
    if (!m_actions)
        return -1;
    for (int i = 0; i < m_actions->GetLength(); ++i) {
        AdActionDef *action = m_actions->GetItem(i);
        if (action != nullptr && action->GetType() == kind)
            return i;
    }
    return -1;
}

int CActionList::ConstructPopup(CMenu *popup, int withModify, AdEntityPtr record) {
    if (popup == nullptr)
        return FALSE;
    const int count = m_actions ? m_actions->GetLength() : 0;
    AdActionDef *defaultAction = record ? record->GetDefaultActionDef() : nullptr;
    auto append = [&](UINT flags, UINT id, const CString &text) {
        popup->AppendMenu(MF_STRING | flags, id, text);
    };

    if (m_noMastership) {
        append(MF_GRAYED | MF_DISABLED, kMastershipCommand, MastershipNotice());
        for (int i = 0; i < count && HasCommand(i); ++i) {
            AdActionDef *action = m_actions->GetItem(i);
            if (action->GetType() == AD_ACTION_KIND_RECORD_SCRIPT && !IsHidden(action) &&
                action != defaultAction)
                append(MF_ENABLED | MF_UNCHECKED, CommandOf(i), action->GetLabel());
        }
        return TRUE;
    }

    bool found = false;
    if (AdActionDef *shown = ShownDefaultAction(*this, record)) {
        append(MF_ENABLED | MF_UNCHECKED, CommandOf(GetActionIndex(shown)), shown->GetLabel());
        popup->SetDefaultItem(popup->GetMenuItemCount() - 1, TRUE);
        found = true;
    }
    if (withModify) {
        for (int i = 0; i < count && HasCommand(i); ++i) {
            AdActionDef *action = m_actions->GetItem(i);
            if (action->GetType() != AD_ACTION_KIND_MODIFY)
                continue;
            append(MF_ENABLED | MF_UNCHECKED, CommandOf(i), action->GetLabel());
            found = true;
        }
    }
    std::set<CString> labels;
    for (int i = 0; i < count && HasCommand(i); ++i) {
        AdActionDef *action = m_actions->GetItem(i);
        switch (action->GetType()) {
        case AD_ACTION_KIND_CHANGE_STATE:
        case AD_ACTION_KIND_DUPLICATE:
        case AD_ACTION_KIND_UNDUPLICATE:
        case AD_ACTION_KIND_DELETE:
        case AD_ACTION_KIND_RECORD_SCRIPT:
            break;
        default:
            continue;
        }
        if (action == defaultAction || IsHidden(action))
            continue;
        found = true;
        const CString label = action->GetLabel();
        if (labels.insert(label).second)
            append(MF_ENABLED | MF_UNCHECKED, CommandOf(i), label);
    }
    return found ? TRUE : FALSE;
}

void CActionList::UpdateMenu(CCmdUI *pCmdUI, AdEntityPtr record) {
    // A popup item whose submenu starts with an action item is updated through that item: the
    // action items are rebuilt when the submenu itself is opened, never in the menu above it.
    if (pCmdUI == nullptr || pCmdUI->m_pMenu == nullptr || pCmdUI->m_pSubMenu != nullptr)
        return;
    CMenu *menu = pCmdUI->m_pMenu;
    const int count = m_actions ? m_actions->GetLength() : 0;

    // The placeholder's text is read before anything replaces it, whatever the first record is,
    // so that it can be put back when a later record has nothing to offer.
    const bool firstUpdate = m_strOriginal.IsEmpty();
    if (firstUpdate)
        menu->GetMenuString(kActionCommandFirst, m_strOriginal, MF_BYCOMMAND);

    if (m_noMastership) {
        DeleteRebuiltItems(pCmdUI);
        InsertAt(pCmdUI, MF_STRING | MF_GRAYED | MF_DISABLED, kMastershipCommand,
                 MastershipNotice());
        int shown = 0;
        for (int i = 0; i < count && HasCommand(i) && shown < kMaxActionItems; ++i) {
            AdActionDef *action = m_actions->GetItem(i);
            if (action->GetType() == AD_ACTION_KIND_RECORD_SCRIPT && !IsHidden(action) &&
                AddMenu(menu, action, static_cast<int>(pCmdUI->m_nIndex), CommandOf(i))) {
                ++pCmdUI->m_nIndex;
                ++shown;
            }
        }
        EndRebuild(pCmdUI, true);
        return;
    }

    // The first update of an empty list finds the placeholder as the resource has it.
    if (firstUpdate && IsEmpty())
        return;

    DeleteRebuiltItems(pCmdUI);
    int shown = 0;
    if (!IsEmpty()) {
        AdActionDef *defaultAction = record ? record->GetDefaultActionDef() : nullptr;
        if (AdActionDef *action = ShownDefaultAction(*this, record)) {
            const UINT position = pCmdUI->m_nIndex;
            if (AddMenu(menu, action, static_cast<int>(position),
                        CommandOf(GetActionIndex(action)))) {
                ++pCmdUI->m_nIndex;
                menu->SetDefaultItem(position, TRUE);
                InsertAt(pCmdUI, MF_SEPARATOR, 0, nullptr);
                ++shown;
            }
        }
        auto add = [&](int i) {
            if (AddMenu(menu, m_actions->GetItem(i), static_cast<int>(pCmdUI->m_nIndex),
                        CommandOf(i))) {
                ++pCmdUI->m_nIndex;
                ++shown;
            }
        };
        for (int i = 0; i < count && HasCommand(i) && shown < kMaxActionItems; ++i) {
            if (m_actions->GetItem(i)->GetType() == AD_ACTION_KIND_MODIFY)
                add(i);
        }
        for (int i = 0; i < count && HasCommand(i) && shown < kMaxActionItems; ++i) {
            AdActionDef *action = m_actions->GetItem(i);
            const AdActionType_t kind = action->GetType();
            const bool offered =
                kind == AD_ACTION_KIND_CHANGE_STATE || kind == AD_ACTION_KIND_UNDUPLICATE ||
                kind == AD_ACTION_KIND_DELETE || kind == AD_ACTION_KIND_RECORD_SCRIPT ||
                (kind == AD_ACTION_KIND_DUPLICATE && action->HasDestStateDef());
            if (offered && action != defaultAction && !IsHidden(action))
                add(i);
        }
    }
    if (shown == 0) {
        InsertAt(pCmdUI, MF_STRING | MF_GRAYED | MF_DISABLED, kActionCommandFirst, m_strOriginal);
        EndRebuild(pCmdUI, false);
        return;
    }
    EndRebuild(pCmdUI, true);
}

int CActionList::AddMenu(CMenu *menu, AdActionDef *action, int position, int id) {
    if (menu == nullptr || action == nullptr)
        return FALSE;
    CString label = action->GetLabel();
    label.Replace(L"&", L"&&");
    CString prefix;
    if (m_popupNumber) {
        const int number = id - static_cast<int>(kActionCommandFirst - 1);
        prefix.Format(number >= 1 && number <= 9 ? L"&%d " : L"%d ", number);
    }
    return menu->InsertMenu(static_cast<UINT>(position), MF_BYPOSITION | MF_STRING,
                            static_cast<UINT_PTR>(id), prefix + label);
}

int CActionList::IsValidActionMenuID(unsigned int id) { return IsActionCommand(id & 0xFFFF); }
