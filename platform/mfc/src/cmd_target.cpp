// CCmdTarget: the map search behind command routing.
#include "lumarc/mfc/cmd_target.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

namespace lumarc::mfc {

const AFX_MSGMAP_ENTRY *FindMessageEntry(const CCmdTarget *target, UINT message, UINT code,
                                         UINT id) {
    // A map chained to itself would loop; no real hierarchy is this deep.
    int depth = 0;
    for (const AFX_MSGMAP *map = target->GetMessageMap(); map != nullptr && depth < 256;
         map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr, ++depth) {
        for (const AFX_MSGMAP_ENTRY *entry = map->lpEntries; entry->nSig != AfxSig_end; ++entry) {
            if (entry->nMessage == message && entry->nCode == code && id >= entry->nID &&
                id <= entry->nLastID)
                return entry;
        }
    }
    return nullptr;
}

} // namespace lumarc::mfc

CCmdTarget::CCmdTarget() = default;

CCmdTarget::~CCmdTarget() = default;

const AFX_MSGMAP *PASCAL CCmdTarget::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP *CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

BOOL CCmdTarget::OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) {
    UINT message = WM_COMMAND;
    UINT code = static_cast<UINT>(CN_UPDATE_COMMAND_UI);
    if (nCode != CN_UPDATE_COMMAND_UI && nCode != static_cast<INT_PTR>(code)) {
        // A code beyond 32 bits is a pointer a caller passed through: no entry can answer it.
        if (nCode < INT32_MIN || nCode > static_cast<INT_PTR>(UINT32_MAX))
            return FALSE;
        DWORD packed = static_cast<DWORD>(nCode);
        message = HIWORD(packed) != 0 ? HIWORD(packed) : WM_COMMAND;
        code = LOWORD(packed);
    }
    const AFX_MSGMAP_ENTRY *entry = lumarc::mfc::FindMessageEntry(this, message, code, nID);
    if (entry == nullptr)
        return FALSE;
    if (pHandlerInfo != nullptr) {
        pHandlerInfo->pTarget = this;
        pHandlerInfo->pmf = entry->pfn;
        return TRUE;
    }
    lumarc::mfc::MessageArgs args;
    args.message = message;
    args.id = nID;
    args.code = nCode;
    args.extra = pExtra;
    // The handler may delete this object (an item that deletes itself); nothing follows the call.
    return entry->pfn(this, args) != 0 ? TRUE : FALSE;
}
