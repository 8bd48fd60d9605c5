// The free functions of lmuserdata.
#include "AdUserDataFunctions.h"

#include <AdActionDef.h>
#include <AdSession.h>

#include "RecordLoading.h"

#include "lumarc/metadata/SessionState.h"
#include "lumarc/metadata/StoreCall.h"
#include "lumarc/store/Record.h"

#include "lumarc/text.h"

using lumarc::metadata::EngineOf;
using lumarc::metadata::Text;
using lumarc::metadata::Wide;
using lumarc::userdata::LoadRecord;
namespace store = lumarc::store;

namespace {

// Free functions that turn calls on sessions, record types and actions into operations of the
// store engine: loading, creating, editing and deleting records, duplicate marks, record scripts,
// lists and history import. The bodies run inside AdStoreCall, or AdStoreReport where a failure
// has to come back as text. TypeOf, ActionOf and RecordOf first translate the caller's objects
// into the engine's. Beginning an action does not finish it: the entity is committed afterwards.
// History likewise is staged first, then committed or reverted by a separate call.
const store::RecordTypeDef &TypeOf(store::Session &engine, AdEntityDef *entityDef) {
    if (!entityDef)
        store::Fail(store::msg::kUnknownRecordType, {{L"name", L""}});
    const store::RecordTypeDef *type = engine.Model().FindTypeById(entityDef->GetDbId());
    if (!type)
        store::Fail(store::msg::kUnknownRecordType,
                    {{L"name", std::to_wstring(entityDef->GetDbId())}});
    return *type;
}

// A null action passes through as null, so the caller decides whether one is required: EditEntity
// refuses null, while DeleteEntity hands it on to the store. An action id that the record's type
// does not have is a failure instead.
const store::ActionDef *ActionOf(const store::Record &record, AdActionDef *action) {
    if (!action)
        return nullptr;
    const store::ActionDef *found = record.Type().FindActionById(action->GetDbId());
    if (!found)
        store::Fail(store::msg::kUnknownAction,
                    {{L"record_type", record.Type().name}, {L"action", Wide(action->GetName())}});
    return found;
}

// Null is refused here, so callers can use the reference without a check of their own.
store::Record &RecordOf(const AdEntityPtr &record) {
    if (!record)
        store::Fail(store::msg::kUnknownRecord, {{L"record_type", L""}, {L"key", L""}});
    return record->EngineRecord();
}

// The text of a 16-bit, zero-terminated field of at most `size` units.
template <size_t N> std::wstring FieldText(const char16_t (&units)[N]) {
    // N comes from the field's array type, so a field filled to its last unit, with no terminator,
    // still stops in time. With N = 4 and the units a, b, 0, x the length is 2 and the text is
    // "ab".
    size_t length = 0;
    while (length < N && units[length])
        ++length;
    return lumarc::text::FromUtf16(std::u16string_view(units, length));
}

} // namespace

// A dbid without a record gives null here, whereas GetEntity fails for a key it cannot find. An
// unknown record type fails in both.
AdEntityPtr GetEntityById(AdSessionPtr session, AdEntityDef *entityDef, long dbid) {
    return AdStoreCall([&] {
        store::Session &engine = EngineOf(session.get());
        return LoadRecord(session, TypeOf(engine, entityDef).id, dbid);
    });
}

AdEntityPtr GetEntity(AdSessionPtr session, AdEntityDef *entityDef, const wchar_t *key) {
    return AdStoreCall([&] {
        store::Session &engine = EngineOf(session.get());
        const store::RecordTypeDef &type = TypeOf(engine, entityDef);
        long dbid = store::FindRecordDbId(engine, type, Wide(key));
        // A dbid of 0 means that the key was not found. The load can give null as well, and both
        // cases end in the one failure below, which names the type and the key.
        AdEntityPtr record = dbid ? LoadRecord(session, type.id, dbid) : AdEntityPtr();
        if (!record)
            store::Fail(store::msg::kUnknownRecord,
                        {{L"record_type", type.name}, {L"key", Wide(key)}});
        return record;
    });
}

AdEntityPtr BuildEntity(AdSessionPtr session, AdEntityDef *entityDef, AdActionDef *submitAction) {
    return AdStoreCall([&] {
        store::Session &engine = EngineOf(session.get());
        const store::RecordTypeDef &type = TypeOf(engine, entityDef);
        // The lookup result goes to Create as it is: null means either that no submit action was
        // given or that the type has none with that id.
        const store::ActionDef *submit =
            submitAction ? type.FindActionById(submitAction->GetDbId()) : nullptr;
        return AdEntityPtr(new AdEntity(session, store::Record::Create(engine, type, submit)));
    });
}

