// Records and field values over the engine's records.
#include "AdEntity.h"

#include "CommittingEntity.h"

#include <AdSchema.h>
#include <AdSession.h>

#include "lumarc/metadata/SessionState.h"
#include "lumarc/metadata/StoreCall.h"
#include "lumarc/store/Record.h"

#include "lumarc/ReplacingFile.h"
#include "lumarc/text.h"

using lumarc::metadata::EngineOf;
using lumarc::metadata::Text;
using lumarc::metadata::Wide;
namespace store = lumarc::store;

// Presents an engine record as the facade's entity: callers name fields by text and get CStrings,
// facade enums and AdFieldInfo objects back. Work on the record runs through EngineRecord, which
// consults the session's engine first, and FieldOf, which turns a name into a field definition or
// fails. Queries are wrapped in AdStoreCall, Validate and Commit report into a KeMessage, and
// changes to fields and attachments return a text that is empty on success. AdFieldInfo keeps its
// own copy of the values, so one already handed out does not follow later changes to the record.
IMPLEMENT_DYNAMIC(AdFieldInfo, AdRefCountObject)
IMPLEMENT_DYNAMIC(AdEntity, AdDataObject)

namespace {

// GetHistoryDisplayNameHeader hands these out in this order, so a column's position is part of
// what callers see.
const wchar_t *const kHistoryHeader[] = {L"dbid",      L"action_timestamp", L"expired_timestamp",
                                         L"user_name", L"action_name",      L"old_state",
                                         L"new_state", L"comments"};

// The separator goes only between values: "a" and "b" give "a\nb", and an empty array gives "".
// One empty value also gives "", so the joined text alone cannot tell no value from an empty one.
CString JoinLines(const CStringArray &values) {
    CString joined;
    for (INT_PTR i = 0; i < values.GetSize(); ++i) {
        if (i)
            joined += L'\n';
        joined += values[i];
    }
    return joined;
}

// The text of a problem, or "" when there is none.
CString TextOf(const std::optional<store::Problem> &problem) {
    return problem ? lumarc::metadata::ProblemText(*problem) : CString();
}

// Runs an operation that reports by text: its problem, or the text of what it threw. A message
// is made only for a failure: every field a host sets comes through here.
template <typename Body> CString TextResult(Body &&body) {
    // The whole body runs inside the try, so a failed field lookup comes back as text just as a
    // problem the record returns does.
    try {
        return TextOf(body());
    } catch (...) {
        // Asked for inside the handler, while the exception is still the current one.
        const KeMessage failure = lumarc::metadata::CurrentFailureMessage();
        return failure.GetID() ? failure.GetFullMsg() : CString();
    }
}

} // namespace

// The has-value flag is passed in rather than derived from the values, because the caller decides
// what counts as having one: GetFieldValue asks the record, while GetFieldOriginalValue counts the
// texts.
AdFieldInfo::AdFieldInfo(const CString &name, AdFieldType_t type, AdRequiredness_t requiredness,
                         const CStringArray &values, BOOL hasValue)
    : m_name(name), m_type(type), m_requiredness(requiredness), m_hasValue(hasValue) {
    // An MFC string array has no copy constructor, so the values are added one by one instead of
    // in the initializer list.
    for (INT_PTR i = 0; i < values.GetSize(); ++i)
        m_values.Add(values[i]);
}

AdFieldInfo::~AdFieldInfo() = default;

CString AdFieldInfo::GetName() const { return m_name; }

CString AdFieldInfo::GetValue() const { return JoinLines(m_values); }

void AdFieldInfo::GetValue(CStringArray &values) const {
    // Emptied first, so the caller's earlier contents do not mix with this field's values.
    values.RemoveAll();
    for (INT_PTR i = 0; i < m_values.GetSize(); ++i)
        values.Add(m_values[i]);
}

AdValueStatus_t AdFieldInfo::GetValueStatus() const {
    return m_hasValue ? AD_HAS_VALUE : AD_HAS_NO_VALUE;
}

AdRequiredness_t AdFieldInfo::GetRequiredness() const { return m_requiredness; }

AdFieldType_t AdFieldInfo::GetType() const { return m_type; }

// Takes over ownership of the record, which must not be null because its id is read at once.
AdEntity::AdEntity(AdSessionPtr session, std::unique_ptr<store::Record> record)
    : m_record(std::move(record)) {
    SetSession(session);
    // Read through the member, since the parameter was emptied by the move. The id is kept so that
    // GetDbId can answer without going to the engine.
    m_dbId = m_record->DbId();
}

AdEntity::~AdEntity() {
    // The engine's record refers to the session, which the base class releases afterwards.
    m_record.reset();
}

