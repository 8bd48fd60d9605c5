// A record of a user database: its field values, the action it is in, and its life from
// submission through actions to deletion. Every write of a record is one transaction.
//
// Field values have text forms: a reference shows the target's display id, a state its name,
// the mastership its replica's name, a date "YYYY-MM-DD HH:MM:SS"; list fields give one text per
// value. An attachment's text is four lines: its id, file name, size in bytes and description.
#pragma once

#include "lumarc/store/HistoryEntry.h"
#include "lumarc/store/HookScript.h"
#include "lumarc/store/Schema.h"
#include "lumarc/store/Sqlite.h"
#include "lumarc/store/StoreError.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumarc::store {

class Session;

struct AttachmentValue {
    long dbid = 0; // 0 until committed
    std::wstring fileName;
    int64_t size = 0;
    std::wstring description;
    std::vector<unsigned char> content; // held only for attachments not yet committed

    std::wstring Text() const;
};

struct FieldValue {
    bool null = true;
    std::wstring text;         // short and multi-line text, dates, display id
    int64_t number = 0;        // whole numbers, references, states, replicas, dbid
    std::vector<int64_t> refs; // reference lists
    std::vector<AttachmentValue> attachments;

    bool SameAs(const FieldValue &other) const;
};

// A record's values by field id, in the record type's field order. A record has a few dozen
// fields at most, so a flat list searched in order beats a tree of nodes.
class FieldValueMap {
public:
    using Entry = std::pair<long, FieldValue>;
    using iterator = std::vector<Entry>::iterator;
    using const_iterator = std::vector<Entry>::const_iterator;

    void reserve(size_t count) { entries_.reserve(count); }
    // Adds the value of a field the map does not hold yet (not looked for).
    void Append(long id, FieldValue value) { entries_.emplace_back(id, std::move(value)); }
    FieldValue &operator[](long id);
    iterator find(long id);
    const_iterator find(long id) const;
    // The same, trying the entry at `slot` first: a record's values stand in the order of its
    // type's fields, so the field's place in its type mostly finds its value at once.
    FieldValue &At(long id, size_t slot);
    iterator find(long id, size_t slot);
    const_iterator find(long id, size_t slot) const;
    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    void clear() { entries_.clear(); }
    void swap(FieldValueMap &other) { entries_.swap(other.entries_); }

private:
    // The index of the entry for `id` (tried at `slot` first), or the count of entries when
    // there is none.
    size_t Locate(long id, size_t slot) const;

    std::vector<Entry> entries_;
};

class Record {
public:
    // A committed record, or null when the type's table has no such dbid.
    static std::unique_ptr<Record> Load(Session &session, const RecordTypeDef &type, long dbid);
    // A new record in its submit action (the type's own when `submit` is null); it gets its dbid
    // at once, and the fields their default values.
    static std::unique_ptr<Record> Create(Session &session, const RecordTypeDef &type,
                                          const ActionDef *submit);
    // A new record in import mode, in the named state ("" = the type's initial state).
    static std::unique_ptr<Record> CreateImported(Session &session, const RecordTypeDef &type,
                                                  const std::wstring &stateName);
    ~Record();

    const RecordTypeDef &Type() const;
    long DbId() const { return dbid_; }
    bool IsNew() const { return isNew_; }
    bool IsDeleted() const { return deleted_; }
    bool IsEditable() const { return editable_; }
    bool InImport() const { return import_; }
    // The action the record is in; null outside an action and in import mode.
    const ActionDef *Action() const;
    std::wstring DisplayId() const;
    long StateId() const;
    const StateDef *State() const;
    long MasteringReplicaId() const;
    bool SiteHasMastership() const;

    // Values, as they stand now and as they stood when the action began.
    std::wstring Text(const FieldDef &field);
    std::vector<std::wstring> ListTexts(const FieldDef &field);
    // The dbids a reference or reference-list field holds.
    std::vector<long> ReferenceIds(const FieldDef &field);
    bool HasValue(const FieldDef &field);
    std::wstring OriginalText(const FieldDef &field);
    std::vector<std::wstring> OriginalListTexts(const FieldDef &field);
    std::vector<long> ChangedFieldIds() const;
    // The field's requiredness in the state the current action leads to.
    Requiredness RequirednessOf(const FieldDef &field) const;

    // Changing values; a problem when the value cannot be taken (nothing changes then).
    std::optional<Problem> SetText(const FieldDef &field, const std::wstring &value);
    // The same, taking the text over instead of copying it.
    std::optional<Problem> SetText(const FieldDef &field, std::wstring &&value);
    std::optional<Problem> AddText(const FieldDef &field, const std::wstring &value);
    std::optional<Problem> DeleteText(const FieldDef &field, const std::wstring &value);

