// Records: reading, changing, validating and committing them, their attachments, duplicate
// links and history.
#include "lumarc/store/Record.h"

#include "lumarc/store/CommitObserver.h"
#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/Session.h"
#include "lumarc/store/Sqlite.h"
#include "lumarc/store/UserDatabase.h"
#include "lumarc/store/ValueText.h"

#include "lumarc/text.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <unordered_map>
#include <utility>

namespace lumarc::store {
namespace {

// Hooks that change fields whose own hooks change fields again stop at this depth.
constexpr int kMaxHookDepth = 8;

// The kinds whose value lives in `number` instead of `text`. ReadRow and BindValue both ask this,
// so a column is read back into the same member it was written from.
bool IsNumeric(FieldType type) {
    return type == FieldType::Integer || type == FieldType::Reference || type == FieldType::State ||
           type == FieldType::Mastership || type == FieldType::DbId;
}

// The null flag says nothing for the two list kinds: Assign carries it over unchanged for a
// reference list, and AddAttachment does not touch it. Their emptiness is therefore that of the
// list itself, and other kinds go by the flag.
bool IsEmptyValue(const FieldDef &field, const FieldValue &value) {
    switch (field.type) {
    case FieldType::ReferenceList:
        return value.refs.empty();
    case FieldType::AttachmentList:
        return value.attachments.empty();
    default:
        return value.null;
    }
}

// Gives at least one line, which DeleteAttachment relies on when it takes the first: an empty text
// yields one empty line. A closing line break yields a last empty line too: for "a\n" the size is
// 2, so after "a" the start is 2, still within the bound, and an empty piece is added before the
// start becomes 3.
std::vector<std::wstring> SplitLines(const std::wstring &text) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The reverse of SplitLines, with no break after the last line. An empty list and a list of one
// empty line both give an empty text, so the two cannot be told apart afterwards.
std::wstring JoinLines(const std::vector<std::wstring> &lines) {
    std::wstring joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            joined += L'\n';
        joined += lines[i];
    }
    return joined;
}

// Both kinds of slash end a directory, whatever platform this runs on: "C:\docs\plan.txt" and
// "/docs/plan.txt" both give "plan.txt". A path that ends in a slash gives an empty name.
std::wstring BaseName(const std::wstring &path) {
    size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The session keeps the statement's text under a name and the type's id, and the reference lets
// the first call fill it in for later ones. Another statement kept this way needs a name of its
// own, or it would run this SQL.
bool RowExists(Session &session, const RecordTypeDef &type, long dbid) {
    std::string &sql = session.StatementText("row exists", type.id);
    if (sql.empty())
        sql = "SELECT 1 FROM " + QuoteIdentifier(type.TableName()) + " WHERE dbid = ?1";
    auto row = session.DataDb().Cached(sql.c_str());
    row->Bind(1, dbid);
    return row->Step();
}

// Turns a type id into its definition and fails with a StoreError where the model has none, so
// callers can use the reference without a test. An id that may be missing for good reason goes
// through FindTypeById instead, as in TextOf.
const RecordTypeDef &RequireType(const Session &session, long typeId) {
    const RecordTypeDef *type = session.Model().FindTypeById(typeId);
    if (!type)
        Fail(msg::kUnknownRecordType, {{L"name", std::to_wstring(typeId)}});
    return *type;
}

// The fields whose values are columns of the type's table (the dbid aside: it is the key).
std::vector<const FieldDef *> ColumnFields(const RecordTypeDef &type) {
    std::vector<const FieldDef *> fields;
    for (const FieldDef &field : type.fields) {
        // ReadRow and WriteInsert walk the type's fields with this same test and count columns as
        // they go. A change to it here alone would shift their columns against the SQL made from
        // this list.
        if (field.HasColumn() && field.type != FieldType::DbId)
            fields.push_back(&field);
    }
    return fields;
}

// The null flag is looked at first, so whatever a null value still holds in `text` or `number`
// does not reach the table.
void BindValue(Statement &statement, int index, const FieldDef &field, const FieldValue &value) {
    if (value.null)
        statement.BindNull(index);
    else if (IsNumeric(field.type))
        statement.Bind(index, value.number);
    else
        statement.Bind(index, value.text);
}

std::wstring Digits(long value) { return std::to_wstring(value); }

// Whether the type has a field hook of that type: walks over every field for one are spared
// when it has none (most types have a few hooks, if any).
bool HasFieldHooks(const RecordTypeDef &type, int hookType) {
    return std::any_of(type.hooks.begin(), type.hooks.end(), [hookType](const HookDef &hook) {
        // A hook without a script counts as none, as in RunHooks, which passes over it.
        return hook.owner == HookOwner::Field && hook.hookType == hookType && !hook.scripts.empty();
    });
}

// Whether `item` is an element of `items` (std::less orders pointers into different arrays too).
template <class T> bool IsElementOf(const T *item, const std::vector<T> &items) {
    // The test goes by address, not by value: a copy of an element held elsewhere is not one. Slot
    // needs this before it takes the distance between two pointers, and Type before it reads
    // through a pointer that may be left from an earlier model.
    const std::less<const T *> before;
    return !items.empty() && !before(item, items.data()) &&
           before(item, items.data() + items.size());
}

// Stands another value in a field's place for as long as it lives and puts the field's own
// value back however the scope ends: a list's texts are read from the field's place, and a read
// that fails (a referenced record's row that cannot be read) must not leave the record holding
// the value shown instead of its own.
class ValueShownInstead {
public:
    // The value to show starts out in own_ and changes places with the field's own, so from here
    // on place_ holds the shown value and own_ the one to put back. While this object lives no
    // value may be added to the record's map, since growth could move the entry that place_ refers
    // to.
    ValueShownInstead(FieldValue &place, FieldValue shown) : place_(place), own_(std::move(shown)) {
        std::swap(place_, own_);
    }
    ~ValueShownInstead() { std::swap(place_, own_); }
    ValueShownInstead(const ValueShownInstead &) = delete;
    ValueShownInstead &operator=(const ValueShownInstead &) = delete;

private:
    FieldValue &place_;
    FieldValue own_;
};

} // namespace

// Finds the entry of a field id. The slot is just a guess at its position and is believed only if
// the id there matches; otherwise the entries are walked from the start. With ids 10, 20, 30,
// asking for 20 with slot 1 hits at once, and with slot 3 it is found on the second step of the
// walk. An absent id gives the number of entries.
size_t FieldValueMap::Locate(long id, size_t slot) const {
    const size_t count = entries_.size();
    if (slot < count && entries_[slot].first == id)
        return slot;
    for (size_t at = 0; at < count; ++at) {
        if (entries_[at].first == id)
            return at;
    }
    return count;
}

// Adds an empty value when the id has none. A new entry goes to the end, whatever slot was asked
// for, and may move the others, so references taken from the map earlier must not be used after a
// call that could add one.
FieldValue &FieldValueMap::At(long id, size_t slot) {
    const size_t at = Locate(id, slot);
    if (at < entries_.size())
        return entries_[at].second;
    entries_.emplace_back(id, FieldValue());
    return entries_.back().second;
}

// The number of entries is a slot that cannot match, so this goes straight to the walk by id. Use
// At with a slot where the field's position is known.
FieldValue &FieldValueMap::operator[](long id) { return At(id, entries_.size()); }

// Locate gives the number of entries for an absent id, which makes the result end() without a case
// of its own.
FieldValueMap::iterator FieldValueMap::find(long id, size_t slot) {
    return entries_.begin() + static_cast<std::ptrdiff_t>(Locate(id, slot));
}

FieldValueMap::const_iterator FieldValueMap::find(long id, size_t slot) const {
    return entries_.begin() + static_cast<std::ptrdiff_t>(Locate(id, slot));
}

FieldValueMap::iterator FieldValueMap::find(long id) { return find(id, entries_.size()); }

FieldValueMap::const_iterator FieldValueMap::find(long id) const {
    return find(id, entries_.size());
}

// Four parts on lines of their own: id, file name, size, description, as in
// "12\nplan.txt\n2048\nfirst draft". The description comes last, so line breaks within it do not
// shift the other parts. An attachment not yet written shows id 0. DeleteAttachment recognises an
// attachment by this very text, or by its first line.
std::wstring AttachmentValue::Text() const {
    return std::to_wstring(dbid) + L"\n" + fileName + L"\n" + std::to_wstring(size) + L"\n" +
           description;
}

// Lists are compared in order, so the same references in another order count as a change and are
// written again. The content of attachments is not compared: ReadRow does not load it, and a
// stored attachment is told by its id, name, description and size.
bool FieldValue::SameAs(const FieldValue &other) const {
    if (null != other.null || text != other.text || number != other.number || refs != other.refs)
        return false;
    if (attachments.size() != other.attachments.size())
        return false;
    for (size_t i = 0; i < attachments.size(); ++i) {
        const AttachmentValue &a = attachments[i];
        const AttachmentValue &b = other.attachments[i];
        if (a.dbid != b.dbid || a.fileName != b.fileName || a.description != b.description ||
            a.size != b.size)
            return false;
    }
    return true;
}

// The record as hook programs see it.
class Record::HookContext : public HookTarget {
public:
    explicit HookContext(Record &record) : record_(record) {}

    // An unknown name reads as empty text, while SetFieldText reports it as a problem: a hook
    // program cannot tell a misspelt field from an empty one by reading it.
    std::wstring FieldText(const std::wstring &name) override {
        const FieldDef *field = record_.Type().FindField(name);
        if (!field)
            return {};
        return record_.Text(*field);
    }