// dbidText chooses between two kinds of import. Null makes a new record with stateText; otherwise
// the text is looked up as a record key, just as in GetEntity, and the record found is switched to
// importing. stateText is not used in that second case.
AdEntityPtr ImportEntity(AdSessionPtr session, AdEntityDef *entityDef, const wchar_t *stateText,
                         const wchar_t *dbidText) {
    return AdStoreCall([&] {
        store::Session &engine = EngineOf(session.get());
        const store::RecordTypeDef &type = TypeOf(engine, entityDef);
        if (!dbidText)
            return AdEntityPtr(new AdEntity(
                session, store::Record::CreateImported(engine, type, Wide(stateText))));
        long dbid = store::FindRecordDbId(engine, type, Wide(dbidText));
        AdEntityPtr record = dbid ? LoadRecord(session, type.id, dbid) : AdEntityPtr();
        if (!record)
            store::Fail(store::msg::kUnknownRecord,
                        {{L"record_type", type.name}, {L"key", Wide(dbidText)}});
        record->EngineRecord().BeginImport();
        return record;
    });
}

// Only begins the action; the caller then changes fields and commits the entity. The record is
// resolved before the action because ActionOf searches the record's own type.
void EditEntity(AdSessionPtr session, AdEntityPtr record, AdActionDef *action) {
    AdStoreCall([&] {
        EngineOf(session.get());
        store::Record &engineRecord = RecordOf(record);
        const store::ActionDef *found = ActionOf(engineRecord, action);
        // ActionOf lets null through, so a missing action is refused here, with an empty action
        // name in the failure.
        if (!found)
            store::Fail(store::msg::kUnknownAction,
                        {{L"record_type", engineRecord.Type().name}, {L"action", L""}});
        engineRecord.BeginAction(*found);
    });
}

// The returned text is empty whenever the deletion succeeds; a failure goes out through
// AdStoreCall and is not put into the text. action may be null.
CString DeleteEntity(AdSessionPtr session, AdEntityPtr record, AdActionDef *action) {
    return AdStoreCall([&] {
        EngineOf(session.get());
        store::Record &engineRecord = RecordOf(record);
        engineRecord.Delete(ActionOf(engineRecord, action));
        return CString();
    });
}

// The record that changes is duplicate, and action is looked up in its type; original is only the
// target of the link. The unnamed int has no effect.
void MarkEntityAsDuplicate(AdSessionPtr session, AdEntityPtr duplicate, AdEntityPtr original,
                           AdActionDef *action, int) {
    AdStoreCall([&] {
        EngineOf(session.get());
        store::Record &engineRecord = RecordOf(duplicate);
        engineRecord.MarkDuplicateOf(RecordOf(original), ActionOf(engineRecord, action));
    });
}

void UnmarkEntityAsDuplicate(AdSessionPtr session, AdEntityPtr record, AdActionDef *action) {
    AdStoreCall([&] {
        EngineOf(session.get());
        store::Record &engineRecord = RecordOf(record);
        engineRecord.UnmarkDuplicate(ActionOf(engineRecord, action));
    });
}

// Runs the record script of an action and reports through two texts. message carries what the
// script said, and error carries a failure the outcome reports or one raised by the call itself.
// Both can be filled at once, as when the script ran but its changes were refused.
void FireRecordHookAlias(AdSessionPtr session, AdEntityPtr record, AdActionDef *action,
                         CString &message, CString &error) {
    // Cleared first, so that text from an earlier call with the same variables cannot be taken for
    // this one's.
    message.Empty();
    error.Empty();
    KeMessage failure;
    AdStoreReport(failure, [&] {
        EngineOf(session.get());
        store::Record &engineRecord = RecordOf(record);
        const store::ActionDef *found = ActionOf(engineRecord, action);
        if (!found)
            store::Fail(store::msg::kUnknownAction,
                        {{L"record_type", engineRecord.Type().name}, {L"action", L""}});
        store::HookOutcome outcome = engineRecord.RunRecordScript(*found);
        message = Text(outcome.message);
        if (outcome.failure)
            error = lumarc::metadata::ProblemText(*outcome.failure);
    });
    // A nonzero message id means that AdStoreReport caught a failure; its text replaces whatever
    // error held.
    if (failure.GetID())
        error = failure.GetFullMsg();
}

AdActionDefSetPtr GetLegalActionDefs(AdSessionPtr session, AdEntityPtr record) {
    return AdStoreCall([&] {
        EngineOf(session.get());
        AdActionDefSetPtr set(new AdActionDefSet());
        // The engine's definitions are turned by id into the session's own action objects before
        // they go into the set.
        for (const store::ActionDef *action : RecordOf(record).LegalActions())
            set->Add(session->State().ActionDef(action->id));
        return set;
    });
}

void GetListMembers(AdSessionPtr session, const wchar_t *listName, CStringArray &members) {
    // Emptied before the store call, so a failed lookup does not leave the members of an earlier
    // list behind.
    members.RemoveAll();
    AdStoreCall([&] {
        for (const std::wstring &member :
             store::ListMembers(EngineOf(session.get()), Wide(listName)))
            members.Add(Text(member));
    });
}

