// Hooks, their programs, named lists and the schema message handlers.
#include "AdHookDef.h"

#include "AdActionDef.h"
#include "AdEntityDef.h"
#include "AdFieldDef.h"
#include "AdSession.h"

#include "lumarc/metadata/SessionState.h"
#include "lumarc/metadata/StoreCall.h"
#include "lumarc/store/HookScript.h"
#include "lumarc/store/SchemaDesign.h"

using lumarc::metadata::EngineOf;
using lumarc::metadata::Text;
using lumarc::metadata::Wide;
namespace store = lumarc::store;

// Presents hooks, their scripts and named lists as session objects, and gathers messages about
// hook programs. Each definition object stores an id and resolves it in the session's model when
// asked; SetOwner and SetProgram instead edit the hook through WorkingDef() and mark the work
// changed afterwards. A script is reached through the hook that contains it. GetSyntaxErrors
// passes the problems found in a stored program to a message handler, which collects them as text.
IMPLEMENT_DYNAMIC(AdHookDef, AdDataObject)
IMPLEMENT_DYNAMIC(AdScriptDef, AdDataObject)
IMPLEMENT_DYNAMIC(AdListDef, AdDataObject)

AdSchemaMessageHandler::AdSchemaMessageHandler(AdMetadataMgr *metadataMgr)
    : m_metadataMgr(metadataMgr) {}

AdSchemaMessageHandler::~AdSchemaMessageHandler() = default;

void AdSchemaMessageHandler::AddMessage(const CString &text) { m_messages.Add(text); }

int AdSchemaMessageHandler::GetMessageCount() const {
    return static_cast<int>(m_messages.GetSize());
}

// Refers to the handler's own array, so the result is valid only while the handler lives and shows
// messages added later.
const CStringArray &AdSchemaMessageHandler::GetMessages() const { return m_messages; }

AdTextMessageHandler::AdTextMessageHandler(AdMetadataMgr *metadataMgr)
    : AdSchemaMessageHandler(metadataMgr) {}

AdTextMessageHandler::~AdTextMessageHandler() = default;

AdHookDef::AdHookDef(AdSession *owner, long id) {
    AttachToOwner(owner);
    m_dbId = id;
}

AdHookDef::~AdHookDef() = default;

// Fails when the id is not in the model. The reference leads into the model, so callers read what
// they need inside the same AdStoreCall.
const store::HookDef &AdHookDef::Def() const {
    const store::HookDef *hook = EngineOf(SessionOf()).Model().FindHookById(m_dbId);
    if (!hook)
        store::Fail(store::msg::kUnknownHook,
                    {{L"record_type", L""}, {L"hook", std::to_wstring(m_dbId)}});
    return *hook;
}

// Goes from the id to the record type and the hook's name, then fetches the editable hook from
// that type by name. If either the hook or its type is missing, the call fails before anything is
// changed.
store::HookDef &AdHookDef::WorkingDef() {
    store::SchemaModel &model = EngineOf(SessionOf()).WorkingModel();
    const store::HookDef *hook = model.FindHookById(m_dbId);
    store::RecordTypeDef *type = hook ? model.FindTypeById(hook->recordTypeId) : nullptr;
    if (!type)
        store::Fail(store::msg::kUnknownHook,
                    {{L"record_type", L""}, {L"hook", std::to_wstring(m_dbId)}});
    return *type->FindHook(hook->name);
}

CString AdHookDef::GetName() const {
    return AdStoreCall([&] { return Text(Def().name); });
}

AdHookOwnerType_t AdHookDef::GetHookOwnerType() const {
    return AdStoreCall([&] { return static_cast<AdHookOwnerType_t>(Def().owner); });
}

AdEntityDef *AdHookDef::GetEntityDef() const {
    return AdStoreCall([&] { return SessionOf()->State().EntityDef(Def().recordTypeId); });
}

AdActionDef *AdHookDef::GetActionDef() const {
    return AdStoreCall([&]() -> AdActionDef * {
        const store::HookDef &hook = Def();
        // A hook owned by something other than an action answers null, without its actionId being
        // looked up.
        if (hook.owner != store::HookOwner::Action)
            return nullptr;
        return SessionOf()->State().ActionDef(hook.actionId);
    });
}

AdActionHookType_t AdHookDef::GetActionHookType() const {
    return AdStoreCall([&] {
        const store::HookDef &hook = Def();
        // One hookType number serves both kinds of owner, so it is reported only when the owner
        // matches. A field hook gives 0 here and its number through GetFieldHookType.
        return hook.owner == store::HookOwner::Action ? hook.hookType : 0;
    });
}

AdFieldDef *AdHookDef::GetFieldDef() const {
    return AdStoreCall([&]() -> AdFieldDef * {
        const store::HookDef &hook = Def();
        if (hook.owner != store::HookOwner::Field)
            return nullptr;
        return SessionOf()->State().FieldDef(hook.fieldId);
    });
}

AdFieldHookType_t AdHookDef::GetFieldHookType() const {
    return AdStoreCall([&] {
        const store::HookDef &hook = Def();
        return hook.owner == store::HookOwner::Field ? hook.hookType : 0;
    });
}