    // Starts an action on a committed record (kActionNotLegal, kMasteredElsewhere,
    // kAlreadyEditing, kRecordDeleted); the values are read afresh first.
    void BeginAction(const ActionDef &action);
    // Opens a committed record for change in import mode (no action, no checks of legality).
    void BeginImport();
    std::vector<Problem> Validate();
    // Validates, then writes everything in one transaction. Returns the validation problems
    // (nothing written); throws on a write failure, after rolling back. A validation that found
    // nothing is not repeated when nothing it read can have changed since: made in the same
    // write transaction, with no row of the database and no value of the record changed in
    // between.
    std::vector<Problem> Commit();
    // Drops the changes and leaves the action.
    void Revert();
    // Reads the committed values afresh and leaves any action.
    void Reload();
    // Deletes the record and what belongs to it, in one transaction.
    void Delete(const ActionDef *action);

    std::optional<Problem> AddAttachment(const FieldDef &field, const std::wstring &path,
                                         const std::wstring &description);
    // Removes the attachment whose text (or first line, its id) matches.
    std::optional<Problem> DeleteAttachment(const FieldDef &field, const std::wstring &text);
    std::vector<unsigned char> AttachmentContent(long attachmentDbId);

    // Duplicates: the link is written when the record is committed.
    void MarkDuplicateOf(const Record &original, const ActionDef *action);
    void UnmarkDuplicate(const ActionDef *action);
    bool IsDuplicate() const;
    long OriginalDbId() const;
    long OriginalTypeId() const;

    std::vector<HistoryEntry> History();
    std::vector<const ActionDef *> LegalActions() const;
    const ActionDef *DefaultAction() const;

    // Runs a record-script action (kind 9): its program works on the record in edit. A script
    // runs on a record mastered at another site too (it may only read, or only answer with a
    // message); what it changed there is refused as kMasteredElsewhere and nothing is written.
    HookOutcome RunRecordScript(const ActionDef &action);

private:
    // BeginAction, with the mastership check only when asked for.
    void StartAction(const ActionDef &action, bool needsMastership);
    // The refusal of a change to a record mastered at another site.
    Problem MasteredElsewhere() const;
    [[noreturn]] void FailMasteredElsewhere() const;
    Record(Session &session, const RecordTypeDef &type);
    static std::unique_ptr<Record> NewRecord(Session &session, const RecordTypeDef &type,
                                             const ActionDef *submit);
    class HookContext;

    void ReadRow();
    // Every change of the record's values, action or mode passes here: a validation made
    // before it no longer holds.
    void Touch() { ++changes_; }
    std::vector<Problem> Check();
    // Whether the last validation found nothing and still holds (see Commit).
    bool StillValid() const;
    FieldValue &Current(const FieldDef &field);
    // The values the action began with.
    const FieldValueMap &Original() const;
    // The values a new record is made with (its action's original values).
    FieldValueMap ValuesAsMade(const RecordTypeDef &type) const;
    FieldValue ValueAsMade(const RecordTypeDef &type, const FieldDef &field) const;
    // Gives the record its own copy of the values the action begins with; called as it becomes
    // editable, before any value changes.
    void KeepOriginal();
    // The same for the field at `slot` of the record's type (a walk over the type's fields knows
    // it).
    FieldValue &CurrentAt(const FieldDef &field, size_t slot) {
        return current_.At(field.id, slot);
    }
    // Whether the field's value differs from the one the action began with.
    bool ChangedAt(const FieldDef &field, size_t slot) const;
    // The field's place among its type's fields (the count of them for a field of no type of
    // this record's): where its value mostly stands in current_ and original_.
    size_t Slot(const FieldDef &field) const;
    std::wstring TextOf(const FieldDef &field, const FieldValue &value);
    // `handedOver`, when given, is `value` itself, handed over by the caller: a text field takes
    // it instead of a copy.
    std::optional<Problem> Assign(const FieldDef &field, const std::wstring &value, bool byHook,
                                  std::wstring *handedOver = nullptr);
    std::optional<Problem> RunHooks(const FieldDef *field, int hookType);
    void ApplyDefaults();
    void CheckCycle(long originalDbId) const;
    void WriteInsert();
    void WriteUpdate();
    void WriteSideTables(bool isNew);
    void WriteLinks();
    // Writes the action's history line; gives its history id.
    int64_t WriteHistory(long oldState);
    std::wstring KeyText();
    bool ListContains(long listId, const std::wstring &value);