void SetListMembers(AdSessionPtr session, const wchar_t *listName, CStringArray &members) {
    AdStoreCall([&] {
        // The whole array is copied in order and handed over in one call, so the store gets the
        // complete new list and not single changes. An empty array passes an empty list.
        std::vector<std::wstring> values;
        for (INT_PTR i = 0; i < members.GetSize(); ++i)
            values.push_back(Wide(members[i]));
        store::SetListMembers(EngineOf(session.get()), Wide(listName), values);
    });
}

void GetListNames(AdSessionPtr session, CStringArray &names) {
    names.RemoveAll();
    AdStoreCall([&] {
        for (const store::ListDef &list : EngineOf(session.get()).Model().lists)
            names.Add(Text(list.name));
    });
}

BOOL MayEditListMembers(AdSessionPtr session, const wchar_t *listName) {
    return AdStoreCall([&] {
        return store::MayChangeListMembers(EngineOf(session.get()), Wide(listName)) ? TRUE : FALSE;
    });
}

namespace {

// Stages history entries with `stage(engine, refused)` and reports as the history imports do:
// one result per entry, the problems' texts a line each, a failure's text after them.
template <typename Stage>
void ReportStaged(AdSessionPtr session, CArray<int, int> &results, CString &error, Stage stage) {
    // Both outputs are cleared first, because everything after this only appends to them.
    results.RemoveAll();
    error.Empty();
    KeMessage failure;
    AdStoreReport(failure, [&] {
        store::Session &engine = EngineOf(session.get());
        std::vector<int> refused;
        // The outcomes are copied only after stage returns. If stage raises a failure, results
        // stays empty and error holds just that failure's text.
        std::vector<store::Problem> problems = stage(engine, refused);
        for (int outcome : refused)
            results.Add(outcome);
        for (const store::Problem &problem : problems)
            error += lumarc::metadata::ProblemText(problem) + L"\n";
    });
    // Appended, not assigned, so that problem lines collected before a failure are kept.
    if (failure.GetID())
        error += failure.GetFullMsg();
}

} // namespace

// A null array or a count of zero or less is passed on as zero entries. Without that test a count
// of -1 would become the largest size_t.
void ImportHistoryEntries(AdSessionPtr session, const store::HistoryEntry *entries, int count,
                          CArray<int, int> &results, CString &error) {
    ReportStaged(session, results, error, [&](store::Session &engine, std::vector<int> &refused) {
        return store::StageHistory(engine, entries,
                                   entries && count > 0 ? static_cast<size_t>(count) : 0, &refused);
    });
}

// Takes the entries over: the vector is moved into the store, so the caller must not count on its
// contents afterwards. The move is sound only because ReportStaged calls stage once.
void ImportHistoryEntries(AdSessionPtr session, std::vector<store::HistoryEntry> &&entries,
                          CArray<int, int> &results, CString &error) {
    ReportStaged(session, results, error, [&](store::Session &engine, std::vector<int> &refused) {
        return store::StageHistory(engine, std::move(entries), &refused);
    });
}

// Converts the fixed-size history structures into the store's entries and leaves staging and
// reporting to the vector overload. The unnamed int and the two unnamed pointers have no effect.
void ImportHistoryData(AdSessionPtr session, AdHistory *entries, int count, int,
                       CArray<int, int> &results, CString &error, void *, void *) {
    std::vector<store::HistoryEntry> read;
    // Reserving the full count keeps the vector from moving its entries as it grows. A null array
    // or a negative count reserves nothing, and the loop then does not run.
    read.reserve(entries && count > 0 ? static_cast<size_t>(count) : 0);
    for (int i = 0; entries && i < count; ++i) {
        const AdHistory &source = entries[i];
        store::HistoryEntry &entry = read.emplace_back();
        entry.recordDbId = source.m_recordDbId;
        entry.recordTypeId = source.m_entityDefDbId;
        entry.actionTimestamp = FieldText(source.m_actionTimestamp);
        entry.expiredTimestamp = FieldText(source.m_expiredTimestamp);
        entry.user = FieldText(source.m_userName);
        entry.action = FieldText(source.m_actionName);
        entry.oldState = FieldText(source.m_oldState);
        entry.newState = FieldText(source.m_newState);
        entry.comments = FieldText(source.m_comments);
    }
    // The converted texts are made for this call only: the store takes them over.
    ImportHistoryEntries(session, std::move(read), results, error);
}

// Takes no entries: it works on what was staged earlier in the same session's engine.
// RevertImportHistory is the other way to end a staging.
void CommitImportHistory(AdSessionPtr session) {
    AdStoreCall([&] { store::CommitStagedHistory(EngineOf(session.get())); });
}

void RevertImportHistory(AdSessionPtr session) {
    AdStoreCall([&] { store::RevertStagedHistory(EngineOf(session.get())); });
}

// The record is chosen by its dbid alone; the record type argument is ignored.
void UpdateImportHistoryExpiredTimestamp(AdSessionPtr session, AdEntityDef *, long recordDbId) {
    AdStoreCall([&] { store::UpdateExpiredTimestamps(EngineOf(session.get()), recordDbId); });
}