// Keeps at most one owner id set: with AD_HOOK_OWNER_FIELD and id 12, fieldId becomes 12 and
// actionId 0. An owner type that is neither action nor field sets both to 0. The hook type is
// stored as given.
void AdHookDef::SetOwner(AdHookOwnerType_t ownerType, long ownerId, int hookType) {
    AdStoreCall([&] {
        store::HookDef &hook = WorkingDef();
        hook.owner = static_cast<store::HookOwner>(ownerType);
        hook.actionId = ownerType == AD_HOOK_OWNER_ACTION ? ownerId : 0;
        hook.fieldId = ownerType == AD_HOOK_OWNER_FIELD ? ownerId : 0;
        hook.hookType = hookType;
        EngineOf(SessionOf()).MarkWorkChanged();
    });
}

void AdHookDef::SetProgram(int language, const wchar_t *body) {
    AdStoreCall([&] {
        store::Session &engine = EngineOf(SessionOf());
        store::HookDef &hook = WorkingDef();
        store::HookProgram program;
        // An existing script's program is the starting point, so replacing the body keeps its
        // prologue and epilogue. The first script in a language starts from the template made for
        // the record type and hook name.
        if (const store::ScriptDef *existing = hook.Script(language))
            program = existing->program;
        else
            program = store::HookTemplate(engine.Model().FindTypeById(hook.recordTypeId)->name,
                                          hook.name, language);
        program.body = Wide(body);
        // The id source goes in as a callback, so a definition id is drawn only if SetHookProgram
        // asks for one.
        store::SetHookProgram(
            hook, [&engine] { return engine.NewDefinitionId(); }, language, program);
        engine.MarkWorkChanged();
    });
}

// Appends to the handler without clearing it, so a reused handler still holds earlier messages.
// When the hook has no script in this language nothing is added, so a count of 0 can mean either
// no problems or no script.
void AdHookDef::GetSyntaxErrors(int language, AdSchemaMessageHandler &handler) const {
    AdStoreCall([&] {
        const store::ScriptDef *script = Def().Script(language);
        if (!script)
            return;
        for (const store::Problem &problem : store::CheckHookProgram(script->program))
            handler.AddMessage(lumarc::metadata::ProblemText(problem));
    });
}

// Generates the template anew from the record type and hook names, even when the hook already has
// a program; GetHookProgram returns the stored one.
void AdHookDef::GetHookTemplate(int language, CString &prologue, CString &body,
                                CString &epilogue) const {
    AdStoreCall([&] {
        const store::HookDef &hook = Def();
        store::HookProgram program =
            store::HookTemplate(EngineOf(SessionOf()).Model().FindTypeById(hook.recordTypeId)->name,
                                hook.name, language);
        prologue = Text(program.prologue);
        body = Text(program.body);
        epilogue = Text(program.epilogue);
    });
}

void AdHookDef::GetHookProgram(int language, CString *prologue, CString *body,
                               CString *epilogue) const {
    AdStoreCall([&] {
        const store::ScriptDef *script = Def().Script(language);
        // Without a script in this language a default program stands in, so each output that was
        // asked for is still overwritten. A null pointer skips that part.
        store::HookProgram program = script ? script->program : store::HookProgram();
        if (prologue)
            *prologue = Text(program.prologue);
        if (body)
            *body = Text(program.body);
        if (epilogue)
            *epilogue = Text(program.epilogue);
    });
}

AdScriptDef::AdScriptDef(AdSession *owner, long id) {
    AttachToOwner(owner);
    m_dbId = id;
}

AdScriptDef::~AdScriptDef() = default;

// A script goes by the name of its hook, so scripts of one hook in different languages share a
// name.
CString AdScriptDef::GetName() const {
    AdHookDef *hook = GetHookDef();
    return hook->GetName();
}

int AdScriptDef::GetLanguage() const {
    return AdStoreCall([&] {
        const store::HookDef *hook = EngineOf(SessionOf()).Model().FindHookOfScript(m_dbId);
        // With no hook found, the loop runs over an empty vector and the result is 0. The
        // conditional yields a temporary vector, which the range-for keeps alive until the loop
        // ends.
        for (const store::ScriptDef &script :
             hook ? hook->scripts : std::vector<store::ScriptDef>()) {
            if (script.id == m_dbId)
                return script.language;
        }
        return 0;
    });
}

// Unlike GetLanguage, which answers 0, this fails when no hook contains the script.
AdHookDef *AdScriptDef::GetHookDef() const {
    return AdStoreCall([&] {
        const store::HookDef *hook = EngineOf(SessionOf()).Model().FindHookOfScript(m_dbId);
        if (!hook)
            store::Fail(store::msg::kUnknownHook,
                        {{L"record_type", L""}, {L"hook", std::to_wstring(m_dbId)}});
        return SessionOf()->State().HookDef(hook->id);
    });
}

AdListDef::AdListDef(AdSession *owner, long id) {
    AttachToOwner(owner);
    m_dbId = id;
}

AdListDef::~AdListDef() = default;

// Reads the name from the model on each call, and fails for an id that has no list there.
CString AdListDef::GetName() const {
    return AdStoreCall([&] {
        const store::ListDef *list = EngineOf(SessionOf()).Model().FindListById(m_dbId);
        if (!list)
            store::Fail(store::msg::kUnknownList, {{L"list", std::to_wstring(m_dbId)}});
        return Text(list->name);
    });
}
