// The record's actions and the menus built from them (see CActionList.h).
#include "CActionList.h"

CString CActionList::m_strOriginal;

// PLACEHOLDER bodies until the action list lands.
CActionList::CActionList(AdSessionPtr session) : m_session(session) {}
CActionList::CActionList(const CActionList &other) = default;
CActionList &CActionList::operator=(const CActionList &other) = default;
CActionList::~CActionList() = default;
void CActionList::UpdateList(AdEntityPtr, int) {}
int CActionList::IsEmpty() const { return TRUE; }
AdActionDef *CActionList::GetActionDef(long) const { return nullptr; }
int CActionList::GetActionIndex(AdActionDef *) const { return -1; }
int CActionList::GetActionIndex(AdActionType_t) const { return -1; }
int CActionList::ConstructPopup(CMenu *, int, AdEntityPtr) { return FALSE; }
void CActionList::UpdateMenu(CCmdUI *, AdEntityPtr) {}
int CActionList::AddMenu(CMenu *, AdActionDef *, int, int) { return FALSE; }
int CActionList::IsValidActionMenuID(unsigned int id) {
    const unsigned int low = id & 0xFFFF;
    return low >= kActionCommandFirst && low <= kActionCommandLast;
}