// The result of EngineOf is dropped: the call is there so that any failure it raises for the
// session comes before the record is touched. The reference is good only while this entity lives,
// and the commit hook compares its address to recognize the committing record.
store::Record &AdEntity::EngineRecord() const {
    EngineOf(SessionOf());
    return *m_record;
}

namespace {

// A null name is looked up as an empty one. The pointer is dereferenced right after the failure
// branch, so this relies on Fail not returning; callers therefore need no check of their own. The
// reference points into the record's type definition and is not a copy.
const store::FieldDef &FieldOf(const store::Record &record, const wchar_t *name) {
    const store::RecordTypeDef &type = record.Type();
    const store::FieldDef *field =
        type.FindField(name != nullptr ? std::wstring_view(name) : std::wstring_view());
    if (!field)
        store::Fail(store::msg::kUnknownField,
                    {{L"record_type", type.name}, {L"field", Wide(name)}});
    return *field;
}

// Appends without clearing, so callers pass a fresh array when they want only these texts.
CStringArray &Values(CStringArray &out, const std::vector<std::wstring> &texts) {
    for (const std::wstring &text : texts)
        out.Add(Text(text));
    return out;
}

} // namespace

CString AdEntity::GetName() const { return GetDisplayName(); }

CString AdEntity::GetDisplayName() const {
    return AdStoreCall([&] { return Text(EngineRecord().DisplayId()); });
}

long AdEntity::GetDbId() const { return m_dbId; }

AdEntityDef *AdEntity::GetEntityDef() const {
    return AdStoreCall([&] { return SessionOf()->State().EntityDef(EngineRecord().Type().id); });
}

// Builds a snapshot of the field's current state. The type and requiredness are plain casts, so
// the facade's and the engine's enumerations must keep the same numbers.
AdFieldInfoPtr AdEntity::GetFieldValue(const wchar_t *fieldName) const {
    return AdStoreCall([&] {
        store::Record &record = EngineRecord();
        const store::FieldDef &field = FieldOf(record, fieldName);
        CStringArray values;
        Values(values, record.ListTexts(field));
        return AdFieldInfoPtr(
            new AdFieldInfo(Text(field.name), static_cast<AdFieldType_t>(field.type),
                            static_cast<AdRequiredness_t>(record.RequirednessOf(field)), values,
                            record.HasValue(field) ? TRUE : FALSE));
    });
}

// Like GetFieldValue, but over the original texts. Whether there is a value follows from their
// count, because HasValue is asked without any mention of the original; the requiredness is still
// the record's present one.
AdFieldInfoPtr AdEntity::GetFieldOriginalValue(const wchar_t *fieldName) const {
    return AdStoreCall([&] {
        store::Record &record = EngineRecord();
        const store::FieldDef &field = FieldOf(record, fieldName);
        CStringArray values;
        Values(values, record.OriginalListTexts(field));
        return AdFieldInfoPtr(
            new AdFieldInfo(Text(field.name), static_cast<AdFieldType_t>(field.type),
                            static_cast<AdRequiredness_t>(record.RequirednessOf(field)), values,
                            values.GetSize() ? TRUE : FALSE));
    });
}

void AdEntity::GetFieldNames(CStringArray &names) const {
    // Cleared before the store is called, so a failure leaves an empty list and not the names of
    // an earlier call.
    names.RemoveAll();
    AdStoreCall([&] {
        for (const store::FieldDef &field : EngineRecord().Type().fields)
            names.Add(Text(field.name));
    });
}

AdFieldType_t AdEntity::GetFieldType(const wchar_t *fieldName) const {
    return AdStoreCall(
        [&] { return static_cast<AdFieldType_t>(FieldOf(EngineRecord(), fieldName).type); });
}

AdRequiredness_t AdEntity::GetFieldRequiredness(const wchar_t *fieldName) const {
    return AdStoreCall([&] {
        store::Record &record = EngineRecord();
        return static_cast<AdRequiredness_t>(record.RequirednessOf(FieldOf(record, fieldName)));
    });
}

// Gives "" when the field's reference type id matches no type in the schema.
CString AdEntity::GetFieldReferencedEntityDefName(const wchar_t *fieldName) const {
    return AdStoreCall([&] {
        store::Record &record = EngineRecord();
        const store::FieldDef &field = FieldOf(record, fieldName);
        const store::RecordTypeDef *target =
            EngineOf(SessionOf()).Model().FindTypeById(field.referenceTypeId);
        return target ? Text(target->name) : CString();
    });
}

void AdEntity::GetFieldsUpdatedThisAction(CStringArray &names) const {
    names.RemoveAll();
    AdStoreCall([&] {
        store::Record &record = EngineRecord();
        for (long fieldId : record.ChangedFieldIds()) {
            // The record reports ids, not names; an id its type does not know is left out of the
            // list.
            if (const store::FieldDef *field = record.Type().FindFieldById(fieldId))
                names.Add(Text(field->name));
        }
    });
}

