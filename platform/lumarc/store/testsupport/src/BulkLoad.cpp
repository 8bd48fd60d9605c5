// Loading many records of one type by SQL in one transaction (see BulkLoad.h).
#include "lumarc/store/testing/BulkLoad.h"

#include "lumarc/store/Repository.h"
#include "lumarc/store/Schema.h"
#include "lumarc/store/Sqlite.h"
#include "lumarc/store/UserDatabase.h"
#include "lumarc/store/ValueText.h"
#include "lumarc/store/testing/StoreFiles.h"

#include "lumarc/text.h"

#include <algorithm>
#include <cwchar>
#include <optional>
#include <stdexcept>
#include <unordered_map>

namespace lumarc::store::testing {
namespace {

// Writes generated records of one type straight into the database's tables, all within one
// transaction. BulkLoad resolves the database, the record type and the local site, reserves a run
// of object numbers, then has the caller's callback fill one reused record per index and passes it
// to Loader. Loader turns a record into a row of the type's table, a row for each multi-line text
// given and one for each history line, through three statements prepared once. Input that cannot
// be stored ends in Refuse, whose std::invalid_argument leaves BulkLoad before Commit is reached.
[[noreturn]] void Refuse(const std::wstring &what) {
    throw std::invalid_argument(text::ToUtf8(what));
}

// Gives the date in its canonical text, which is what gets stored and compared; `what` only names
// the source in the message.
std::wstring DateOf(const std::wstring &given, const std::wstring &what) {
    std::optional<std::wstring> date = CanonicalDateTime(given);
    if (!date)
        Refuse(what + L": \"" + given + L"\" is no date");
    return *date;
}

// The statements of one load and the layout of the type's table they follow.
class Loader {
public:
    // Builds the INSERT so that columns_[k] is bound to parameter k + 2: two loadable columns give
    // the values "?1, 1, ?2, ?3", with ?1 the dbid and 1 the fixed row version. Load must walk
    // columns_ in the same order.
    Loader(Connection &db, const RecordTypeDef &type, const ReplicaEntry &site)
        : type_(type), site_(site) {
        std::string columns = "dbid, row_version";
        std::string values = "?1, 1";
        int parameter = 1;
        for (const FieldDef &field : type.fields) {
            // The DbId field is already covered by the leading dbid column; naming it again would
            // list that column twice.
            if (!field.HasColumn() || field.type == FieldType::DbId)
                continue;
            columns += ", " + QuoteIdentifier(field.dbName);
            values += ", ?" + std::to_string(++parameter);
            columns_.push_back(&field);
        }
        for (const FieldDef &field : type.fields)
            byName_.emplace(text::FoldCase(field.name), &field);
        given_.resize(type.fields.size());
        insert_.emplace(db.Prepare("INSERT INTO " + QuoteIdentifier(type.TableName()) + " (" +
                                   columns + ") VALUES (" + values + ")"));
        text_.emplace(db.Prepare("INSERT INTO multiline_text (entity_fielddef_id, entity_dbid, "
                                 "text) VALUES (?1, ?2, ?3)"));
        history_.emplace(db.Prepare(
            "INSERT INTO history (entity_dbid, history_id, entitydef_id, action_timestamp, "
            "expired_timestamp, user_name, action_name, old_state, new_state) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
    }

    // Rewrites the caller's history in place (canonical timestamps, sorted). The pointers kept in
    // given_ lead into record.values, so that must stay unchanged until Load returns.
    void Load(long dbid, long objectNumber, BulkRecord &record) {
        // The values by field, checked before anything of the record is written.
        std::fill(given_.begin(), given_.end(), nullptr);
        std::vector<const std::wstring *> &given = given_;
        for (const auto &[name, value] : record.values) {
            const FieldDef &field = Field(name);
            if (field.type == FieldType::ReferenceList || field.type == FieldType::AttachmentList ||
                field.type == FieldType::History || field.system)
                Refuse(L"the field " + name + L" is not loaded in bulk");
            // Field returns a reference into type_.fields, so the pointer difference is the
            // field's index there. If two spellings lead to the same field, the later value wins.
            given[static_cast<size_t>(&field - type_.fields.data())] = &value;
        }
        for (BulkHistory &line : record.history)
            line.timestamp = DateOf(line.timestamp, L"history of " + type_.name);
        // Timestamps compare as text, hence the canonical form first. The stable sort leaves lines
        // of the same moment in the order given, and StateId, called further down, relies on the
        // last line being the latest.
        std::stable_sort(
            record.history.begin(), record.history.end(),
            [](const BulkHistory &a, const BulkHistory &b) { return a.timestamp < b.timestamp; });

        Statement &insert = *insert_;
        insert.Reset();
        // SQLite keeps bindings across a reset. A field without a value is left unbound below and
        // so stored as NULL; without this call it would take the previous record's value.
        insert.ClearBindings();
        insert.Bind(1, int64_t{dbid});
        int parameter = 1;
        for (const FieldDef *field : columns_) {
            // Advances for every column, with or without a value, to stay in step with the
            // placeholders.
            ++parameter;
            const std::wstring *value = given[static_cast<size_t>(field - type_.fields.data())];
            // Display id, state and mastership are worked out here, so a value listed under such a
            // field is not what its column receives. A state is chosen through record.state or the
            // history instead.
            switch (field->type) {
            case FieldType::DisplayId:
                insert.Bind(parameter, DisplayId(objectNumber, given));
                break;
            case FieldType::State:
                insert.Bind(parameter, int64_t{StateId(record)});
                break;
            case FieldType::Mastership:
                insert.Bind(parameter, int64_t{site_.dbid});
                break;
            case FieldType::Integer:
            case FieldType::Reference:
                if (value) {
                    std::optional<int64_t> number = ParseWholeNumber(*value);
                    if (!number)
                        Refuse(field->name + L": \"" + *value + L"\" is no whole number");
                    insert.Bind(parameter, *number);
                }
                break;
            case FieldType::DateTime:
                if (value)
                    insert.Bind(parameter, DateOf(*value, field->name));
                break;
            default:
                if (value)
                    insert.Bind(parameter, *value);
                break;
            }
        }
        insert.Run();

        // A text that was given but is empty still gets its row; one not given gets none.
        for (size_t i = 0; i < type_.fields.size(); ++i) {
            if (!given[i] || type_.fields[i].type != FieldType::MultiLineText)
                continue;
            Statement &text = *text_;
            text.Reset();
            text.Bind(1, int64_t{type_.fields[i].id}).Bind(2, int64_t{dbid}).Bind(3, *given[i]);
            text.Run();
        }

        // History ids count from 1 in sorted order, and a line expires when the next one begins.
        // Lines at t1, t2 and t3 get ids 1, 2 and 3 and expire at t2, t3 and an empty text.
        for (size_t i = 0; i < record.history.size(); ++i) {
            const BulkHistory &line = record.history[i];
            Statement &history = *history_;
            history.Reset();
            history.Bind(1, int64_t{dbid})
                .Bind(2, static_cast<int64_t>(i + 1))
                .Bind(3, int64_t{type_.id})
                .Bind(4, line.timestamp)
                .Bind(5, i + 1 < record.history.size() ? record.history[i + 1].timestamp
                                                       : std::wstring())
                .Bind(6, line.user)
                .Bind(7, line.action)
                .Bind(8, line.oldState)
                .Bind(9, line.newState);
            history.Run();
        }
    }

private:
    // Callers name the same fields record after record: a name is folded once.
    const FieldDef &Field(const std::wstring &name) {
        // Looks up the exact spelling first; only a spelling not met before is folded and then
        // remembered. Unknown names are refused, not remembered.
        auto known = asGiven_.find(name);
        if (known != asGiven_.end())
            return *known->second;
        auto found = byName_.find(text::FoldCase(name));
        if (found == byName_.end())
            Refuse(type_.name + L" has no field " + name);
        asGiven_.emplace(name, found->second);
        return *found->second;
    }

    // State-based records are named by their site and object number, stateless ones by their
    // key values joined by blanks.
    std::wstring DisplayId(long objectNumber, const std::vector<const std::wstring *> &given) {
        // The number is padded to at least eight digits and never cut: site "ABC" with object 42
        // gives "ABC00000042". 24 characters hold any 64-bit long.
        if (type_.kind == RecordKind::StateBased) {
            wchar_t digits[24];
            std::swprintf(digits, 24, L"%08ld", objectNumber);
            return site_.name + digits;
        }
        std::wstring id;
        for (long key : type_.uniqueKey) {
            const FieldDef *field = type_.FindFieldById(key);
            const std::wstring *value =
                field ? given[static_cast<size_t>(field - type_.fields.data())] : nullptr;
            // The blank goes in only once there is text before it. Keys "Ann", none, "7" give
            // "Ann", two blanks and "7", while a missing first key leaves no leading blank.
            id += (id.empty() ? L"" : L" ") + (value ? *value : std::wstring());
        }
        return id;
    }

    // The record's own state comes first, then the new state of its latest history line, then the
    // type's initial state. It needs the history already sorted.
    long StateId(const BulkRecord &record) const {
        std::wstring name = record.state;
        if (name.empty() && !record.history.empty())
            name = record.history.back().newState;
        if (name.empty())
            return type_.InitialStateId();
        const StateDef *state = type_.FindState(name);
        if (!state)
            Refuse(type_.name + L" has no state " + name);
        return state->id;
    }

    // Held by reference, and the field pointers below lead into type_.fields, so the schema model
    // and the site entry must outlive the loader.
    const RecordTypeDef &type_;
    const ReplicaEntry &site_;
    std::vector<const FieldDef *> columns_;
    std::unordered_map<std::wstring, const FieldDef *> byName_;
    std::unordered_map<std::wstring, const FieldDef *> asGiven_;
    std::vector<const std::wstring *> given_;
    // Optional because the statement can be prepared only after the constructor body has put its
    // SQL together.
    std::optional<Statement> insert_;
    std::optional<Statement> text_;
    std::optional<Statement> history_;
};

} // namespace

std::vector<long> BulkLoad(const std::wstring &recordType, long count,
                           const std::function<void(long index, BulkRecord &record)> &fill,
                           const BulkLoadOptions &options) {
    std::vector<long> dbids;
    // Nothing is opened or reserved for a count of zero or less.
    if (count <= 0)
        return dbids;
    std::filesystem::path file = DatabaseFile(options.database, options.connectionSet);
    if (file.empty())
        Refuse(L"no database " + options.database);
    UserDatabase data(file);
    SchemaModel model = data.LoadModel();
    const RecordTypeDef *type = model.FindType(recordType);
    if (!type || type->family)
        Refuse(L"no record type " + recordType);
    std::vector<ReplicaEntry> replicas = data.Replicas();
    auto local = std::find_if(replicas.begin(), replicas.end(),
                              [](const ReplicaEntry &replica) { return replica.local; });
    if (local == replicas.end())
        Refuse(options.database + L" has no local site");

    Connection &db = data.Db();
    Transaction transaction(db);
    // Reserved inside the transaction that inserts the records; the loop uses first up to first +
    // count - 1.
    auto [site, first] = ReserveLocalObjectNumbers(db.Handle(), count);
    Loader loader(db, *type, *local);
    dbids.reserve(static_cast<size_t>(count));
    BulkRecord record;
    for (long i = 0; i < count; ++i) {
        // The record is reused, so these are emptied before the callback sees it; otherwise a
        // field it leaves alone would repeat the previous record's data.
        record.values.clear();
        record.state.clear();
        record.history.clear();
        fill(i, record);
        long object = first + i;
        long dbid = MakeDbId(site, object);
        loader.Load(dbid, object, record);
        // Position i of the result is the dbid of the record filled for index i.
        dbids.push_back(dbid);
    }
    transaction.Commit();
    return dbids;
}

} // namespace lumarc::store::testing