    Session &session_;
    long typeId_ = 0;
    // Where the type was last found in the session's model; checked on every use, since the
    // model may be replaced while the record lives.
    mutable const RecordTypeDef *type_ = nullptr;
    long dbid_ = 0;
    int64_t rowVersion_ = 0;
    bool isNew_ = false;
    bool deleted_ = false;
    bool editable_ = false;
    bool import_ = false;
    long actionId_ = 0;
    int hookDepth_ = 0;
    // Counts the record's changes (Touch).
    uint64_t changes_ = 0;
    // What the last validation that found nothing saw: the file's state, the record's changes
    // and its type.
    struct Validated {
        Connection::Stamp file;
        uint64_t recordChanges = 0;
        const RecordTypeDef *type = nullptr;
    };
    std::optional<Validated> validated_;
    FieldValueMap current_;
    mutable FieldValueMap original_;
    // Where the original values are. A record that is not editable has the values it read or
    // committed both as current and as original: they are held once (original_ is not used then)
    // and copied only when an action or an import begins, since only an editable record changes
    // its values. A new record's original values are the ones it was made with: made again from
    // the state and mastership it was made with only when asked for (most new records are
    // written and released without anyone asking).
    enum class OriginalHeld { Own, SameAsCurrent, AsMade };
    mutable OriginalHeld originalHeld_ = OriginalHeld::Own;
    long madeStateId_ = 0;
    long madeMastershipId_ = 0;
    // Committed duplicate link (child side): the original's dbid and type, 0 when none.
    long originalDbId_ = 0;
    long originalTypeId_ = 0;
    // Pending link change: mark (dbid set) or unmark.
    long pendingOriginal_ = 0;
    long pendingOriginalType_ = 0;
    bool pendingUnmark_ = false;
};

// The text a reference to the record shows: its display id (its key text when stateless).
std::wstring ReferenceDisplay(Session &session, const RecordTypeDef &type, long dbid);

// The dbid of the record of `type` that `key` names, or 0: a display id, the key text of a
// stateless record, or (as a last resort) the dbid written in digits.
long FindRecordDbId(Session &session, const RecordTypeDef &type, const std::wstring &key);

// The record type whose table holds a record of that dbid (null when none does).
const RecordTypeDef *FindTypeOfRecord(Session &session, long dbid);

// Every record of a type: its dbid and key text (display id), ordered by the key text.
std::vector<std::pair<long, std::wstring>> RecordKeys(Session &session, const RecordTypeDef &type);

// Named lists (choice lists). Anyone may read a list's members; a list's members are changed by
// a superuser, by the list's owner (an account of the repository, kept in the user database's
// list_owner) or by a system session (set-up); anyone else is refused (kNotPermitted) and
// nothing changes. A list without an owner is changed by superusers only.
std::vector<std::wstring> ListMembers(Session &session, const std::wstring &listName);
void SetListMembers(Session &session, const std::wstring &listName,
                    const std::vector<std::wstring> &members);
// Whether the session's user may change the list's members (kUnknownList for no such list).
bool MayChangeListMembers(Session &session, const std::wstring &listName);
// The account dbid that owns the list (0: none).
long ListOwner(Session &session, const std::wstring &listName);
// Gives the list to the account `ownerDbId` (0: no owner). Only a superuser or a system session
// may (kNotPermitted).
void SetListOwner(Session &session, const std::wstring &listName, long ownerDbId);

// The duplicates of a record (the children of its duplicate links): dbid and type id.
std::vector<std::pair<long, long>> DuplicateLinksOf(Session &session, long parentDbId);

// History import: entries are checked and staged, then written in one transaction. `refused`,
// when given, gets one element per entry: 0 when it was staged, 1 when it was refused.
std::vector<Problem> StageHistory(Session &session, const HistoryEntry *entries, size_t count,
                                  std::vector<int> *refused = nullptr);
inline std::vector<Problem> StageHistory(Session &session,
                                         const std::vector<HistoryEntry> &entries) {
    return StageHistory(session, entries.data(), entries.size());
}
// The same for entries the caller hands over: their texts are moved, not copied.
std::vector<Problem> StageHistory(Session &session, std::vector<HistoryEntry> &&entries,
                                  std::vector<int> *refused = nullptr);
void CommitStagedHistory(Session &session);
void RevertStagedHistory(Session &session);
// Sets each entry's expired time to the time of the entry that follows it.
void UpdateExpiredTimestamps(Session &session, long recordDbId);

} // namespace lumarc::store
