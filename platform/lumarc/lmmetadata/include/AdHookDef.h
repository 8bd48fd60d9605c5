// Hooks of a record type (programs run at points of an action or on a field), their programs per
// script language (AdScriptDef), named lists (AdListDef), and the message handlers that collect
// a program's syntax errors.
//
// A hook's program is written in the store's statement language (one statement a line):
//   set <field> = <value> | require <field> | message <text> | error <text> | ' comment
#pragma once

#include "AdObject.h"

#include <afxcoll.h>

namespace lumarc::store {
struct HookDef;
}

// Collects messages of schema work (syntax errors of hook programs ...).
class AdSchemaMessageHandler {
public:
    explicit AdSchemaMessageHandler(AdMetadataMgr *metadataMgr = nullptr);
    virtual ~AdSchemaMessageHandler();

    virtual void AddMessage(const CString &text);
    int GetMessageCount() const;
    const CStringArray &GetMessages() const;

protected:
    AdMetadataMgr *m_metadataMgr;
    CStringArray m_messages;
};

class AdTextMessageHandler : public AdSchemaMessageHandler {
public:
    explicit AdTextMessageHandler(AdMetadataMgr *metadataMgr = nullptr);
    ~AdTextMessageHandler() override;
};

class AdHookDef : public AdDataObject {
    DECLARE_DYNAMIC(AdHookDef)

public:
    AdHookDef(AdSession *owner, long id);
    ~AdHookDef() override;

    CString GetName() const override;
    AdHookOwnerType_t GetHookOwnerType() const;
    AdEntityDef *GetEntityDef() const;
    // The owning action or field (null when the hook belongs to another kind of owner).
    AdActionDef *GetActionDef() const;
    AdActionHookType_t GetActionHookType() const;
    AdFieldDef *GetFieldDef() const;
    AdFieldHookType_t GetFieldHookType() const;
    // Makes the hook belong to an action or a field (0 for the record type itself).
    void SetOwner(AdHookOwnerType_t ownerType, long ownerId, int hookType);

    // Design of the checked-out revision.
    void SetProgram(int language, const wchar_t *body);
    void GetSyntaxErrors(int language, AdSchemaMessageHandler &handler) const;
    void GetHookTemplate(int language, CString &prologue, CString &body, CString &epilogue) const;
    void GetHookProgram(int language, CString *prologue, CString *body, CString *epilogue) const;

    const lumarc::store::HookDef &Def() const;
    lumarc::store::HookDef &WorkingDef();
};

class AdScriptDef : public AdDataObject {
    DECLARE_DYNAMIC(AdScriptDef)

public:
    AdScriptDef(AdSession *owner, long id);
    ~AdScriptDef() override;

    CString GetName() const override;
    int GetLanguage() const;
    // The hook whose program this is (throws when the schema no longer has it).
    AdHookDef *GetHookDef() const;
};

class AdListDef : public AdDataObject {
    DECLARE_DYNAMIC(AdListDef)

public:
    AdListDef(AdSession *owner, long id);
    ~AdListDef() override;

    CString GetName() const override;
};
