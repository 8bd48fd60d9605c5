// CCmdTarget: the base of every object that handles commands through a message map. OnCmdMsg
// searches the class's map, then its bases' maps, for an entry of the command and code; its code
// argument is pointer-sized because callers pass pointers through it (CN_COMMAND 0 and
// CN_UPDATE_COMMAND_UI -1 keep their values, a notification packs MAKELONG(code, message), and a
// code that does not fit 32 bits is a pointer no entry answers).
#pragma once

#include "lumarc/mfc/message_map.h"
#include "lumarc/mfc/runtime_class.h"

namespace lumarc::mfc {

// The first entry of the maps of `target` (its class, then its bases) for the message, code and
// id, or null.
const AFX_MSGMAP_ENTRY *FindMessageEntry(const CCmdTarget *target, UINT message, UINT code,
                                         UINT id);

} // namespace lumarc::mfc

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget();
    ~CCmdTarget() override;

    // With pHandlerInfo, fills it with the handler found and answers TRUE without calling it.
    // Otherwise calls the handler: a command answers TRUE (or the handler's BOOL for the EX,
    // PEXTRA and reflect-EX kinds), an update answers TRUE unless the handler continued routing.
    // FALSE when no entry matches.
    virtual BOOL OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo);

protected:
    static const AFX_MSGMAP *PASCAL GetThisMessageMap();
    virtual const AFX_MSGMAP *GetMessageMap() const;

    friend const AFX_MSGMAP_ENTRY *lumarc::mfc::FindMessageEntry(const CCmdTarget *, UINT, UINT,
                                                                 UINT);
};