// An unknown field name is reported in the returned text like a refused value, so the caller has
// one result to test. The last parameter is ignored, here as in AddFieldValue and
// DeleteFieldValue.
CString AdEntity::SetFieldValue(const wchar_t *fieldName, const wchar_t *value, int) {
    return TextResult([&] {
        store::Record &record = EngineRecord();
        return record.SetText(FieldOf(record, fieldName), Wide(value));
    });
}

CString AdEntity::AddFieldValue(const wchar_t *fieldName, const wchar_t *value, int) {
    return TextResult([&] {
        store::Record &record = EngineRecord();
        return record.AddText(FieldOf(record, fieldName), Wide(value));
    });
}

CString AdEntity::DeleteFieldValue(const wchar_t *fieldName, const wchar_t *value, int) {
    return TextResult([&] {
        store::Record &record = EngineRecord();
        return record.DeleteText(FieldOf(record, fieldName), Wide(value));
    });
}

void AdEntity::Validate(KeMessage &message) {
    // Reset first, so that a message left from an earlier call cannot be taken for a result of
    // this one.
    message = KeMessage();
    AdStoreReport(message, [&] {
        store::Record &record = EngineRecord();
        std::vector<store::Problem> problems = record.Validate();
        if (!problems.empty())
            message = lumarc::metadata::ProblemsMessage(record.DisplayId(), problems);
    });
}

void AdEntity::Commit(KeMessage &message) {
    message = KeMessage();
    // Must be set up before the record commits and last until it is done, or the hook finds no
    // entity to pass on. Its destructor puts back the previous entity even when the commit throws,
    // so a record committed from within another's commit does not lose the outer one.
    lumarc::userdata::CommittingEntity named(this);
    AdStoreReport(message, [&] {
        store::Record &record = EngineRecord();
        std::vector<store::Problem> problems = record.Commit();
        if (!problems.empty())
            message = lumarc::metadata::ProblemsMessage(record.DisplayId(), problems);
    });
}

// The same check for callers who want text: a message id of zero means there is nothing to report,
// and the result is then "".
CString AdEntity::Validate() {
    KeMessage message;
    Validate(message);
    return message.GetID() ? message.GetFullMsg() : CString();
}

CString AdEntity::Commit() {
    KeMessage message;
    Commit(message);
    return message.GetID() ? message.GetFullMsg() : CString();
}

void AdEntity::Revert() {
    AdStoreCall([&] { EngineRecord().Revert(); });
}

void AdEntity::Reload() {
    AdStoreCall([&] { EngineRecord().Reload(); });
}

// Asks the record directly, as IsDeleted does, without EngineRecord's call to the engine or the
// AdStoreCall wrapper.
BOOL AdEntity::IsEditable() const { return m_record->IsEditable() ? TRUE : FALSE; }

BOOL AdEntity::IsDeleted() const { return m_record->IsDeleted() ? TRUE : FALSE; }

CString AdEntity::GetActionName() const {
    return AdStoreCall([&] {
        const store::ActionDef *action = EngineRecord().Action();
        return action ? Text(action->name) : CString();
    });
}

AdActionType_t AdEntity::GetActionType() const {
    return AdStoreCall([&]() -> AdActionType_t {
        store::Record &record = EngineRecord();
        // Tested before the action, so a record in import reports the import kind whatever action
        // it also has.
        if (record.InImport())
            return AD_ACTION_KIND_IMPORT;
        const store::ActionDef *action = record.Action();
        // Zero stands for no action. Otherwise the engine's number is passed on unchanged, so both
        // sides must number the kinds alike.
        return action ? static_cast<AdActionType_t>(action->kind) : 0;
    });
}

AdActionDef *AdEntity::GetDefaultActionDef() const {
    return AdStoreCall([&]() -> AdActionDef * {
        const store::ActionDef *action = EngineRecord().DefaultAction();
        return action ? SessionOf()->State().ActionDef(action->id) : nullptr;
    });
}

AdStateDef *AdEntity::LookupState() const {
    return AdStoreCall([&]() -> AdStateDef * {
        const store::StateDef *state = EngineRecord().State();
        return state ? SessionOf()->State().StateDef(state->id) : nullptr;
    });
}

// Names the state the record is heading for, where LookupState passes on the engine's State() as
// it is. With state id 3 and an action whose destination is 5, the result is the name of state 5;
// with a destination of 0, or no action, it is the name of state 3.
CString AdEntity::LookupStateName() const {
    return AdStoreCall([&] {
        store::Record &record = EngineRecord();
        long state = record.StateId();
        if (const store::ActionDef *action = record.Action()) {
            if (action->destStateId)
                state = action->destStateId;
        }
        const store::StateDef *def = record.Type().FindStateById(state);
        // An id that matches no state of the record type gives "".
        return def ? Text(def->name) : CString();
    });
}

