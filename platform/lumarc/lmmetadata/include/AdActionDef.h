// AdActionDef, an action of a record type, and AdStateDef, a state of a state-based record type.
// Both belong to the session; the same definition always comes back as the same object.
#pragma once

#include "AdObject.h"

namespace lumarc::store {
struct ActionDef;
struct StateDef;
} // namespace lumarc::store

class AdActionDef : public AdDataObject {
    DECLARE_DYNAMIC(AdActionDef)

public:
    AdActionDef(AdSession *owner, long id);
    ~AdActionDef() override;

    CString GetName() const override;
    AdActionType_t GetType() const;
    // The menu text (the name unless the schema gives another).
    CString GetLabel() const;
    CString GetDescription() const;
    BOOL HasDestStateDef() const;
    AdStateDef *GetDestStateDef() const;
    AdEntityDef *GetEntityDef() const;

    const lumarc::store::ActionDef &Def() const;
};

class AdStateDef : public AdDataObject {
    DECLARE_DYNAMIC(AdStateDef)

public:
    AdStateDef(AdSession *owner, long id);
    ~AdStateDef() override;

    CString GetName() const override;
    AdEntityDef *GetEntityDef() const;

    const lumarc::store::StateDef &Def() const;
};