    std::optional<Problem> SetFieldText(const std::wstring &name,
                                        const std::wstring &value) override {
        const FieldDef *field = record_.Type().FindField(name);
        if (!field)
            return Problem{msg::kUnknownField,
                           {{L"record_type", record_.Type().name}, {L"field", name}}};
        // The last argument marks the change as a hook's. Assign then waives the read-only rule of
        // the state and the choice list, but still refuses system fields and a record that is not
        // being edited. A value outside its list is met later by Check.
        return record_.Assign(*field, value, true);
    }

private:
    Record &record_;
};

// Just the type's id is kept for good; Type() finds the definition by it, so a record can outlive
// a model that was read again.
Record::Record(Session &session, const RecordTypeDef &type) : session_(session), typeId_(type.id) {}

Record::~Record() = default;

// Gives null when no such row exists. A family is refused because its records stand in the tables
// of its member types; the caller has to name the member.
std::unique_ptr<Record> Record::Load(Session &session, const RecordTypeDef &type, long dbid) {
    if (type.family)
        Fail(msg::kUnknownRecordType, {{L"name", type.name}});
    FaultPoint("GetEntity");
    std::unique_ptr<Record> record(new Record(session, type));
    record->dbid_ = dbid;
    record->ReadRow();
    // ReadRow reports a missing row by this flag instead of failing, since StartAction and
    // BeginImport need the same news about a record they already hold.
    if (record->deleted_)
        return nullptr;
    return record;
}

// Makes an editable record in memory, with no row written. Create and CreateImported share it and
// add the defaults and hooks themselves. Without a submit action the action id is 0, and RunHooks
// then finds no action hooks to run.
std::unique_ptr<Record> Record::NewRecord(Session &session, const RecordTypeDef &type,
                                          const ActionDef *submit) {
    if (type.family)
        Fail(msg::kUnknownRecordType, {{L"name", type.name}});
    FaultPoint("BuildEntity");
    std::unique_ptr<Record> record(new Record(session, type));
    // The id is given out now, not at the insert, because the display id is derived from it and
    // hooks may read that before the record is written.
    record->dbid_ = session.NewRecordDbId();
    record->isNew_ = true;
    record->editable_ = true;
    record->actionId_ = submit ? submit->id : 0;
    // The state and replica are remembered apart from the values, so that ValueAsMade can produce
    // the same values again after the current ones were changed.
    record->madeStateId_ = type.InitialStateId();
    record->madeMastershipId_ = session.LocalReplica().dbid;
    record->current_ = record->ValuesAsMade(type);
    // The values as made are the action's original ones: made again only if they are asked for.
    record->originalHeld_ = OriginalHeld::AsMade;
    return record;
}

// Holds one entry for each field of the type in the type's order, which is what makes Slot the
// right position for FieldValueMap::Locate.
FieldValueMap Record::ValuesAsMade(const RecordTypeDef &type) const {
    FieldValueMap values;
    values.reserve(type.fields.size());
    for (const FieldDef &field : type.fields)
        values.Append(field.id, ValueAsMade(type, field));
    return values;
}

// Only the four kinds below start with a value; the others start empty. ChangedAt lists the same
// four and takes the rest as made empty, so a kind that is given a starting value here has to be
// added there as well.
FieldValue Record::ValueAsMade(const RecordTypeDef &type, const FieldDef &field) const {
    FieldValue value;
    switch (field.type) {
    case FieldType::DbId:
        value.null = false;
        value.number = dbid_;
        break;
    case FieldType::DisplayId:
        // The display id of a stateless record is the text of its key, which does not exist yet;
        // WriteInsert fills it in.
        if (type.kind == RecordKind::StateBased) {
            value.null = false;
            value.text = session_.DisplayIdOf(dbid_);
        }
        break;
    case FieldType::State:
        value.null = madeStateId_ == 0;
        value.number = madeStateId_;
        break;
    case FieldType::Mastership:
        value.null = false;
        value.number = madeMastershipId_;
        break;
    default:
        break;
    }
    return value;
}

// A state-based type must have a submit action; a stateless one may do without, and its record
// then runs no action hooks. Defaults come before the Start hook, so the hook sees them and may
// replace them. If that hook fails, the record is dropped and the problem is thrown, not returned.
std::unique_ptr<Record> Record::Create(Session &session, const RecordTypeDef &type,
                                       const ActionDef *submit) {
    if (!submit)
        submit = type.FindActionByKind(ActionKind::Submit);
    if (type.kind == RecordKind::StateBased && !submit)
        Fail(msg::kUnknownAction, {{L"record_type", type.name}, {L"action", L"Submit"}});
    if (submit && submit->kind != ActionKind::Submit)
        Fail(msg::kWrongActionKind, {{L"action", submit->name}});
    std::unique_ptr<Record> record = NewRecord(session, type, submit);
    record->ApplyDefaults();
    if (std::optional<Problem> failure =
            record->RunHooks(nullptr, static_cast<int>(ActionHookType::Start)))
        throw StoreError(failure->message, failure->params);
    return record;
}

// Makes a new record for an import: it has no action, so action hooks do not run, and import_ lets
// Assign set the state and mastership that are otherwise closed to callers.
std::unique_ptr<Record> Record::CreateImported(Session &session, const RecordTypeDef &type,
                                               const std::wstring &stateName) {
    std::unique_ptr<Record> record = NewRecord(session, type, nullptr);
    record->import_ = true;
    if (!stateName.empty() && type.kind == RecordKind::StateBased) {
        const StateDef *state = type.FindState(stateName);
        if (!state)
            Fail(msg::kUnknownState, {{L"record_type", type.name}, {L"state", stateName}});
        // The state is put in place directly, without OnChange hooks. The state the record was
        // made with stays in madeStateId_, so a different one given here shows up as a change in
        // ChangedAt.
        FieldValue &value = record->current_[type.StateField()->id];
        value.null = false;
        value.number = state->id;
        record->Touch();
    }
    record->ApplyDefaults();
    return record;
}

const RecordTypeDef &Record::Type() const {
    // The remembered pointer may belong to a model that has since been replaced. It is first
    // checked by address against the types now in force, and only then read for its id; the other
    // way round could read freed memory. The id is compared because the same place may now hold
    // another type.
    if (type_ && IsElementOf(type_, session_.Model().types) && type_->id == typeId_)
        return *type_;
    type_ = &RequireType(session_, typeId_);
    return *type_;
}

// Null outside an action, and during an import or for a record made without a submit action.
const ActionDef *Record::Action() const {
    return actionId_ ? Type().FindActionById(actionId_) : nullptr;
}

// Works without the record's values too: after ReadRow found no row, current_ is empty, and the
// name then comes from the dbid. Messages about deleted records depend on this.
std::wstring Record::DisplayId() const {
    const FieldDef *id = Type().FindField(kDisplayIdField);
    if (id) {
        auto found = current_.find(id->id);
        if (found != current_.end() && !found->second.null && !found->second.text.empty())
            return found->second.text;
    }
    if (Type().kind == RecordKind::StateBased)
        return session_.DisplayIdOf(dbid_);
    return Digits(dbid_);
}

// Gives 0 when the type has no state field or the field has no value. During an action this is
// still the state the record was in; Commit puts the action's target state in place just before
// writing.
long Record::StateId() const {
    const FieldDef *state = Type().StateField();
    if (!state)
        return 0;
    auto found = current_.find(state->id);
    return found == current_.end() || found->second.null ? 0
                                                         : static_cast<long>(found->second.number);
}

const StateDef *Record::State() const { return Type().FindStateById(StateId()); }

// A record of a type without a mastership field, or with none set, counts as mastered at this
// site, so SiteHasMastership lets it be changed here.
long Record::MasteringReplicaId() const {
    const FieldDef *field = Type().FindField(kMastershipField);
    if (field) {
        auto found = current_.find(field->id);
        if (found != current_.end() && !found->second.null)
            return static_cast<long>(found->second.number);
    }
    return session_.LocalReplica().dbid;
}

bool Record::SiteHasMastership() const {
    return MasteringReplicaId() == session_.LocalReplica().dbid;
}

// Replaces everything held with what the database has now: the row, then long texts, reference
// lists, attachments and the duplicate link. Uncommitted changes and pending duplicate marks are
// lost. When there is no row it stops early with deleted_ set and current_ empty, so callers must
// test deleted_ before they go on.
void Record::ReadRow() {
    Touch();
    const RecordTypeDef &type = Type();
    std::string &sql = session_.StatementText("read row", typeId_);
    if (sql.empty()) {
        sql = "SELECT row_version";
        for (const FieldDef *field : ColumnFields(type))
            sql += ", " + QuoteIdentifier(field->dbName);
        sql += " FROM " + QuoteIdentifier(type.TableName()) + " WHERE dbid = ?1";
    }
    Connection &db = session_.DataDb();
    current_.clear();
    current_.reserve(type.fields.size());
    {
        auto row = db.Cached(sql.c_str());
        row->Bind(1, dbid_);
        if (!row->Step()) {
            deleted_ = true;
            editable_ = false;
            return;
        }
        // WriteUpdate writes only if the row still has this version, which is how a change made by
        // someone else since this read is noticed.
        rowVersion_ = row->Int(0);
        // The values stand in the type's field order, where Slot finds them at once; the row's
        // columns are the column fields in that order (ColumnFields).
        int column = 1;
        for (const FieldDef &field : type.fields) {
            FieldValue value;
            if (field.type == FieldType::DbId) {
                value.null = false;
                value.number = dbid_;
            } else if (field.HasColumn()) {
                // A NULL column leaves the value null as it was made, which keeps an absent number
                // apart from a stored 0.
                if (!row->IsNull(column)) {
                    value.null = false;
                    if (IsNumeric(field.type))
                        value.number = row->Int(column);
                    else
                        value.text = row->Text(column);
                }
                // Advanced for NULL columns too, but not for fields without a column. With the
                // fields dbid, Title, a long text and Owner, column 0 is the version, Title is
                // column 1 and Owner column 2.
                ++column;
            }
            current_.Append(field.id, std::move(value));
        }
    }
    {
        auto texts =
            db.Cached("SELECT entity_fielddef_id, text FROM multiline_text WHERE entity_dbid = ?1");
        texts->Bind(1, dbid_);
        while (texts->Step()) {
            // Rows of a field that the type no longer defines find no entry here and are passed
            // over; they stay in the table.
            auto found = current_.find(static_cast<long>(texts->Int(0)));
            if (found != current_.end()) {
                found->second.null = false;
                found->second.text = texts->Text(1);
            }
        }
    }
    {
        // Ordering by seq restores the order in which WriteSideTables stored the list; SameAs
        // depends on it to see an untouched list as unchanged.
        auto refs = db.Cached("SELECT fielddef_id, target_dbid FROM ref_list "
                              "WHERE entity_dbid = ?1 ORDER BY fielddef_id, seq");
        refs->Bind(1, dbid_);
        while (refs->Step()) {
            auto found = current_.find(static_cast<long>(refs->Int(0)));
            if (found != current_.end())
                found->second.refs.push_back(refs->Int(1));
        }
    }
    {
        // The content is deliberately not among the columns: only AttachmentContent reads it, so
        // loading a record does not pull its files into memory.
        auto files = db.Cached("SELECT dbid, fielddef_id, filename, filesize, description "
                               "FROM attachments WHERE entity_dbid = ?1 ORDER BY dbid");
        files->Bind(1, dbid_);
        while (files->Step()) {
            auto found = current_.find(static_cast<long>(files->Int(1)));
            if (found == current_.end())
                continue;
            AttachmentValue attachment;
            attachment.dbid = static_cast<long>(files->Int(0));
            attachment.fileName = files->Text(2);
            attachment.size = files->Int(3);
            attachment.description = files->Text(4);
            found->second.attachments.push_back(std::move(attachment));
        }
    }
    {
        auto link = db.Cached("SELECT parent_dbid, parent_entitydef_id FROM parent_child_links "
                              "WHERE child_dbid = ?1 AND link_type_enum = ?2");
        link->Bind(1, dbid_).Bind(2, kLinkTypeDuplicate);
        originalDbId_ = 0;
        originalTypeId_ = 0;
        if (link->Step()) {
            originalDbId_ = static_cast<long>(link->Int(0));
            originalTypeId_ = static_cast<long>(link->Int(1));
        }
    }
    // Nothing is copied: until an edit begins, the original values are the current ones. Whatever
    // original_ still holds from an earlier edit is not looked at in this state.
    originalHeld_ = OriginalHeld::SameAsCurrent;
    deleted_ = false;
    pendingOriginal_ = 0;
    pendingOriginalType_ = 0;
    pendingUnmark_ = false;
}

// A field definition that is not an element of the type's own list, such as a copy, gets a slot
// past the end. Locate then searches by id, so the result stays right and just costs the walk.
size_t Record::Slot(const FieldDef &field) const {
    const std::vector<FieldDef> &fields = Type().fields;
    if (!IsElementOf(&field, fields))
        return fields.size();
    return static_cast<size_t>(&field - fields.data());
}

// Adds an empty value if the record holds none for the field. References from an earlier call stay
// good only as long as no later call adds an entry.
FieldValue &Record::Current(const FieldDef &field) { return current_.At(field.id, Slot(field)); }

// Has to run before the first change of an edit, because in the shared state the current values
// are the only copy of the original ones. A new record is left alone: its originals can be made
// again from ValuesAsMade.
void Record::KeepOriginal() {
    if (originalHeld_ != OriginalHeld::SameAsCurrent)
        return;
    original_ = current_;
    originalHeld_ = OriginalHeld::Own;
}

// Although const, this may fill original_ and move the record from AsMade to Own, the first time
// somebody asks for a new record's originals. In the shared state the reference is to current_
// itself, so a caller that then changes the record would see its originals change too.
const FieldValueMap &Record::Original() const {
    switch (originalHeld_) {
    case OriginalHeld::SameAsCurrent:
        return current_;
    case OriginalHeld::AsMade:
        original_ = ValuesAsMade(Type());
        originalHeld_ = OriginalHeld::Own;
        break;
    case OriginalHeld::Own:
        break;
    }
    return original_;
}

std::wstring Record::TextOf(const FieldDef &field, const FieldValue &value) {
    // The list kinds and the history skip the null test, because their null flag does not say
    // whether they hold anything.
    switch (field.type) {
    case FieldType::ReferenceList:
    case FieldType::AttachmentList:
    case FieldType::History:
        break;
    default:
        if (value.null)
            return {};
        break;
    }
    switch (field.type) {
    case FieldType::Integer:
    case FieldType::DbId:
        return std::to_wstring(value.number);
    case FieldType::Reference: {
        const RecordTypeDef *target = session_.Model().FindTypeById(field.referenceTypeId);
        // With the target type unknown to the model, the stored number is shown instead of
        // failing, so the record stays readable.
        if (!target)
            return std::to_wstring(value.number);
        return ReferenceDisplay(session_, *target, static_cast<long>(value.number));
    }
    case FieldType::State: {
        const StateDef *state = Type().FindStateById(static_cast<long>(value.number));
        return state ? state->name : std::wstring();
    }
    case FieldType::Mastership: {
        const ReplicaEntry *replica = session_.ReplicaByDbId(static_cast<long>(value.number));
        return replica ? replica->name : std::wstring();
    }
    case FieldType::ReferenceList:
    case FieldType::AttachmentList:
    case FieldType::History:
        // For these kinds the passed value is not used: ListTexts reads the field's place in the
        // record. Whoever wants the text of another list has to stand it there first, as
        // OriginalText does with ValueShownInstead.
        return JoinLines(ListTexts(field));
    default:
        return value.text;
    }
}

std::wstring Record::Text(const FieldDef &field) { return TextOf(field, Current(field)); }

// Gives one text for each element; a single-valued field gives one text, or none when null. TextOf
// calls this for the list kinds and this calls TextOf only for the others, so the two do not call
// each other endlessly.
std::vector<std::wstring> Record::ListTexts(const FieldDef &field) {
    std::vector<std::wstring> texts;
    const FieldValue &value = Current(field);
    switch (field.type) {
    case FieldType::ReferenceList: {
        const RecordTypeDef *target = session_.Model().FindTypeById(field.referenceTypeId);
        for (int64_t ref : value.refs)
            texts.push_back(target ? ReferenceDisplay(session_, *target, static_cast<long>(ref))
                                   : std::to_wstring(ref));
        break;
    }
    case FieldType::AttachmentList:
        for (const AttachmentValue &attachment : value.attachments)
            texts.push_back(attachment.Text());
        break;
    case FieldType::History:
        // History is not part of the record's held values: each call reads it from the database,
        // one tab-separated text for each line.
        for (const HistoryEntry &entry : History())
            texts.push_back(std::to_wstring(entry.historyId) + L"\t" + entry.actionTimestamp +
                            L"\t" + entry.expiredTimestamp + L"\t" + entry.user + L"\t" +
                            entry.action + L"\t" + entry.oldState + L"\t" + entry.newState + L"\t" +
                            entry.comments);
        break;
    default:
        if (!value.null)
            texts.push_back(TextOf(field, value));
        break;
    }
    return texts;
}

// Gives dbids without looking up any display text. A null reference gives an empty result, and
// other kinds do too, as their reference list is empty.
std::vector<long> Record::ReferenceIds(const FieldDef &field) {
    const FieldValue &value = Current(field);
    std::vector<long> ids;
    if (field.type == FieldType::Reference && !value.null)
        ids.push_back(static_cast<long>(value.number));
    for (int64_t ref : value.refs)
        ids.push_back(static_cast<long>(ref));
    return ids;
}

bool Record::HasValue(const FieldDef &field) {
    // The history is in no held value, so it has to be queried; a new record has no lines and is
    // spared the query.
    if (field.type == FieldType::History)
        return !isNew_ && !History().empty();
    return !IsEmptyValue(field, Current(field));
}

std::wstring Record::OriginalText(const FieldDef &field) {
    // This call settles the originals first. For a new record they are made here and the state
    // becomes Own, so the test below has just two cases left to tell apart.
    const FieldValueMap &original = Original();
    auto found = original.find(field.id);
    if (found == original.end())
        return {};
    if (originalHeld_ == OriginalHeld::SameAsCurrent)
        return Text(field);
    if (field.type == FieldType::ReferenceList || field.type == FieldType::AttachmentList) {
        // The original list stands in the field's place while its text is read. It is copied from
        // original_, which is a map of its own in this state, so the swap leaves the original
        // untouched.
        const ValueShownInstead shown(current_[field.id], found->second);
        return Text(field);
    }
    return TextOf(field, found->second);
}

std::vector<std::wstring> Record::OriginalListTexts(const FieldDef &field) {
    const FieldValueMap &original = Original();
    auto found = original.find(field.id);
    if (found == original.end())
        return {};
    if (originalHeld_ == OriginalHeld::SameAsCurrent)
        return ListTexts(field);
    // Done for every kind here, not just for lists, because ListTexts takes a single value from
    // the field's place as well.
    const ValueShownInstead shown(current_[field.id], found->second);
    return ListTexts(field);
}

// Tells whether a field differs from its original. `slot` is the field's position in the type,
// which both lookups try first; a wrong one costs time, not correctness. A field for which either
// side has no value counts as unchanged.
bool Record::ChangedAt(const FieldDef &field, size_t slot) const {
    if (originalHeld_ == OriginalHeld::SameAsCurrent)
        return false;
    auto now = current_.find(field.id, slot);
    // Validation asks this of every text field of a new record: the value as made is made
    // alone.
    if (originalHeld_ == OriginalHeld::AsMade) {
        if (now == current_.end())
            return false;
        const RecordTypeDef &type = Type();
        if (!IsElementOf(&field, type.fields))
            return false;
        const FieldValue &value = now->second;
        switch (field.type) {
        case FieldType::DbId:
        case FieldType::DisplayId:
        case FieldType::State:
        case FieldType::Mastership:
            // These four kinds were given a value when the record was made, so that value is made
            // again and compared; the others need no comparison, as anything they hold is a
            // change.
            return !value.SameAs(ValueAsMade(type, field));
        default:
            // Made empty.
            return !value.null || !value.text.empty() || value.number != 0 || !value.refs.empty() ||
                   !value.attachments.empty();
        }
    }
    const FieldValueMap &original = Original();
    auto before = original.find(field.id, slot);
    return now != current_.end() && before != original.end() && !now->second.SameAs(before->second);
}

std::vector<long> Record::ChangedFieldIds() const {
    std::vector<long> changed;
    const std::vector<FieldDef> &fields = Type().fields;
    for (size_t slot = 0; slot < fields.size(); ++slot) {
        if (ChangedAt(fields[slot], slot))
            changed.push_back(fields[slot].id);
    }
    return changed;
}

Requiredness Record::RequirednessOf(const FieldDef &field) const {
    if (field.system)
        return Requiredness::ReadOnly;
    // Requiredness is judged in the state the action leads to, not the one the record is in. With
    // the record in state 1 and an action whose target is 3, a field mandatory in state 3 must be
    // filled now. An action without a target (0) keeps the present state.
    long target = StateId();
    if (const ActionDef *action = Action()) {
        if (action->destStateId)
            target = action->destStateId;
    }
    return field.RequirednessIn(target);
}

// The one way a text becomes a field's value, for callers, hooks, defaults and imports. It checks
// permission first, then builds the new value aside, so a text that does not fit leaves the old
// value whole. The value is stored before the OnChange hooks run, and a problem they return comes
// back with the new value already in place. `handedOver`, if given, is the caller's own string,
// which may be emptied.
std::optional<Problem> Record::Assign(const FieldDef &field, const std::wstring &value, bool byHook,
                                      std::wstring *handedOver) {
    if (deleted_)
        return Problem{msg::kRecordDeleted, {{L"record", DisplayId()}}};
    if (!editable_)
        return Problem{msg::kNotInEditMode, {{L"record", DisplayId()}}};
    // The state and mastership are opened to an import; other system fields stay closed to it and
    // to hooks as well.
    bool importable =
        import_ && (field.type == FieldType::State || field.type == FieldType::Mastership);
    if (field.system && !importable)
        return Problem{msg::kFieldReadOnly, {{L"field", field.name}}};
    if (!field.system && !byHook && !import_ && RequirednessOf(field) == Requiredness::ReadOnly)
        return Problem{msg::kFieldReadOnly, {{L"field", field.name}}};

    // The new value is made from the parts of the current one that the field's kind keeps; the
    // text is copied only for kinds that do not replace it. Nothing below adds a value to the
    // record before the new one is stored, so `current` stays where it is.
    FieldValue &current = Current(field);
    FieldValue next;
    {
        next.null = current.null;
        next.number = current.number;
        // Lists are copied only when there is something to keep (single values have none).
        if (!current.refs.empty() && field.type != FieldType::ReferenceList)
            next.refs = current.refs;
        if (!current.attachments.empty())
            next.attachments = current.attachments;
        const bool replacesText = field.type == FieldType::ShortText ||
                                  field.type == FieldType::MultiLineText ||
                                  field.type == FieldType::DateTime;
        if (!replacesText)
            next.text = current.text;
    }
    switch (field.type) {
    case FieldType::ShortText:
    case FieldType::MultiLineText:
        // Only short texts have a length limit, and a limit of 0 means none. The length counts
        // wide characters, not the bytes the text takes when stored.
        if (field.type == FieldType::ShortText && field.maxLength > 0 &&
            static_cast<long>(value.size()) > field.maxLength)
            return Problem{msg::kTextTooLong,
                           {{L"field", field.name}, {L"length", std::to_wstring(field.maxLength)}}};
        // An empty text passes, since clearing a field is not a choice from the list. Values set
        // by hooks skip the test here and meet it in Check, if they changed the field.
        if (!byHook && field.listId && field.limitToList && !value.empty() &&
            !ListContains(field.listId, value))
            return Problem{msg::kNotInChoiceList, {{L"field", field.name}, {L"value", value}}};
        // Must stay ahead of the move below: `value` and `*handedOver` can be the same string, as
        // in the moving SetText, and would then read as empty.
        next.null = value.empty();
        if (handedOver)
            next.text = std::move(*handedOver);
        else
            next.text = value;
        break;
    case FieldType::Integer: {
        // Blank input clears the field; it is not taken as 0 and not reported as an error. The
        // number is set back to 0 so that two cleared values compare as the same.
        if (BlankTrimmed(value).empty()) {
            next.null = true;
            next.number = 0;
            break;
        }
        std::optional<int64_t> number = ParseWholeNumber(value);
        if (!number)
            return Problem{msg::kNotANumber, {{L"field", field.name}, {L"value", value}}};
        next.null = false;
        next.number = *number;
        break;
    }
    case FieldType::DateTime: {
        if (BlankTrimmed(value).empty()) {
            next.null = true;
            next.text.clear();
            break;
        }
        // The canonical form is stored instead of what was typed, so later comparisons and sorting
        // by text work on one form.
        std::optional<std::wstring> date = CanonicalDateTime(value);
        if (!date)
            return Problem{msg::kNotADate, {{L"field", field.name}, {L"value", value}}};
        next.null = false;
        next.text = std::move(*date);
        break;
    }
    case FieldType::Reference: {
        if (BlankTrimmed(value).empty()) {
            next.null = true;
            next.number = 0;
            break;
        }
        // A target type missing from the model is thrown as an error, while a text that names no
        // record is returned as a problem: the first is not something the person typing can
        // correct.
        const RecordTypeDef &target = RequireType(session_, field.referenceTypeId);
        long dbid = FindRecordDbId(session_, target, value);
        if (!dbid)
            return Problem{
                msg::kUnknownReference,
                {{L"field", field.name}, {L"value", value}, {L"record_type", target.name}}};
        next.null = false;
        next.number = dbid;
        break;
    }
    case FieldType::ReferenceList: {
        const RecordTypeDef &target = RequireType(session_, field.referenceTypeId);
        // The text replaces the whole list, one record to a line. Blank lines are skipped and a
        // record named twice is kept at its first place: "A", blank, "B", "A" gives A and B. One
        // line that names no record refuses the entire text, and the old list stays.
        for (const std::wstring &line : SplitLines(value)) {
            std::wstring piece = TrimBlanks(line);
            if (piece.empty())
                continue;
            long dbid = FindRecordDbId(session_, target, piece);
            if (!dbid)
                return Problem{
                    msg::kUnknownReference,
                    {{L"field", field.name}, {L"value", piece}, {L"record_type", target.name}}};
            if (std::find(next.refs.begin(), next.refs.end(), dbid) == next.refs.end())
                next.refs.push_back(dbid);
        }
        break;
    }
    case FieldType::State: {
        const StateDef *state = Type().FindState(TrimBlanks(value));
        if (!state)
            return Problem{msg::kUnknownState, {{L"record_type", Type().name}, {L"state", value}}};
        next.null = false;
        next.number = state->id;
        break;
    }
    case FieldType::Mastership: {
        const ReplicaEntry *replica = session_.ReplicaByName(TrimBlanks(value));
        if (!replica)
            return Problem{msg::kUnknownReplica, {{L"replica", value}}};
        next.null = false;
        next.number = replica->dbid;
        break;
    }
    default:
        // The remaining kinds cannot be set through text: attachments have AddAttachment and
        // DeleteAttachment, and the rest are kept by the store.
        return Problem{msg::kFieldReadOnly, {{L"field", field.name}}};
    }
    // Compared before the old value is overwritten. Setting a field to what it already holds runs
    // no hooks, which also ends chains of hooks that keep setting each other's fields to the same
    // values.
    bool changed = !next.SameAs(current);
    current = std::move(next);
    Touch();
    if (changed)
        return RunHooks(&field, static_cast<int>(FieldHookType::OnChange));
    return std::nullopt;
}

std::optional<Problem> Record::SetText(const FieldDef &field, const std::wstring &value) {
    if (field.type == FieldType::AttachmentList || field.type == FieldType::History)
        return Problem{msg::kFieldReadOnly, {{L"field", field.name}}};
    return Assign(field, value, false);
}

std::optional<Problem> Record::SetText(const FieldDef &field, std::wstring &&value) {
    if (field.type == FieldType::AttachmentList || field.type == FieldType::History)
        return Problem{msg::kFieldReadOnly, {{L"field", field.name}}};
    // The text is passed twice, once to be read and once to be moved from, which spares copying a
    // long text. The caller's string may be empty afterwards, but it is left whole if the value is
    // refused.
    return Assign(field, value, false, &value);
}

std::optional<Problem> Record::AddText(const FieldDef &field, const std::wstring &value) {
    if (field.type != FieldType::ReferenceList)
        return Problem{msg::kNotAList, {{L"field", field.name}}};
    // The present list is turned into display texts and assigned again with the new line at the
    // end, so each old entry is looked up again by its text. Adding a record already in the list
    // drops out as a repeat, and then no OnChange hook runs.
    std::wstring joined = JoinLines(ListTexts(field));
    if (!joined.empty())
        joined += L'\n';
    joined += value;
    return Assign(field, joined, false, &joined);
}

std::optional<Problem> Record::DeleteText(const FieldDef &field, const std::wstring &value) {
    if (field.type == FieldType::AttachmentList)
        return DeleteAttachment(field, value);
    if (field.type != FieldType::ReferenceList)
        return Problem{msg::kNotAList, {{L"field", field.name}}};
    if (!editable_)
        return Problem{msg::kNotInEditMode, {{L"record", DisplayId()}}};
    // The text is resolved to a dbid and the list searched for that, so any spelling
    // FindRecordDbId accepts removes the entry, not just the one shown.
    const RecordTypeDef &target = RequireType(session_, field.referenceTypeId);
    long dbid = FindRecordDbId(session_, target, TrimBlanks(value));
    FieldValue &current = Current(field);
    auto found = std::find(current.refs.begin(), current.refs.end(), dbid);
    // A dbid of 0 means the text named no record; it is reported in the same way as a record that
    // is not in the list.
    if (!dbid || found == current.refs.end())
        return Problem{msg::kValueNotInList, {{L"field", field.name}, {L"value", value}}};
    current.refs.erase(found);
    Touch();
    return RunHooks(&field, static_cast<int>(FieldHookType::OnChange));
}

// With a field, runs that field's hooks of the given type; with null, those of the action under
// way, and none when there is no action. Hooks run in the type's order and the first failure ends
// the round.
std::optional<Problem> Record::RunHooks(const FieldDef *field, int hookType) {
    // A hook may set a field, whose Assign comes back here. Up to eight programs can be nested;
    // the call made from the eighth returns as if it had no hooks, so the field it set keeps its
    // value and nothing is reported.
    if (hookDepth_ >= kMaxHookDepth)
        return std::nullopt;
    const RecordTypeDef &type = Type();
    for (const HookDef &hook : type.hooks) {
        bool applies =
            field ? hook.owner == HookOwner::Field && hook.fieldId == field->id
                  : hook.owner == HookOwner::Action && actionId_ && hook.actionId == actionId_;
        if (!applies || hook.hookType != hookType || hook.scripts.empty())
            continue;
        ++hookDepth_;
        HookContext context(*this);
        HookOutcome outcome = RunHookProgram(hook.name, hook.scripts.front().program, context);
        --hookDepth_;
        if (outcome.failure)
            return outcome.failure;
    }
    return std::nullopt;
}

// Gives each field its default and then its InitialValue hook, field by field in the type's order.
// A hook can therefore override its own field's default and sees the earlier fields filled, but
// not the later ones.
void Record::ApplyDefaults() {
    const RecordTypeDef &type = Type();
    const int initialValue = static_cast<int>(FieldHookType::InitialValue);
    const bool hooks = HasFieldHooks(type, initialValue);
    for (const FieldDef &field : type.fields) {
        if (field.system)
            continue;
        // Set as a hook would, so that fields read-only in the first state can still get a
        // default. A default that does not fit is not reported here; the field keeps what it had.
        if (!field.defaultValue.empty())
            Assign(field, field.defaultValue, true);
        if (hooks)
            RunHooks(&field, initialValue);
    }
}

bool Record::ListContains(long listId, const std::wstring &value) {
    return session_.ListCache().Contains(session_.DataDb(), listId, value);
}

// Lists what can be begun on the record as it stands: a pending duplicate mark already counts in
// IsDuplicate. The pointers lead into the session's model and should not be kept beyond it.
std::vector<const ActionDef *> Record::LegalActions() const {
    std::vector<const ActionDef *> legal;
    if (deleted_ || isNew_)
        return legal;
    long state = StateId();
    bool duplicate = IsDuplicate();
    for (const ActionDef &action : Type().actions) {
        switch (action.kind) {
        case ActionKind::Submit:
        case ActionKind::Import:
        case ActionKind::Base:
            // Leaves the switch and goes on with the next action of the loop: these kinds are not
            // started on an existing record.
            continue;
        case ActionKind::Duplicate:
            if (duplicate)
                continue;
            break;
        case ActionKind::Unduplicate:
            if (!duplicate)
                continue;
            break;
        default:
            break;
        }
        // An action without source states may start from any state.
        if (!action.sourceStateIds.empty() &&
            std::find(action.sourceStateIds.begin(), action.sourceStateIds.end(), state) ==
                action.sourceStateIds.end())
            continue;
        legal.push_back(&action);
    }
    return legal;
}

// The first legal action of kind Modify in the type's order, or null when the present state allows
// none.
const ActionDef *Record::DefaultAction() const {
    for (const ActionDef *action : LegalActions()) {
        if (action->kind == ActionKind::Modify)
            return action;
    }
    return nullptr;
}

void Record::BeginAction(const ActionDef &action) { StartAction(action, true); }

// Built separately from the throw because RunRecordScript hands the same refusal back as an
// outcome.
Problem Record::MasteredElsewhere() const {
    const ReplicaEntry *site = session_.ReplicaByDbId(MasteringReplicaId());
    return Problem{msg::kMasteredElsewhere,
                   {{L"record", DisplayId()}, {L"site", site ? site->displayName : L""}}};
}

void Record::FailMasteredElsewhere() const {
    Problem refusal = MasteredElsewhere();
    Fail(refusal.message, std::move(refusal.params));
}

// Brings an unedited record into an edit under one action. The order matters: the row is read
// again first, so that mastership, legality and the originals are all judged on present data and
// the version is fresh for WriteUpdate. `needsMastership` is false for record scripts, which may
// turn out to change nothing.
void Record::StartAction(const ActionDef &action, bool needsMastership) {
    if (deleted_)
        Fail(msg::kRecordDeleted, {{L"record", DisplayId()}});
    if (editable_)
        Fail(msg::kAlreadyEditing, {{L"record", DisplayId()}});
    ReadRow();
    // The earlier test was about what this object knew; the read may just have found that someone
    // else deleted the record.
    if (deleted_)
        Fail(msg::kRecordDeleted, {{L"record", Digits(dbid_)}});
    if (needsMastership && !SiteHasMastership())
        FailMasteredElsewhere();
    std::vector<const ActionDef *> legal = LegalActions();
    // Compared by id, since the given action need not be the same object as the one in the model.
    bool isLegal = std::any_of(legal.begin(), legal.end(), [&](const ActionDef *candidate) {
        return candidate->id == action.id;
    });
    if (!isLegal) {
        const StateDef *state = State();
        Fail(msg::kActionNotLegal, {{L"record", DisplayId()},
                                    {L"action", action.name},
                                    {L"state", state ? state->name : L""}});
    }
    actionId_ = action.id;
    // Before the Start hook runs: what that hook changes belongs to the edit, so it must show as a
    // change and go away with Revert.
    KeepOriginal();
    editable_ = true;
    import_ = false;
    Touch();
    if (std::optional<Problem> failure =
            RunHooks(nullptr, static_cast<int>(ActionHookType::Start))) {
        // Puts the record back to unedited before throwing, so the caller can start another action
        // on it.
        Revert();
        throw StoreError(failure->message, failure->params);
    }
}

// Like StartAction but with no action, so neither legality nor mastership is asked, no action
// hooks run, and Commit writes no history line.
void Record::BeginImport() {
    if (deleted_)
        Fail(msg::kRecordDeleted, {{L"record", DisplayId()}});
    if (editable_)
        Fail(msg::kAlreadyEditing, {{L"record", DisplayId()}});
    ReadRow();
    if (deleted_)
        Fail(msg::kRecordDeleted, {{L"record", Digits(dbid_)}});
    KeepOriginal();
    editable_ = true;
    import_ = true;
    actionId_ = 0;
    Touch();
}

// The text by which people name the record, and what the id column holds for FindRecordDbId to
// search. A stateless key is the texts of its fields joined by blanks: "Printer" and "Oslo" give
// "Printer Oslo". Without key fields the dbid serves.
std::wstring Record::KeyText() {
    const RecordTypeDef &type = Type();
    if (type.kind == RecordKind::StateBased)
        return session_.DisplayIdOf(dbid_);
    if (type.uniqueKey.empty())
        return Digits(dbid_);
    std::wstring key;
    for (long fieldId : type.uniqueKey) {
        const FieldDef *field = type.FindFieldById(fieldId);
        if (!field)
            continue;
        // Asks whether anything stands in the key so far, so an empty first part leaves no leading
        // blank.
        if (!key.empty())
            key += L' ';
        key += Text(*field);
    }
    return key;
}

// Runs the checks and, if they pass, remembers under which circumstances, so that Commit need not
// repeat them. An earlier result is dropped in any case.
std::vector<Problem> Record::Validate() {
    const uint64_t changesBefore = changes_;
    std::vector<Problem> problems = Check();
    validated_.reset();
    // Remembered only when nothing else can write meanwhile (the write lock is held) and the
    // checks themselves (hooks) changed nothing.
    if (problems.empty() && changes_ == changesBefore) {
        if (std::optional<Connection::Stamp> file = session_.DataDb().StateStamp())
            validated_ = Validated{*file, changes_, &Type()};
    }
    return problems;
}

// A passed check holds only while the record, its type's definition and the database are all as
// they were. If no stamp can be had now, the comparison fails and the checks run again.
bool Record::StillValid() const {
    return validated_ && validated_->recordChanges == changes_ && validated_->type == &Type() &&
           session_.DataDb().StateStamp() == validated_->file;
}

// Collects every problem it finds instead of stopping at the first, so that all can be shown at
// once. Hooks run here, so checking can itself change the record; Validate watches for that.
std::vector<Problem> Record::Check() {
    std::vector<Problem> problems;
    if (deleted_)
        return {{msg::kRecordDeleted, {{L"record", DisplayId()}}}};
    if (!editable_)
        return {{msg::kNotInEditMode, {{L"record", DisplayId()}}}};
    const RecordTypeDef &type = Type();
    const TextCheck &check = session_.GetTextCheck();
    for (size_t slot = 0; slot < type.fields.size(); ++slot) {
        const FieldDef &field = type.fields[slot];
        if (field.system)
            continue;
        const FieldValue &value = CurrentAt(field, slot);
        bool empty = IsEmptyValue(field, value);
        if (empty && RequirednessOf(field) == Requiredness::Mandatory)
            problems.push_back({msg::kMandatoryEmpty, {{L"field", field.name}}});
        // An empty value has no length, list or character set to check.
        if (empty)
            continue;
        if (field.type == FieldType::ShortText && field.maxLength > 0 &&
            static_cast<long>(value.text.size()) > field.maxLength)
            problems.push_back(
                {msg::kTextTooLong,
                 {{L"field", field.name}, {L"length", std::to_wstring(field.maxLength)}}});
        bool isText = field.type == FieldType::ShortText || field.type == FieldType::MultiLineText;
        if (!isText || !ChangedAt(field, slot))
            continue;
        // Unchanged values were checked against the list when they were stored.
        if (field.listId && field.limitToList && !ListContains(field.listId, value.text))
            problems.push_back(
                {msg::kNotInChoiceList, {{L"field", field.name}, {L"value", value.text}}});
        if (check && !check(value.text))
            problems.push_back({msg::kNotRepresentable,
                                {{L"field", field.name},
                                 {L"codepage", std::to_wstring(session_.DataCodePage())}}});
    }
    if (type.kind == RecordKind::Stateless && !type.uniqueKey.empty()) {
        bool complete = true;
        for (long fieldId : type.uniqueKey) {
            const FieldDef *field = type.FindFieldById(fieldId);
            // The loop goes on after an empty part so that each one is reported; a key with gaps
            // is not looked up for duplicates.
            if (field && IsEmptyValue(*field, Current(*field))) {
                problems.push_back(
                    {msg::kKeyEmpty, {{L"record_type", type.name}, {L"field", field->name}}});
                complete = false;
            }
        }
        if (complete) {
            std::wstring key = KeyText();
            auto other =
                session_.DataDb().Cached("SELECT 1 FROM " + QuoteIdentifier(type.TableName()) +
                                         " WHERE id = ?1 AND dbid <> ?2");
            // The record's own row is left out, otherwise each change to a stored record would
            // find its own key taken.
            other->Bind(1, key).Bind(2, dbid_);
            if (other->Step())
                problems.push_back(
                    {msg::kDuplicateKey, {{L"record_type", type.name}, {L"key", key}}});
        }
    }
    if (pendingOriginal_) {
        // CheckCycle throws, as MarkDuplicateOf wants it; here its error becomes one more entry of
        // the list, and the hooks below still run.
        try {
            CheckCycle(pendingOriginal_);
        } catch (const StoreError &error) {
            problems.push_back({error.Message(), error.Params()});
        }
    }
    if (std::optional<Problem> failure = RunHooks(nullptr, static_cast<int>(ActionHookType::Check)))
        problems.push_back(*failure);
    const int checkHook = static_cast<int>(FieldHookType::Check);
    if (!HasFieldHooks(type, checkHook))
        return problems;
    for (const FieldDef &field : type.fields) {
        if (std::optional<Problem> failure = RunHooks(&field, checkHook))
            problems.push_back(*failure);
    }
    return problems;
}

void Record::WriteInsert() {
    const RecordTypeDef &type = Type();
    const FieldDef *idField = type.FindField(kDisplayIdField);
    if (idField) {
        // The id is filled in just before writing, so that it matches the key fields as they
        // finally are, after the hooks before the write.
        FieldValue &id = Current(*idField);
        id.null = false;
        id.text = KeyText();
    }
    std::string &sql = session_.StatementText("insert", typeId_);
    if (sql.empty()) {
        std::vector<const FieldDef *> columns = ColumnFields(type);
        sql = "INSERT INTO " + QuoteIdentifier(type.TableName()) + " (dbid, row_version";
        std::string values = "?1, 1";
        // The dbid is parameter 1 and the version a fixed 1, so the column at index 0 gets ?2.
        // With columns a and b the text ends in "(dbid, row_version, a, b) VALUES (?1, 1, ?2,
        // ?3)". Commit sets rowVersion_ to the same 1.
        for (size_t i = 0; i < columns.size(); ++i) {
            sql += ", " + QuoteIdentifier(columns[i]->dbName);
            values += ", ?" + std::to_string(i + 2);
        }
        sql += ") VALUES (" + values + ")";
    }
    auto insert = session_.DataDb().Cached(sql.c_str());
    insert->Bind(1, dbid_);
    // The parameters follow the column fields in the type's order, as ColumnFields gives them.
    int parameter = 2;
    for (size_t slot = 0; slot < type.fields.size(); ++slot) {
        const FieldDef &field = type.fields[slot];
        if (field.HasColumn() && field.type != FieldType::DbId)
            BindValue(*insert, parameter++, field, CurrentAt(field, slot));
    }
    insert->Run();
}

void Record::WriteUpdate() {
    const RecordTypeDef &type = Type();
    // The id of a stateless record is its key text and has to follow changes of the key fields;
    // that of a state-based one comes from the dbid, which stays.
    if (type.kind == RecordKind::Stateless) {
        if (const FieldDef *idField = type.FindField(kDisplayIdField)) {
            FieldValue &id = Current(*idField);
            id.null = false;
            id.text = KeyText();
        }
    }
    std::vector<const FieldDef *> columns;
    for (const FieldDef *field : ColumnFields(type)) {
        // Only columns that differ from the originals are written. The statement's text therefore
        // depends on which fields changed, and it is made anew each time instead of being kept by
        // the session.
        const FieldValueMap &original = Original();
        auto before = original.find(field->id, Slot(*field));
        if (before == original.end() || !before->second.SameAs(Current(*field)))
            columns.push_back(field);
    }
    std::string sql =
        "UPDATE " + QuoteIdentifier(type.TableName()) + " SET row_version = row_version + 1";
    // ?1 and ?2 are the dbid and version of the condition, so changed columns start at ?3: index 0
    // gets ?3, index 1 gets ?4. With no changed column the version still goes up, so a change in
    // the side tables alone is also noticed by others.
    for (size_t i = 0; i < columns.size(); ++i)
        sql += ", " + QuoteIdentifier(columns[i]->dbName) + " = ?" + std::to_string(i + 3);
    sql += " WHERE dbid = ?1 AND row_version = ?2";
    Connection &db = session_.DataDb();
    {
        auto update = db.Cached(sql);
        update->Bind(1, dbid_).Bind(2, rowVersion_);
        for (size_t i = 0; i < columns.size(); ++i)
            BindValue(*update, static_cast<int>(i) + 3, *columns[i], Current(*columns[i]));
        update->Run();
    }
    // No row had both this dbid and this version. Either the record is gone or another writer
    // raised its version; a look for the row tells which message is right. The error leaves Commit
    // before its transaction is committed.
    if (db.Changes() == 0) {
        if (!RowExists(session_, type, dbid_))
            Fail(msg::kRecordDeleted, {{L"record", DisplayId()}});
        Fail(msg::kRecordChangedMeanwhile, {{L"record", DisplayId()}});
    }
}

// Writes the fields that have no column: long texts, reference lists and attachments, each in a
// table of its own. For a stored record, fields equal to their originals are skipped.
void Record::WriteSideTables(bool isNew) {
    Connection &db = session_.DataDb();
    const std::vector<FieldDef> &fields = Type().fields;
    for (size_t slot = 0; slot < fields.size(); ++slot) {
        const FieldDef &field = fields[slot];
        if (field.HasColumn() || field.type == FieldType::History)
            continue;
        const FieldValue &value = CurrentAt(field, slot);
        // A new record has no rows here yet, and its values as made hold nothing committed.
        const FieldValue *before = nullptr;
        if (!isNew) {
            const FieldValueMap &original = Original();
            auto found = original.find(field.id, slot);
            if (found != original.end()) {
                before = &found->second;
                if (before->SameAs(value))
                    continue;
            }
        }
        switch (field.type) {
        case FieldType::MultiLineText: {
            // The old rows are removed before the new ones go in, and a null value is represented
            // by having no row at all.
            if (!isNew) {
                auto remove = db.Cached("DELETE FROM multiline_text WHERE entity_dbid = ?1 AND "
                                        "entity_fielddef_id = ?2");
                remove->Bind(1, dbid_).Bind(2, field.id);
                remove->Run();
            }
            if (!value.null) {
                auto insert = db.Cached("INSERT INTO multiline_text (entity_fielddef_id, "
                                        "entity_dbid, text) VALUES (?1, ?2, ?3)");
                insert->Bind(1, field.id).Bind(2, dbid_).Bind(3, value.text);
                insert->Run();
            }
            break;
        }
        case FieldType::ReferenceList: {
            if (!isNew) {
                auto remove =
                    db.Cached("DELETE FROM ref_list WHERE entity_dbid = ?1 AND fielddef_id = ?2");
                remove->Bind(1, dbid_).Bind(2, field.id);
                remove->Run();
            }
            // Numbered from 1 in list order; ReadRow sorts by this number.
            int seq = 0;
            for (int64_t target : value.refs) {
                auto insert = db.Cached("INSERT INTO ref_list (entity_dbid, fielddef_id, seq, "
                                        "target_dbid) VALUES (?1, ?2, ?3, ?4)");
                insert->Bind(1, dbid_).Bind(2, field.id).Bind(3, ++seq).Bind(4, target);
                insert->Run();
            }
            break;
        }
        case FieldType::AttachmentList: {
            // Attachments are not replaced as a whole like the other lists: the content of stored
            // ones is not in memory and would be lost. Rows whose id is no longer in the list are
            // deleted, those still there are left alone, and entries with id 0 are inserted.
            if (before) {
                for (const AttachmentValue &old : before->attachments) {
                    bool kept = std::any_of(
                        value.attachments.begin(), value.attachments.end(),
                        [&](const AttachmentValue &now) { return now.dbid == old.dbid; });
                    if (kept || !old.dbid)
                        continue;
                    auto remove = db.Cached("DELETE FROM attachments WHERE dbid = ?1");
                    remove->Bind(1, old.dbid);
                    remove->Run();
                }
            }
            for (const AttachmentValue &attachment : value.attachments) {
                if (attachment.dbid)
                    continue;
                auto insert = db.Cached(
                    "INSERT INTO attachments (entity_dbid, fielddef_id, filename, filesize, "
                    "description, content) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
                insert->Bind(1, dbid_)
                    .Bind(2, field.id)
                    .Bind(3, attachment.fileName)
                    .Bind(4, attachment.size)
                    .Bind(5, attachment.description)
                    .BindBlob(6, attachment.content);
                insert->Run();
            }
            break;
        }
        default:
            break;
        }
    }
}

// A record has at most one original: the old link goes first, whether a new one follows or the
// mark is just taken away. With nothing pending, the stored link is not touched.
void Record::WriteLinks() {
    Connection &db = session_.DataDb();
    if (pendingOriginal_ || pendingUnmark_) {
        auto remove = db.Cached(
            "DELETE FROM parent_child_links WHERE child_dbid = ?1 AND link_type_enum = ?2");
        remove->Bind(1, dbid_).Bind(2, kLinkTypeDuplicate);
        remove->Run();
    }
    if (pendingOriginal_) {
        auto insert = db.Cached(
            "INSERT INTO parent_child_links (link_type_enum, parent_dbid, parent_entitydef_id, "
            "child_dbid, child_entitydef_id) VALUES (?1, ?2, ?3, ?4, ?5)");
        insert->Bind(1, kLinkTypeDuplicate)
            .Bind(2, pendingOriginal_)
            .Bind(3, pendingOriginalType_)
            .Bind(4, dbid_)
            .Bind(5, typeId_);
        insert->Run();
    }
}

// Adds the line for this commit and returns its id. It relies on being called inside Commit's
// transaction, so that the highest id it reads is still the highest when the line is inserted.
// `oldState` must have been read before Commit set the target state.
int64_t Record::WriteHistory(long oldState) {
    Connection &db = session_.DataDb();
    int64_t historyId = 1;
    // A new record has no lines, so its first id is 1 without asking. COALESCE covers a stored
    // record without history in the same way: 0 + 1 gives 1.
    if (!isNew_) {
        auto next = db.Cached(
            "SELECT COALESCE(MAX(history_id), 0) + 1 FROM history WHERE entity_dbid = ?1");
        next->Bind(1, dbid_);
        next->Step();
        historyId = next->Int(0);
    }
    const RecordTypeDef &type = Type();
    const StateDef *before = type.FindStateById(oldState);
    long newStateId = StateId();
    if (const ActionDef *action = Action()) {
        if (action->destStateId)
            newStateId = action->destStateId;
    }
    const StateDef *after = type.FindStateById(newStateId);
    const ActionDef *action = Action();
    auto insert = db.Cached(
        "INSERT INTO history (entity_dbid, history_id, entitydef_id, action_timestamp, "
        "user_name, action_name, old_state, new_state) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    insert->Bind(1, dbid_)
        .Bind(2, historyId)
        .Bind(3, typeId_)
        .Bind(4, NowTimestamp())
        .Bind(5, session_.Account().login)
        .Bind(6, action ? action->name : std::wstring())
        .Bind(7, before ? before->name : std::wstring())
        .Bind(8, after ? after->name : std::wstring());
    insert->Run();
    return historyId;
}

// Writes the edit in one transaction. Problems the user can correct are returned, with nothing
// written and the record still being edited; errors such as a version conflict are thrown. On
// success the list is empty and the edit is over.
std::vector<Problem> Record::Commit() {
    if (deleted_)
        Fail(msg::kRecordDeleted, {{L"record", DisplayId()}});
    if (!editable_)
        Fail(msg::kNotInEditMode, {{L"record", DisplayId()}});
    const RecordTypeDef &type = Type();
    long oldState = isNew_ ? 0 : StateId();
    // The commit itself sets the state and the display id; they are restored when it fails.
    const FieldDef *stateField = type.StateField();
    const FieldDef *idField = type.FindField(kDisplayIdField);
    FieldValue savedState = stateField ? Current(*stateField) : FieldValue();
    FieldValue savedId = idField ? Current(*idField) : FieldValue();
    try {
        Connection &db = session_.DataDb();
        Transaction transaction(db);
        // The checks read inside the write transaction, so that what they find (a free key, no
        // cycle) still holds when the record is written.
        if (!StillValid()) {
            // This return and the next come before the state and display id are changed, so the
            // saved values need not be put back for them.
            std::vector<Problem> problems = Validate();
            if (!problems.empty())
                return problems;
        }
        if (std::optional<Problem> failure =
                RunHooks(nullptr, static_cast<int>(ActionHookType::BeforeWrite)))
            return {*failure};
        const ActionDef *action = import_ ? nullptr : Action();
        // Set after the checks and the hook before the write, which thus still see the old state
        // in the state field. An import keeps the state it was given.
        if (action && action->destStateId && stateField) {
            FieldValue &state = Current(*stateField);
            state.null = false;
            state.number = action->destStateId;
        }
        if (isNew_)
            WriteInsert();
        else
            WriteUpdate();
        WriteSideTables(isNew_);
        WriteLinks();
        // The history id the record's next line takes: known unless an import changed a
        // committed record (its lines were not read).
        int64_t nextHistoryId = isNew_ ? 1 : 0;
        if (!import_)
            nextHistoryId = WriteHistory(oldState) + 1;
        session_.NoteWrittenRecord(dbid_, typeId_, nextHistoryId);
        FaultPoint("Commit");
        transaction.Commit();
    } catch (...) {
        // The edit stays open after an error, so the fields that the commit itself filled in go
        // back to what the caller last saw; all other changes are kept.
        if (stateField)
            current_[stateField->id] = savedState;
        if (idField)
            current_[idField->id] = savedId;
        Touch();
        throw;
    }
    Touch();
    // Written, and still holding its action and previous values: what a host's notification
    // hook needs.
    NotifyCommitObserver(*this);

    // New attachments now have ids; their content stays in the database only.
    bool hadNewAttachments = false;
    for (auto &[fieldId, value] : current_) {
        for (AttachmentValue &attachment : value.attachments) {
            if (!attachment.dbid)
                hadNewAttachments = true;
        }
    }
    if (pendingOriginal_) {
        originalDbId_ = pendingOriginal_;
        originalTypeId_ = pendingOriginalType_;
    } else if (pendingUnmark_) {
        originalDbId_ = 0;
        originalTypeId_ = 0;
    }
    // Remembered because the edit's fields are cleared before the hooks after the write run, and
    // RunHooks picks hooks by the action id.
    long committedAction = actionId_;
    pendingOriginal_ = 0;
    pendingOriginalType_ = 0;
    pendingUnmark_ = false;
    // Mirrors what the SQL did, 1 for an insert and one more for an update, so the record could be
    // updated again without reading it.
    rowVersion_ = isNew_ ? 1 : rowVersion_ + 1;
    isNew_ = false;
    editable_ = false;
    import_ = false;
    actionId_ = 0;
    if (hadNewAttachments)
        ReadRow();
    else
        originalHeld_ = OriginalHeld::SameAsCurrent;
    // The record is written; what a hook after the write reports cannot undo it.
    if (committedAction) {
        // The id is lent back for this one call. The record is no longer editable at this point,
        // so a field that such a hook tries to set is refused by Assign.
        actionId_ = committedAction;
        RunHooks(nullptr, static_cast<int>(ActionHookType::AfterWrite));
        actionId_ = 0;
    }
    return {};
}

// Ends an edit without writing. The originals come back by a swap, not a copy; what lands in
// original_ is not read again in the shared state. A new record returns to its values as made and
// is no longer editable.
void Record::Revert() {
    Touch();
    if (originalHeld_ != OriginalHeld::SameAsCurrent) {
        // The changes are dropped: the values they replaced become the current ones.
        Original();
        current_.swap(original_);
        originalHeld_ = OriginalHeld::SameAsCurrent;
    }
    pendingOriginal_ = 0;
    pendingOriginalType_ = 0;
    pendingUnmark_ = false;
    editable_ = false;
    import_ = false;
    actionId_ = 0;
}

void Record::Reload() {
    // A new record has no row to read, so dropping its changes is all that can be done.
    if (isNew_) {
        Revert();
        return;
    }
    ReadRow();
    editable_ = false;
    import_ = false;
    actionId_ = 0;
}

// Needs no edit under way and works at once, unlike other changes that wait for Commit. `action`
// may be null, and then no source state is checked. A new record is just marked, as nothing of it
// is stored.
void Record::Delete(const ActionDef *action) {
    if (deleted_)
        Fail(msg::kRecordDeleted, {{L"record", DisplayId()}});
    if (action && action->kind != ActionKind::Delete)
        Fail(msg::kWrongActionKind, {{L"action", action->name}});
    if (isNew_) {
        Touch();
        deleted_ = true;
        editable_ = false;
        return;
    }
    if (!SiteHasMastership())
        FailMasteredElsewhere();
    if (action && !action->sourceStateIds.empty() &&
        std::find(action->sourceStateIds.begin(), action->sourceStateIds.end(), StateId()) ==
            action->sourceStateIds.end()) {
        const StateDef *state = State();
        Fail(msg::kActionNotLegal, {{L"record", DisplayId()},
                                    {L"action", action->name},
                                    {L"state", state ? state->name : L""}});
    }
    Connection &db = session_.DataDb();
    Transaction transaction(db);
    auto row = db.Cached("DELETE FROM " + QuoteIdentifier(Type().TableName()) + " WHERE dbid = ?1");
    row->Bind(1, dbid_);
    row->Run();
    // The side tables are keyed by the dbid alone. Links go in both directions, so records that
    // were duplicates of this one no longer point at a missing original.
    for (const char *sql : {"DELETE FROM multiline_text WHERE entity_dbid = ?1",
                            "DELETE FROM ref_list WHERE entity_dbid = ?1",
                            "DELETE FROM attachments WHERE entity_dbid = ?1",
                            "DELETE FROM history WHERE entity_dbid = ?1",
                            "DELETE FROM parent_child_links WHERE parent_dbid = ?1",
                            "DELETE FROM parent_child_links WHERE child_dbid = ?1"}) {
        auto remove = db.Cached(sql);
        remove->Bind(1, dbid_);
        remove->Run();
    }
    FaultPoint("DeleteEntity");
    transaction.Commit();
    Touch();
    // Set after the commit, so that a failed deletion leaves the record usable.
    deleted_ = true;
    editable_ = false;
    actionId_ = 0;
}

// Reads the whole file into memory at once; it stays there until the commit writes it. The id is
// left at 0, which marks the attachment as new for WriteSideTables and Commit. Nothing reaches the
// database here.
std::optional<Problem> Record::AddAttachment(const FieldDef &field, const std::wstring &path,
                                             const std::wstring &description) {
    if (field.type != FieldType::AttachmentList)
        return Problem{msg::kNotAnAttachmentField, {{L"field", field.name}}};
    if (!editable_)
        return Problem{msg::kNotInEditMode, {{L"record", DisplayId()}}};
    std::ifstream file(text::ToUtf8(path), std::ios::binary);
    if (!file)
        return Problem{msg::kAttachmentUnreadable, {{L"path", path}}};
    AttachmentValue attachment;
    attachment.content.assign(std::istreambuf_iterator<char>(file),
                              std::istreambuf_iterator<char>());
    if (file.bad())
        return Problem{msg::kAttachmentUnreadable, {{L"path", path}}};
    attachment.fileName = BaseName(path);
    attachment.size = static_cast<int64_t>(attachment.content.size());
    attachment.description = description;
    Current(field).attachments.push_back(std::move(attachment));
    Touch();
    return std::nullopt;
}

// Takes an attachment out of the held list; its row goes at the commit, so Revert brings it back.
std::optional<Problem> Record::DeleteAttachment(const FieldDef &field, const std::wstring &text) {
    if (field.type != FieldType::AttachmentList)
        return Problem{msg::kNotAnAttachmentField, {{L"field", field.name}}};
    if (!editable_)
        return Problem{msg::kNotInEditMode, {{L"record", DisplayId()}}};
    std::vector<AttachmentValue> &attachments = Current(field).attachments;
    std::wstring firstLine = SplitLines(text).front();
    // The full text is tried first, as it is the only way to name an attachment that has no id
    // yet. After that the first line is enough: "12" or "12" followed by outdated details both
    // find the attachment with id 12.
    auto found = std::find_if(attachments.begin(), attachments.end(),
                              [&](const AttachmentValue &a) { return a.Text() == text; });
    if (found == attachments.end())
        found = std::find_if(attachments.begin(), attachments.end(), [&](const AttachmentValue &a) {
            return a.dbid && std::to_wstring(a.dbid) == TrimBlanks(firstLine);
        });
    if (found == attachments.end())
        return Problem{msg::kUnknownAttachment, {{L"field", field.name}, {L"attachment", text}}};
    attachments.erase(found);
    Touch();
    return std::nullopt;
}

std::vector<unsigned char> Record::AttachmentContent(long attachmentDbId) {
    auto row = session_.DataDb().Cached(
        "SELECT content FROM attachments WHERE dbid = ?1 AND entity_dbid = ?2");
    // Asking for both ids keeps one record from handing out another's file. An unknown id gives an
    // empty result, the same as an empty file.
    row->Bind(1, attachmentDbId).Bind(2, dbid_);
    if (!row->Step())
        return {};
    return row->Blob(0);
}

// Follows the stored links from the intended original upwards and fails on meeting this record. If
// C is a duplicate of B and B of A, marking A as a duplicate of C walks C, B, A and is refused.
// The set of visited records ends the walk if the stored links already form a loop without this
// record.
void Record::CheckCycle(long originalDbId) const {
    std::set<long> seen;
    long current = originalDbId;
    while (current && seen.insert(current).second) {
        if (current == dbid_)
            Fail(msg::kDuplicateCycle,
                 {{L"record", DisplayId()}, {L"original", session_.DisplayIdOf(originalDbId)}});
        auto parent = session_.DataDb().Cached("SELECT parent_dbid FROM parent_child_links "
                                               "WHERE child_dbid = ?1 AND link_type_enum = ?2");
        parent->Bind(1, current).Bind(2, kLinkTypeDuplicate);
        current = parent->Step() ? static_cast<long>(parent->Int(0)) : 0;
    }
}

// Notes the link for the next commit and starts the Duplicate action if no edit is under way. In a
// running edit the mark just joins it, under whatever action that has.
void Record::MarkDuplicateOf(const Record &original, const ActionDef *action) {
    if (original.dbid_ == dbid_)
        Fail(msg::kDuplicateOfItself, {{L"record", DisplayId()}});
    // A record not yet written has no row that a link could lead to.
    if (original.IsNew())
        Fail(msg::kUnknownRecord,
             {{L"record_type", original.Type().name}, {L"key", original.DisplayId()}});
    CheckCycle(original.dbid_);
    const RecordTypeDef &type = Type();
    if (action && action->kind != ActionKind::Duplicate)
        Fail(msg::kWrongActionKind, {{L"action", action->name}});
    if (!editable_) {
        // Outside an edit, a duplicate must be unmarked before it can get another original; within
        // one, the new mark replaces the old.
        if (IsDuplicate()) {
            const StateDef *state = State();
            Fail(msg::kActionNotLegal, {{L"record", DisplayId()},
                                        {L"action", action ? action->name : L""},
                                        {L"state", state ? state->name : L""}});
        }
        const ActionDef *start = action ? action : type.FindActionByKind(ActionKind::Duplicate);
        if (!start)
            Fail(msg::kUnknownAction, {{L"record_type", type.name}, {L"action", L"Duplicate"}});
        BeginAction(*start);
    }
    // Has to come after BeginAction, because that reads the row again and ReadRow clears the
    // pending marks. Check walks the links once more at the commit, when they may have changed.
    pendingOriginal_ = original.dbid_;
    pendingOriginalType_ = original.typeId_;
    pendingUnmark_ = false;
    Touch();
}

void Record::UnmarkDuplicate(const ActionDef *action) {
    // A mark made in this edit and not yet committed counts as well, so it can be taken back
    // before it is written.
    if (!IsDuplicate())
        Fail(msg::kNotADuplicate, {{L"record", DisplayId()}});
    if (action && action->kind != ActionKind::Unduplicate)
        Fail(msg::kWrongActionKind, {{L"action", action->name}});
    if (!editable_) {
        const RecordTypeDef &type = Type();
        const ActionDef *start = action ? action : type.FindActionByKind(ActionKind::Unduplicate);
        if (!start)
            Fail(msg::kUnknownAction, {{L"record_type", type.name}, {L"action", L"Unduplicate"}});
        BeginAction(*start);
    }
    pendingOriginal_ = 0;
    pendingOriginalType_ = 0;
    pendingUnmark_ = true;
    Touch();
}

bool Record::IsDuplicate() const { return OriginalDbId() != 0; }

// What is pending wins over what is stored, so the record already looks the way the commit will
// leave it. MarkDuplicateOf and UnmarkDuplicate each clear the other's mark, so at most one of
// them is pending.
long Record::OriginalDbId() const {
    if (pendingOriginal_)
        return pendingOriginal_;
    if (pendingUnmark_)
        return 0;
    return originalDbId_;
}

long Record::OriginalTypeId() const {
    if (pendingOriginal_)
        return pendingOriginalType_;
    if (pendingUnmark_)
        return 0;
    return originalTypeId_;
}

// Read from the database at each call and not kept, so it includes lines that were added meanwhile
// by other means, such as CommitStagedHistory.
std::vector<HistoryEntry> Record::History() {
    std::vector<HistoryEntry> entries;
    if (isNew_)
        return entries;
    auto rows = session_.DataDb().Cached(
        "SELECT history_id, entitydef_id, action_timestamp, expired_timestamp, user_name, "
        "action_name, old_state, new_state, comments FROM history WHERE entity_dbid = ?1 "
        "ORDER BY history_id");
    rows->Bind(1, dbid_);
    while (rows->Step()) {
        HistoryEntry entry;
        entry.historyId = static_cast<long>(rows->Int(0));
        entry.recordDbId = dbid_;
        entry.recordTypeId = static_cast<long>(rows->Int(1));
        entry.actionTimestamp = rows->Text(2);
        entry.expiredTimestamp = rows->Text(3);
        entry.user = rows->Text(4);
        entry.action = rows->Text(5);
        entry.oldState = rows->Text(6);
        entry.newState = rows->Text(7);
        entry.comments = rows->Text(8);
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Runs the action's scripts, either inside an edit that is already open, leaving its changes there
// for the caller to commit, or in an edit of its own that is committed or dropped before
// returning.
HookOutcome Record::RunRecordScript(const ActionDef &action) {
    if (action.kind != ActionKind::RecordScriptAlias)
        Fail(msg::kWrongActionKind, {{L"action", action.name}});
    bool startedHere = false;
    if (!editable_) {
        // Mastership is not asked for at the start, because a script that changes nothing may run
        // at any site; it is asked for below once there is something to write.
        StartAction(action, false);
        startedHere = true;
    }
    HookOutcome outcome;
    for (const HookDef &hook : Type().hooks) {
        if (hook.owner != HookOwner::Action || hook.actionId != action.id || hook.scripts.empty())
            continue;
        HookContext context(*this);
        HookOutcome step = RunHookProgram(hook.name, hook.scripts.front().program, context);
        // Messages of several scripts are joined by line breaks, and one from a script that failed
        // is still included.
        if (!step.message.empty())
            outcome.message += (outcome.message.empty() ? L"" : L"\n") + step.message;
        if (step.failure) {
            outcome.failure = step.failure;
            break;
        }
    }
    if (!startedHere)
        return outcome;
    // A script that failed or changed no field leaves no trace: no new version, no history line.
    if (outcome.failure || ChangedFieldIds().empty()) {
        Revert();
        return outcome;
    }
    if (!SiteHasMastership()) {
        outcome.failure = MasteredElsewhere();
        Revert();
        return outcome;
    }
    std::vector<Problem> problems = Commit();
    if (!problems.empty()) {
        // An outcome has room for one problem, so just the first is passed on, and the edit that
        // Commit left open is closed.
        outcome.failure = problems.front();
        Revert();
    }
    return outcome;
}

// The text by which a reference is shown. It does not fail for a record that cannot be found: a
// stateless one without a row or without an id text, or one in no member of a family, is shown as
// its number.
std::wstring ReferenceDisplay(Session &session, const RecordTypeDef &type, long dbid) {
    if (type.family) {
        // The stored number does not say which member type the record belongs to, so the members'
        // tables are tried in turn until one has the row.
        for (long memberId : type.familyMembers) {
            const RecordTypeDef *member = session.Model().FindTypeById(memberId);
            if (member && RowExists(session, *member, dbid))
                return ReferenceDisplay(session, *member, dbid);
        }
        return std::to_wstring(dbid);
    }
    if (type.kind == RecordKind::StateBased)
        return session.DisplayIdOf(dbid);
    auto row = session.DataDb().Cached("SELECT id FROM " + QuoteIdentifier(type.TableName()) +
                                       " WHERE dbid = ?1");
    row->Bind(1, dbid);
    if (!row->Step() || row->IsNull(0))
        return std::to_wstring(dbid);
    return row->Text(0);
}

// Finds the record a typed text names, or 0. For stateless types the exact id text is tried first,
// then the same text in any letter case; a plain number may finally be the dbid. Since the key
// goes first, "42" means the record with key 42 before the one with dbid 42.
long FindRecordDbId(Session &session, const RecordTypeDef &type, const std::wstring &keyText) {
    std::wstring key = TrimBlanks(keyText);
    if (key.empty())
        return 0;
    if (type.family) {
        for (long memberId : type.familyMembers) {
            const RecordTypeDef *member = session.Model().FindTypeById(memberId);
            if (!member)
                continue;
            // The first member type with a match wins, so the order of the members decides between
            // equal keys.
            if (long dbid = FindRecordDbId(session, *member, key))
                return dbid;
        }
        return 0;
    }
    if (type.kind == RecordKind::StateBased) {
        long dbid = session.DbIdFromDisplayId(key);
        // A well-formed display id is not enough: its record has to exist in this type's table. If
        // it does not, the text may still be a plain dbid below.
        if (dbid && RowExists(session, type, dbid))
            return dbid;
    } else {
        {
            std::string &sql = session.StatementText("dbid by key", type.id);
            if (sql.empty())
                sql = "SELECT dbid FROM " + QuoteIdentifier(type.TableName()) + " WHERE id = ?1";
            auto row = session.DataDb().Cached(sql.c_str());
            row->Bind(1, key);
            if (row->Step())
                return static_cast<long>(row->Int(0));
        }
        // Key texts such as login names are typed in any letter case.
        Statement rows =
            session.DataDb().Prepare("SELECT dbid, id FROM " + QuoteIdentifier(type.TableName()));
        std::wstring folded = text::FoldCase(key);
        while (rows.Step()) {
            if (!rows.IsNull(1) && text::FoldCase(rows.Text(1)) == folded)
                return static_cast<long>(rows.Int(0));
        }
    }
    bool digits =
        std::all_of(key.begin(), key.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
    // At most ten digits are taken as a dbid, and 0 is refused because it stands for no record in
    // the result.
    if (digits && key.size() <= 10) {
        std::optional<int64_t> number = ParseWholeNumber(key);
        if (number && *number > 0 && RowExists(session, type, static_cast<long>(*number)))
            return static_cast<long>(*number);
    }
    return 0;
}

const RecordTypeDef *FindTypeOfRecord(Session &session, long dbid) {
    for (const RecordTypeDef &type : session.Model().types) {
        // Families are passed over, as their records are found under the member type. Each other
        // type costs a query until the record turns up, so this is not for use in a loop over many
        // records.
        if (!type.family && RowExists(session, type, dbid))
            return &type;
    }
    return nullptr;
}

// The dbid and id text of every record of a type, sorted by the text. A family gives an empty
// list, not the records of its members.
std::vector<std::pair<long, std::wstring>> RecordKeys(Session &session, const RecordTypeDef &type) {
    std::vector<std::pair<long, std::wstring>> keys;
    if (type.family)
        return keys;
    Statement rows = session.DataDb().Prepare("SELECT dbid, id FROM " +
                                              QuoteIdentifier(type.TableName()) + " ORDER BY id");
    while (rows.Step())
        keys.emplace_back(static_cast<long>(rows.Int(0)), rows.Text(1));
    return keys;
}

namespace {

const ListDef &KnownList(Session &session, const std::wstring &listName) {
    const ListDef *list = session.Model().FindList(listName);
    if (!list)
        Fail(msg::kUnknownList, {{L"list", listName}});
    return *list;
}

// Gives 0 for a list without an owner; MayChange depends on that value not standing for an
// account.
long OwnerOf(Connection &db, const ListDef &list) {
    auto row = db.Cached("SELECT owner_dbid FROM list_owner WHERE listdef_id = ?1");
    row->Bind(1, list.id);
    return row->Step() ? static_cast<long>(row->Int(0)) : 0;
}

// The one rule of who changes a list (see Record.h).
bool MayChange(Session &session, Connection &db, const ListDef &list) {
    if (session.Kind() == SessionKind::System || session.Account().superUser)
        return true;
    const long owner = OwnerOf(db, list);
    // Without the test for 0, an account whose dbid is 0 would pass as the owner of each list that
    // has none.
    return owner != 0 && owner == session.Account().dbid;
}

} // namespace

std::vector<std::wstring> ListMembers(Session &session, const std::wstring &listName) {
    const ListDef *list = &KnownList(session, listName);
    FaultPoint("ListMembers");
    std::vector<std::wstring> members;
    auto rows = session.DataDb().Cached(
        "SELECT member FROM list_member WHERE listdef_id = ?1 ORDER BY seq");
    rows->Bind(1, list->id);
    while (rows->Step())
        members.push_back(rows->Text(0));
    return members;
}

// Good for deciding what to offer; the answer may be outdated by the time of a change, so
// SetListMembers asks again for itself.
bool MayChangeListMembers(Session &session, const std::wstring &listName) {
    const ListDef &list = KnownList(session, listName);
    return MayChange(session, session.DataDb(), list);
}

long ListOwner(Session &session, const std::wstring &listName) {
    return OwnerOf(session.DataDb(), KnownList(session, listName));
}

// Only a system session or a super user may do this: owning a list lets an account change its
// members but not pass the list on. An owner of 0 leaves the list without one.
void SetListOwner(Session &session, const std::wstring &listName, long ownerDbId) {
    const ListDef &list = KnownList(session, listName);
    if (session.Kind() != SessionKind::System && !session.Account().superUser)
        Fail(msg::kNotPermitted, {{L"login", session.Account().login}});
    Connection &db = session.DataDb();
    Transaction transaction(db);
    auto remove = db.Cached("DELETE FROM list_owner WHERE listdef_id = ?1");
    remove->Bind(1, list.id);
    remove->Run();
    if (ownerDbId != 0) {
        auto insert = db.Cached("INSERT INTO list_owner (listdef_id, owner_dbid) VALUES (?1, ?2)");
        insert->Bind(1, list.id).Bind(2, static_cast<int64_t>(ownerDbId));
        insert->Run();
    }
    transaction.Commit();
}

// Replaces the whole list, keeping the given order through seq; an empty vector empties it.
// Without permission it fails before anything is deleted.
void SetListMembers(Session &session, const std::wstring &listName,
                    const std::vector<std::wstring> &members) {
    const ListDef *list = &KnownList(session, listName);
    Connection &db = session.DataDb();
    Transaction transaction(db);
    // Asked inside the write transaction: the owner read is the one the change is made under.
    if (!MayChange(session, db, *list))
        Fail(msg::kNotPermitted, {{L"login", session.Account().login}});
    // Choice list checks of records go through this cache, so without dropping it they would go on
    // accepting and refusing by the old members.
    session.ListCache().Invalidate(db);
    auto remove = db.Cached("DELETE FROM list_member WHERE listdef_id = ?1");
    remove->Bind(1, list->id);
    remove->Run();
    int seq = 0;
    for (const std::wstring &member : members) {
        auto insert =
            db.Cached("INSERT INTO list_member (listdef_id, seq, member) VALUES (?1, ?2, ?3)");
        insert->Bind(1, list->id).Bind(2, ++seq).Bind(3, member);
        insert->Run();
    }
    FaultPoint("SetListMembers");
    transaction.Commit();
}

// Gives the direct duplicates of a record as pairs of dbid and type id. Duplicates of those
// duplicates are not followed.
std::vector<std::pair<long, long>> DuplicateLinksOf(Session &session, long parentDbId) {
    std::vector<std::pair<long, long>> links;
    auto rows = session.DataDb().Cached(
        "SELECT child_dbid, child_entitydef_id FROM parent_child_links "
        "WHERE parent_dbid = ?1 AND link_type_enum = ?2 ORDER BY child_dbid");
    rows->Bind(1, parentDbId).Bind(2, kLinkTypeDuplicate);
    while (rows->Step())
        links.emplace_back(static_cast<long>(rows->Int(0)), static_cast<long>(rows->Int(1)));
    return links;
}

namespace {

// Checks entries and stages those that pass; `take(entry, staged)` gives a staged entry the
// entry's texts (copied, or moved from entries the caller hands over).
template <class Entry, class Take>
std::vector<Problem> Stage(Session &session, Entry *entries, size_t count,
                           std::vector<int> *refused, Take take) {
    std::vector<Problem> problems;
    // A batch mostly holds the lines of one record: it is looked up once.
    const RecordTypeDef *foundType = nullptr;
    long foundDbId = 0;
    if (refused)
        refused->reserve(refused->size() + count);
    session.StagedHistory().reserve(session.StagedHistory().size() + count);
    for (size_t i = 0; i < count; ++i) {
        Entry &entry = entries[i];
        // Each entry counts as refused until it has passed everything, so the early exits below
        // need not set it. Three entries of which the second has a bad time append 0, 1, 0. The
        // flags are added after what the vector already holds.
        if (refused)
            refused->push_back(1);
        const RecordTypeDef *type = session.Model().FindTypeById(entry.recordTypeId);
        // A run of entries for one record looks it up just for the first of them; both the type
        // and the dbid must match.
        bool known = type && type == foundType && entry.recordDbId == foundDbId;
        const Session::WrittenRecord *written = session.StillWritten(entry.recordDbId);
        // A record this session has just written is believed without a query, provided the type is
        // the one it was written as. Entries naming a family are refused, since a record's own
        // type is a member.
        if (!known && type && !type->family &&
            ((written && written->typeId == type->id) ||
             RowExists(session, *type, entry.recordDbId))) {
            foundType = type;
            foundDbId = entry.recordDbId;
            known = true;
        }
        if (!known) {
            problems.push_back(
                {msg::kUnknownRecord,
                 {{L"record_type", type ? type->name : std::to_wstring(entry.recordTypeId)},
                  {L"key", std::to_wstring(entry.recordDbId)}}});
            continue;
        }
        std::optional<std::wstring> acted = CanonicalDateTime(entry.actionTimestamp);
        if (!acted) {
            problems.push_back({msg::kInvalidTimestamp, {{L"value", entry.actionTimestamp}}});
            continue;
        }
        std::optional<std::wstring> expired;
        // A blank expiry is allowed and stays empty; one that is filled in has to read as a date,
        // or the entry is refused.
        if (!BlankTrimmed(entry.expiredTimestamp).empty()) {
            expired = CanonicalDateTime(entry.expiredTimestamp);
            if (!expired) {
                problems.push_back({msg::kInvalidTimestamp, {{L"value", entry.expiredTimestamp}}});
                continue;
            }
        }
        // Added only once nothing can refuse the entry any more, so the staged list holds no
        // half-filled lines and CommitStagedHistory need not check again.
        HistoryEntry &staged = session.StagedHistory().emplace_back();
        staged.historyId = entry.historyId;
        staged.recordDbId = entry.recordDbId;
        staged.recordTypeId = entry.recordTypeId;
        staged.actionTimestamp = std::move(*acted);
        if (expired)
            staged.expiredTimestamp = std::move(*expired);
        take(entry, staged);
        if (refused)
            refused->back() = 0;
    }
    return problems;
}

} // namespace

// Leaves the caller's entries as they are and copies their texts. Good entries are staged even if
// others in the batch are refused.
std::vector<Problem> StageHistory(Session &session, const HistoryEntry *entries, size_t count,
                                  std::vector<int> *refused) {
    return Stage(session, entries, count, refused,
                 [](const HistoryEntry &entry, HistoryEntry &staged) {
                     staged.user = entry.user;
                     staged.action = entry.action;
                     staged.oldState = entry.oldState;
                     staged.newState = entry.newState;
                     staged.comments = entry.comments;
                 });
}

// Moves the texts instead of copying them. Refused entries are not moved from, so the caller can
// still show or correct them.
std::vector<Problem> StageHistory(Session &session, std::vector<HistoryEntry> &&entries,
                                  std::vector<int> *refused) {
    return Stage(session, entries.data(), entries.size(), refused,
                 [](HistoryEntry &entry, HistoryEntry &staged) {
                     staged.user = std::move(entry.user);
                     staged.action = std::move(entry.action);
                     staged.oldState = std::move(entry.oldState);
                     staged.newState = std::move(entry.newState);
                     staged.comments = std::move(entry.comments);
                 });
}

// Writes all staged lines in one transaction, so either every line is stored or none. If it
// throws, the lines stay staged and can be tried again or dropped with RevertStagedHistory.
void CommitStagedHistory(Session &session) {
    std::vector<HistoryEntry> &staged = session.StagedHistory();
    if (staged.empty())
        return;
    Connection &db = session.DataDb();
    {
        Transaction transaction(db);
        // A batch mostly holds the lines of one record: its next history id is looked up once,
        // and not at all for the record just written.
        std::unordered_map<long, int64_t> nextIds;
        const Session::WrittenRecord *written =
            staged.empty() ? nullptr : session.StillWritten(staged.front().recordDbId);
        // A next id of 0 means it is not known, as after an import changed a stored record; the
        // loop below then asks the database.
        if (written && written->nextHistoryId > 0)
            nextIds.emplace(written->dbid, written->nextHistoryId);
        const long writtenDbId = written ? written->dbid : 0;
        const long writtenTypeId = written ? written->typeId : 0;
        auto insert = db.Cached(
            "INSERT INTO history (entity_dbid, history_id, entitydef_id, action_timestamp, "
            "expired_timestamp, user_name, action_name, old_state, new_state, comments) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
        for (const HistoryEntry &entry : staged) {
            auto known = nextIds.find(entry.recordDbId);
            if (known == nextIds.end()) {
                auto next = db.Cached(
                    "SELECT COALESCE(MAX(history_id), 0) + 1 FROM history WHERE entity_dbid = ?1");
                next->Bind(1, entry.recordDbId);
                next->Step();
                known = nextIds.emplace(entry.recordDbId, next->Int(0)).first;
            }
            // Lines get consecutive ids in the order they were staged, counted for each record: if
            // the highest stored id is 3, two lines become 4 and 5 with a single lookup.
            int64_t historyId = known->second++;
            // Every parameter is bound anew for each line.
            insert->Bind(1, entry.recordDbId)
                .Bind(2, historyId)
                .Bind(3, entry.recordTypeId)
                .Bind(4, entry.actionTimestamp)
                .Bind(5, entry.expiredTimestamp)
                .Bind(6, entry.user)
                .Bind(7, entry.action)
                .Bind(8, entry.oldState)
                .Bind(9, entry.newState)
                .Bind(10, entry.comments);
            insert->Run();
            // SQLite refuses to bind a statement that has been stepped and not reset, so the one
            // insert has to be reset before the next line.
            insert->Reset();
        }
        auto next = nextIds.find(writtenDbId);
        // Tells the session the id after the last one used, so that the next batch for the same
        // record can start without a lookup.
        if (writtenDbId && next != nextIds.end())
            session.NoteWrittenRecord(writtenDbId, writtenTypeId, next->second);
        FaultPoint("ImportHistory");
        transaction.Commit();
    }
    // After the commit only, so that a failure loses no lines.
    staged.clear();
}

void RevertStagedHistory(Session &session) { session.StagedHistory().clear(); }

// A history line expires when the next one begins. Lines are ordered by time, with the id deciding
// between equal times; for lines at 10:00, 11:00 and 12:00 the first gets 11:00, the second 12:00,
// and the third is left as it is.
void UpdateExpiredTimestamps(Session &session, long recordDbId) {
    Connection &db = session.DataDb();
    std::vector<std::pair<int64_t, std::wstring>> entries;
    {
        auto rows = db.Cached("SELECT history_id, action_timestamp FROM history "
                              "WHERE entity_dbid = ?1 ORDER BY action_timestamp, history_id");
        rows->Bind(1, recordDbId);
        while (rows->Step())
            entries.emplace_back(rows->Int(0), rows->Text(1));
    }
    Transaction transaction(db);
    // Written as i + 1 < size because size - 1 would wrap round to a huge number for a record
    // without history.
    for (size_t i = 0; i + 1 < entries.size(); ++i) {
        auto update = db.Cached("UPDATE history SET expired_timestamp = ?3 "
                                "WHERE entity_dbid = ?1 AND history_id = ?2");
        update->Bind(1, recordDbId).Bind(2, entries[i].first).Bind(3, entries[i + 1].second);
        update->Run();
    }
    transaction.Commit();
}

} // namespace lumarc::store