BOOL AdEntity::SiteHasMastership() const {
    return AdStoreCall([&] { return EngineRecord().SiteHasMastership() ? TRUE : FALSE; });
}

AdReplica *AdEntity::GetMastership() const { return GetMasteringReplica(); }

AdReplica *AdEntity::GetMasteringReplica() const {
    return AdStoreCall(
        [&] { return SessionOf()->State().Replica(EngineRecord().MasteringReplicaId()); });
}

BOOL AdEntity::IsDuplicate() const {
    return AdStoreCall([&] { return EngineRecord().IsDuplicate() ? TRUE : FALSE; });
}

CString AdEntity::GetOriginalId() const {
    return AdStoreCall([&] {
        store::Record &record = EngineRecord();
        long original = record.OriginalDbId();
        // A zero id means the record has no original, which gives "" and not a failure.
        if (!original)
            return CString();
        store::Session &engine = EngineOf(SessionOf());
        const store::RecordTypeDef *type = engine.Model().FindTypeById(record.OriginalTypeId());
        // With a known record type the original is shown as a reference to that type would be;
        // otherwise the engine is asked for the display id by database id alone.
        return Text(type ? store::ReferenceDisplay(engine, *type, original)
                         : engine.DisplayIdOf(original));
    });
}

void AdEntity::GetHistoryDisplayNameHeader(CStringArray &names) const {
    names.RemoveAll();
    for (const wchar_t *name : kHistoryHeader)
        names.Add(name);
}

AdFieldInfoPtr AdEntity::GetHistoryList() const {
    return AdStoreCall([&] {
        store::Record &record = EngineRecord();
        CStringArray values;
        const store::FieldDef *history = nullptr;
        // The loop runs to the end, so if a type had several history fields the last one would be
        // used.
        for (const store::FieldDef &field : record.Type().fields) {
            if (field.type == store::FieldType::History)
                history = &field;
        }
        if (history)
            Values(values, record.ListTexts(*history));
        // A type without a history field still gets an object, named "history" and holding no
        // values, so callers need not test for null.
        return AdFieldInfoPtr(new AdFieldInfo(history ? Text(history->name) : CString(L"history"),
                                              AD_FIELD_HISTORY, AD_LEAVE_ALONE, values,
                                              values.GetSize() ? TRUE : FALSE));
    });
}

CString AdEntity::AddAttachment(const wchar_t *fieldName, const wchar_t *path,
                                const wchar_t *description) {
    return TextResult([&] {
        store::Record &record = EngineRecord();
        return record.AddAttachment(FieldOf(record, fieldName), Wide(path), Wide(description));
    });
}

CString AdEntity::DeleteAttachment(const wchar_t *fieldName, const wchar_t *attachment) {
    return TextResult([&] {
        store::Record &record = EngineRecord();
        return record.DeleteAttachment(FieldOf(record, fieldName), Wide(attachment));
    });
}

// Writes the content of one attachment of the field to a path. The attachment may be named by its
// full text or by its first line alone, which is the id. The lambda's return type is spelled out
// because its branches return both a problem and nullopt.
CString AdEntity::SaveAttachment(const wchar_t *fieldName, const wchar_t *attachment,
                                 const wchar_t *path) const {
    return TextResult([&]() -> std::optional<store::Problem> {
        store::Record &record = EngineRecord();
        const store::FieldDef &field = FieldOf(record, fieldName);
        std::wstring wanted = Wide(attachment);
        // Without a line break, find gives npos and substr keeps the whole text. Both
        // "12\nnotes.txt" and "12" therefore yield the id "12".
        std::wstring id = wanted.substr(0, wanted.find(L'\n'));
        for (const std::wstring &text : record.ListTexts(field)) {
            // The field's own list is searched before any content is read, so an id that does not
            // belong to this field is never fetched.
            if (text != wanted && text.substr(0, text.find(L'\n')) != id)
                continue;
            std::vector<unsigned char> content =
                record.AttachmentContent(static_cast<long>(std::wcstol(id.c_str(), nullptr, 10)));
            // Zero is success; another result becomes a problem that carries the path.
            if (lumarc::files::ReplaceFile(lumarc::text::ToUtf8(Wide(path)), content.data(),
                                           content.size()) != 0)
                return store::Problem{store::msg::kAttachmentUnreadable, {{L"path", Wide(path)}}};
            return std::nullopt;
        }
        // Reached when no entry matched, which includes a field with no attachments at all.
        return store::Problem{store::msg::kUnknownAttachment,
                              {{L"field", field.name}, {L"attachment", wanted}}};
    });
}
