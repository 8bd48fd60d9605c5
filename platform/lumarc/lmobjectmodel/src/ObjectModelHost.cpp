// The host side: object-model objects over platform objects a host already holds.
#include "lumarc/objectmodel/ObjectModelHost.h"

#include "EntityObject.h"
#include "SessionObject.h"

namespace lumarc::objectmodel {

IDispatch *WrapSession(AdSessionPtr session) {
    try {
        return CSessionObject::Make(session);
    } catch (const Refusal &) {
        return nullptr;
    }
}

IDispatch *WrapRecord(AdEntityPtr record) {
    try {
        return CEntityObject::Make(record);
    } catch (const Refusal &) {
        return nullptr;
    }
}

} // namespace lumarc::objectmodel
