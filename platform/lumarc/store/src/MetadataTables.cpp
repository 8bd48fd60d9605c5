// Storing and loading a schema revision in the metadata tables.
#include "lumarc/store/MetadataTables.h"

#include "lumarc/store/Sqlite.h"
#include "lumarc/store/StoreError.h"

#include <algorithm>

namespace lumarc::store {
namespace {

// Each key begins with the schema id and revision, so several revisions can lie side by side in
// one table. An id is unique per table within a revision, across all record types, which lets the
// loaders find a field, action or hook by its id alone. `seq` keeps the order of the model's
// lists. No foreign keys are declared, so the loaders have to cope with rows whose owner is
// absent. A table that already exists is left as it is: a column added here does not reach it.
constexpr char kMetadataSchema[] = R"sql(
CREATE TABLE IF NOT EXISTS entitydef (
    schema_id INTEGER NOT NULL, schema_rev INTEGER NOT NULL, id INTEGER NOT NULL,
    name TEXT NOT NULL, type INTEGER NOT NULL, is_family INTEGER NOT NULL DEFAULT 0,
    is_system INTEGER NOT NULL DEFAULT 0, system_kind INTEGER NOT NULL DEFAULT 0,
    is_aux INTEGER NOT NULL DEFAULT 0, is_submittable INTEGER NOT NULL DEFAULT 1,
    default_formdef_id INTEGER NOT NULL DEFAULT 0, seq INTEGER NOT NULL,
    PRIMARY KEY (schema_id, schema_rev, id));
CREATE TABLE IF NOT EXISTS fielddef (
    schema_id INTEGER NOT NULL, schema_rev INTEGER NOT NULL, id INTEGER NOT NULL,
    entitydef_id INTEGER NOT NULL, name TEXT NOT NULL, db_name TEXT NOT NULL,
    type INTEGER NOT NULL, ref_entitydef_id INTEGER NOT NULL DEFAULT 0,
    max_length INTEGER NOT NULL DEFAULT 0, requiredness INTEGER NOT NULL DEFAULT 2,
    is_visible INTEGER NOT NULL DEFAULT 1, is_system INTEGER NOT NULL DEFAULT 0,
    listdef_id INTEGER NOT NULL DEFAULT 0, limit_to_list INTEGER NOT NULL DEFAULT 0,
    default_value TEXT NOT NULL DEFAULT '', seq INTEGER NOT NULL,
    PRIMARY KEY (schema_id, schema_rev, id));
CREATE TABLE IF NOT EXISTS field_state_behavior (
    schema_id INTEGER NOT NULL, schema_rev INTEGER NOT NULL, fielddef_id INTEGER NOT NULL,
    statedef_id INTEGER NOT NULL, requiredness INTEGER NOT NULL,
    PRIMARY KEY (schema_id, schema_rev, fielddef_id, statedef_id));
CREATE TABLE IF NOT EXISTS statedef (
    schema_id INTEGER NOT NULL, schema_rev INTEGER NOT NULL, id INTEGER NOT NULL,
    entitydef_id INTEGER NOT NULL, name TEXT NOT NULL, seq INTEGER NOT NULL,
    PRIMARY KEY (schema_id, schema_rev, id));
CREATE TABLE IF NOT EXISTS actiondef (
    schema_id INTEGER NOT NULL, schema_rev INTEGER NOT NULL, id INTEGER NOT NULL,
    entitydef_id INTEGER NOT NULL, name TEXT NOT NULL, label TEXT NOT NULL DEFAULT '',
    description TEXT NOT NULL DEFAULT '', type INTEGER NOT NULL,
    dest_statedef_id INTEGER NOT NULL DEFAULT 0, seq INTEGER NOT NULL,
    PRIMARY KEY (schema_id, schema_rev, id));
CREATE TABLE IF NOT EXISTS action_source_state (
    schema_id INTEGER NOT NULL, schema_rev INTEGER NOT NULL, actiondef_id INTEGER NOT NULL,
    statedef_id INTEGER NOT NULL,
    PRIMARY KEY (schema_id, schema_rev, actiondef_id, statedef_id));
CREATE TABLE IF NOT EXISTS formdef (
    schema_id INTEGER NOT NULL, schema_rev INTEGER NOT NULL, id INTEGER NOT NULL,
    entitydef_id INTEGER NOT NULL, name TEXT NOT NULL, layout BLOB, seq INTEGER NOT NULL,
    PRIMARY KEY (schema_id, schema_rev, id));
CREATE TABLE IF NOT EXISTS hookdef (
    schema_id INTEGER NOT NULL, schema_rev INTEGER NOT NULL, id INTEGER NOT NULL,
    entitydef_id INTEGER NOT NULL, name TEXT NOT NULL, kind INTEGER NOT NULL DEFAULT 1,
    owner_type INTEGER NOT NULL, actiondef_id INTEGER NOT NULL DEFAULT 0,
    fielddef_id INTEGER NOT NULL DEFAULT 0, hook_type INTEGER NOT NULL DEFAULT 0,
    seq INTEGER NOT NULL,
    PRIMARY KEY (schema_id, schema_rev, id));
CREATE TABLE IF NOT EXISTS scriptdef (
    schema_id INTEGER NOT NULL, schema_rev INTEGER NOT NULL, id INTEGER NOT NULL,
    hookdef_id INTEGER NOT NULL, language INTEGER NOT NULL,
    prologue TEXT NOT NULL DEFAULT '', body TEXT NOT NULL DEFAULT '',
    epilogue TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (schema_id, schema_rev, id));
CREATE TABLE IF NOT EXISTS listdef (
    schema_id INTEGER NOT NULL, schema_rev INTEGER NOT NULL, id INTEGER NOT NULL,
    name TEXT NOT NULL, seq INTEGER NOT NULL,
    PRIMARY KEY (schema_id, schema_rev, id));
CREATE TABLE IF NOT EXISTS unique_key (
    schema_id INTEGER NOT NULL, schema_rev INTEGER NOT NULL, entitydef_id INTEGER NOT NULL,
    seq INTEGER NOT NULL, fielddef_id INTEGER NOT NULL,
    PRIMARY KEY (schema_id, schema_rev, entitydef_id, seq));
CREATE TABLE IF NOT EXISTS family_member (
    schema_id INTEGER NOT NULL, schema_rev INTEGER NOT NULL, family_id INTEGER NOT NULL,
    seq INTEGER NOT NULL, member_id INTEGER NOT NULL,
    PRIMARY KEY (schema_id, schema_rev, family_id, seq));
)sql";

// DeleteSchemaRevision clears exactly these tables, so each table in kMetadataSchema must be named
// here. A forgotten one would keep its old rows, and the next save of that revision would collide
// with them on the primary key or, in a table written with OR IGNORE, silently mix old rows with
// new.
const char *const kRevisionTables[] = {
    "entitydef", "fielddef",   "field_state_behavior",
    "statedef",  "actiondef",  "action_source_state",
    "formdef",   "hookdef",    "scriptdef",
    "listdef",   "unique_key", "family_member",
};

// Binds the revision key to ?1 and ?2.
Statement &Key(Statement &statement, const SchemaModel &model) {
    // Returns the same statement so that callers can chain their own values from ?3 on. It fits
    // only SQL that uses ?1 for the schema id and ?2 for the revision.
    return statement.Bind(1, model.schemaId).Bind(2, model.rev);
}

// Runs before the other loaders, because they attach their rows to the types found here.
void LoadTypes(Connection &db, SchemaModel &model) {
    Statement rows = db.Prepare(
        "SELECT id, name, type, is_family, is_system, system_kind, is_aux, is_submittable, "
        "default_formdef_id FROM entitydef WHERE schema_id = ?1 AND schema_rev = ?2 ORDER BY seq");
    Key(rows, model);
    while (rows.Step()) {
        RecordTypeDef type;
        type.id = static_cast<long>(rows.Int(0));
        type.name = rows.Text(1);
        // The number is cast to the enum without a range check. The enum's numeric values are thus
        // part of the stored format, and renumbering them would change the meaning of rows already
        // saved. The same holds for the other casts to enums in the loaders.
        type.kind = static_cast<RecordKind>(rows.Int(2));
        type.family = rows.Int(3) != 0;
        type.systemOwned = rows.Int(4) != 0;
        type.systemKind = static_cast<int>(rows.Int(5));
        type.aux = rows.Int(6) != 0;
        type.submittable = rows.Int(7) != 0;
        type.defaultFormId = static_cast<long>(rows.Int(8));
        model.types.push_back(std::move(type));
    }
}

// Works in two passes: first the fields go into their types, then the requiredness per state goes
// into the fields. The second pass searches the fields already loaded, so the order cannot be
// turned round.
void LoadFields(Connection &db, SchemaModel &model) {
    // Bound parameters count from 1 but result columns from 0, in the order of this select list. A
    // column inserted in the middle shifts every number after it below.
    Statement rows =
        db.Prepare("SELECT id, entitydef_id, name, db_name, type, ref_entitydef_id, max_length, "
                   "requiredness, is_visible, is_system, listdef_id, limit_to_list, default_value "
                   "FROM fielddef WHERE schema_id = ?1 AND schema_rev = ?2 ORDER BY seq");
    Key(rows, model);
    while (rows.Step()) {
        FieldDef field;
        field.id = static_cast<long>(rows.Int(0));
        field.recordTypeId = static_cast<long>(rows.Int(1));
        field.name = rows.Text(2);
        field.dbName = rows.Text(3);
        field.type = static_cast<FieldType>(rows.Int(4));
        field.referenceTypeId = static_cast<long>(rows.Int(5));
        field.maxLength = static_cast<long>(rows.Int(6));
        field.requiredness = static_cast<Requiredness>(rows.Int(7));
        field.visible = rows.Int(8) != 0;
        field.system = rows.Int(9) != 0;
        field.listId = static_cast<long>(rows.Int(10));
        field.limitToList = rows.Int(11) != 0;
        field.defaultValue = rows.Text(12);
        // A field whose type is not in the model is dropped without an error. The rows of all
        // types come mixed, since `seq` starts again at 1 for each type: A1, B1, A2 can follow one
        // another. Each type still receives its own fields in the right order.
        if (RecordTypeDef *type = model.FindTypeById(field.recordTypeId))
            type->fields.push_back(std::move(field));
    }
    Statement behaviours =
        db.Prepare("SELECT fielddef_id, statedef_id, requiredness FROM field_state_behavior "
                   "WHERE schema_id = ?1 AND schema_rev = ?2");
    Key(behaviours, model);
    while (behaviours.Step()) {
        long fieldId = static_cast<long>(behaviours.Int(0));
        // The row names only the field, not its type, so every type is searched. At most one field
        // matches, because the primary key makes field ids unique within a revision.
        for (RecordTypeDef &type : model.types) {
            for (FieldDef &field : type.fields) {
                if (field.id == fieldId)
                    field.stateRequiredness[static_cast<long>(behaviours.Int(1))] =
                        static_cast<Requiredness>(behaviours.Int(2));
            }
        }
    }
}

// States and actions go to their types first, then the source states go to the actions, which must
// be loaded by then. State ids held by an action are copied as numbers and not checked against the
// loaded states.
void LoadStatesAndActions(Connection &db, SchemaModel &model) {
    Statement states = db.Prepare("SELECT id, entitydef_id, name FROM statedef "
                                  "WHERE schema_id = ?1 AND schema_rev = ?2 ORDER BY seq");
    Key(states, model);
    while (states.Step()) {
        StateDef state{static_cast<long>(states.Int(0)), static_cast<long>(states.Int(1)),
                       states.Text(2)};
        if (RecordTypeDef *type = model.FindTypeById(state.recordTypeId))
            type->states.push_back(std::move(state));
    }
    Statement actions = db.Prepare(
        "SELECT id, entitydef_id, name, label, description, type, dest_statedef_id FROM actiondef "
        "WHERE schema_id = ?1 AND schema_rev = ?2 ORDER BY seq");
    Key(actions, model);
    while (actions.Step()) {
        ActionDef action;
        action.id = static_cast<long>(actions.Int(0));
        action.recordTypeId = static_cast<long>(actions.Int(1));
        action.name = actions.Text(2);
        action.label = actions.Text(3);
        action.description = actions.Text(4);
        action.kind = static_cast<ActionKind>(actions.Int(5));
        action.destStateId = static_cast<long>(actions.Int(6));
        if (RecordTypeDef *type = model.FindTypeById(action.recordTypeId))
            type->actions.push_back(std::move(action));
    }
    // There is no `seq` in this table, so source states come back in order of their ids and not as
    // they stood in the model: a list saved as 5, 2 loads as 2, 5.
    Statement sources =
        db.Prepare("SELECT actiondef_id, statedef_id FROM action_source_state "
                   "WHERE schema_id = ?1 AND schema_rev = ?2 ORDER BY actiondef_id, statedef_id");
    Key(sources, model);
    while (sources.Step()) {
        long actionId = static_cast<long>(sources.Int(0));
        for (RecordTypeDef &type : model.types) {
            for (ActionDef &action : type.actions) {
                // Action ids are unique within the revision, so although the loops run on after a
                // match, the state is added to one action only.
                if (action.id == actionId)
                    action.sourceStateIds.push_back(static_cast<long>(sources.Int(1)));
            }
        }
    }
}

// Hooks must be in their types before the scripts are read, because a script row names only its
// hook.
void LoadFormsAndHooks(Connection &db, SchemaModel &model) {
    Statement forms = db.Prepare("SELECT id, entitydef_id, name, layout FROM formdef "
                                 "WHERE schema_id = ?1 AND schema_rev = ?2 ORDER BY seq");
    Key(forms, model);
    while (forms.Step()) {
        FormDef form{static_cast<long>(forms.Int(0)), static_cast<long>(forms.Int(1)),
                     forms.Text(2), forms.Blob(3)};
        if (RecordTypeDef *type = model.FindTypeById(form.recordTypeId))
            type->forms.push_back(std::move(form));
    }
    Statement hooks = db.Prepare(
        "SELECT id, entitydef_id, name, kind, owner_type, actiondef_id, fielddef_id, hook_type "
        "FROM hookdef WHERE schema_id = ?1 AND schema_rev = ?2 ORDER BY seq");
    Key(hooks, model);
    while (hooks.Step()) {
        HookDef hook;
        hook.id = static_cast<long>(hooks.Int(0));
        hook.recordTypeId = static_cast<long>(hooks.Int(1));
        hook.name = hooks.Text(2);
        hook.kind = static_cast<int>(hooks.Int(3));
        hook.owner = static_cast<HookOwner>(hooks.Int(4));
        hook.actionId = static_cast<long>(hooks.Int(5));
        hook.fieldId = static_cast<long>(hooks.Int(6));
        hook.hookType = static_cast<int>(hooks.Int(7));
        if (RecordTypeDef *type = model.FindTypeById(hook.recordTypeId))
            type->hooks.push_back(std::move(hook));
    }
    // Scripts have no `seq` either. A hook that held scripts 9 and 4 in that order gets them back
    // as 4 and 9.
    Statement scripts =
        db.Prepare("SELECT id, hookdef_id, language, prologue, body, epilogue FROM scriptdef "
                   "WHERE schema_id = ?1 AND schema_rev = ?2 ORDER BY id");
    Key(scripts, model);
    while (scripts.Step()) {
        long hookId = static_cast<long>(scripts.Int(1));
        ScriptDef script{static_cast<long>(scripts.Int(0)), static_cast<int>(scripts.Int(2)),
                         HookProgram{scripts.Text(3), scripts.Text(4), scripts.Text(5)}};
        for (RecordTypeDef &type : model.types) {
            for (HookDef &hook : type.hooks) {
                // The script is copied and not moved because the loops go on after a match and
                // still compare against later hooks.
                if (hook.id == hookId)
                    hook.scripts.push_back(script);
            }
        }
    }
}

// Expects the types to be loaded, since unique keys and family members are added to them. Lists
// belong to the model as a whole and need no type.
void LoadListsAndKeys(Connection &db, SchemaModel &model) {
    Statement lists = db.Prepare("SELECT id, name FROM listdef "
                                 "WHERE schema_id = ?1 AND schema_rev = ?2 ORDER BY seq");
    Key(lists, model);
    while (lists.Step())
        model.lists.push_back(ListDef{static_cast<long>(lists.Int(0)), lists.Text(1)});
    // The order matters within a key, so the field ids are read by `seq`. They stay plain ids here
    // and are not looked up among the fields.
    Statement keys = db.Prepare("SELECT entitydef_id, fielddef_id FROM unique_key "
                                "WHERE schema_id = ?1 AND schema_rev = ?2 ORDER BY seq");
    Key(keys, model);
    while (keys.Step()) {
        if (RecordTypeDef *type = model.FindTypeById(static_cast<long>(keys.Int(0))))
            type->uniqueKey.push_back(static_cast<long>(keys.Int(1)));
    }
    // `family_id` and `member_id` both name record types. A row whose family is absent is skipped,
    // but a member's id is kept without checking that such a type exists.
    Statement members = db.Prepare("SELECT family_id, member_id FROM family_member "
                                   "WHERE schema_id = ?1 AND schema_rev = ?2 ORDER BY seq");
    Key(members, model);
    while (members.Step()) {
        if (RecordTypeDef *family = model.FindTypeById(static_cast<long>(members.Int(0))))
            family->familyMembers.push_back(static_cast<long>(members.Int(1)));
    }
}

// Writes one type with everything it holds. The inserts are plain ones, so the revision's old rows
// must be gone first, and a failure halfway leaves part of the type written; SaveSchemaModel deals
// with both by deleting beforehand inside one transaction.
void SaveType(Connection &db, const SchemaModel &model, const RecordTypeDef &type, int typeSeq) {
    Statement entity = db.Prepare(
        "INSERT INTO entitydef (schema_id, schema_rev, id, name, type, is_family, is_system, "
        "system_kind, is_aux, is_submittable, default_formdef_id, seq) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    // Flags are stored as 1 or 0, and the loaders read any value other than 0 as true.
    Key(entity, model)
        .Bind(3, type.id)
        .Bind(4, type.name)
        .Bind(5, static_cast<int>(type.kind))
        .Bind(6, type.family ? 1 : 0)
        .Bind(7, type.systemOwned ? 1 : 0)
        .Bind(8, type.systemKind)
        .Bind(9, type.aux ? 1 : 0)
        .Bind(10, type.submittable ? 1 : 0)
        .Bind(11, type.defaultFormId)
        .Bind(12, typeSeq);
    entity.Run();

    // Prepared once and used again for each field of the type. The parameter numbers must follow
    // the column list here, and a new column also needs its place in kMetadataSchema and in
    // LoadFields.
    Statement field = db.Prepare(
        "INSERT INTO fielddef (schema_id, schema_rev, id, entitydef_id, name, db_name, type, "
        "ref_entitydef_id, max_length, requiredness, is_visible, is_system, listdef_id, "
        "limit_to_list, default_value, seq) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)");
    Statement behaviour = db.Prepare(
        "INSERT INTO field_state_behavior (schema_id, schema_rev, fielddef_id, statedef_id, "
        "requiredness) VALUES (?1, ?2, ?3, ?4, ?5)");
    // The counter is set back for each kind of list, and values start at 1, so the third field and
    // the third state of a type both get 3.
    int seq = 0;
    for (const FieldDef &f : type.fields) {
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so each
        // round starts with a reset. The loops below do the same.
        field.Reset();
        // The owner written is the id of the type that holds the field, not the field's own
        // `recordTypeId`. Should the two differ, the list it sits in decides, and the field comes
        // back with that type's id. States, actions, forms and hooks are saved the same way.
        Key(field, model)
            .Bind(3, f.id)
            .Bind(4, type.id)
            .Bind(5, f.name)
            .Bind(6, f.dbName)
            .Bind(7, static_cast<int>(f.type))
            .Bind(8, f.referenceTypeId)
            .Bind(9, f.maxLength)
            .Bind(10, static_cast<int>(f.requiredness))
            .Bind(11, f.visible ? 1 : 0)
            .Bind(12, f.system ? 1 : 0)
            .Bind(13, f.listId)
            .Bind(14, f.limitToList ? 1 : 0)
            .Bind(15, f.defaultValue)
            .Bind(16, ++seq);
        field.Run();
        // Only states with an entry in the map get a row, so a field without such entries writes
        // none and loads with an empty map.
        for (const auto &[stateId, requiredness] : f.stateRequiredness) {
            behaviour.Reset();
            Key(behaviour, model)
                .Bind(3, f.id)
                .Bind(4, stateId)
                .Bind(5, static_cast<int>(requiredness));
            behaviour.Run();
        }
    }

    Statement state = db.Prepare("INSERT INTO statedef (schema_id, schema_rev, id, entitydef_id, "
                                 "name, seq) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    seq = 0;
    for (const StateDef &s : type.states) {
        state.Reset();
        Key(state, model).Bind(3, s.id).Bind(4, type.id).Bind(5, s.name).Bind(6, ++seq);
        state.Run();
    }

    Statement action =
        db.Prepare("INSERT INTO actiondef (schema_id, schema_rev, id, entitydef_id, name, label, "
                   "description, type, dest_statedef_id, seq) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    // An action that lists a state twice yields one row. With a plain insert the second would
    // break the primary key and fail the whole save.
    Statement source = db.Prepare("INSERT OR IGNORE INTO action_source_state (schema_id, "
                                  "schema_rev, actiondef_id, statedef_id) VALUES (?1, ?2, ?3, ?4)");
    seq = 0;
    for (const ActionDef &a : type.actions) {
        action.Reset();
        Key(action, model)
            .Bind(3, a.id)
            .Bind(4, type.id)
            .Bind(5, a.name)
            .Bind(6, a.label)
            .Bind(7, a.description)
            .Bind(8, static_cast<int>(a.kind))
            .Bind(9, a.destStateId)
            .Bind(10, ++seq);
        action.Run();
        // Runs after the action's own row is written, and links to it by the action's id.
        for (long stateId : a.sourceStateIds) {
            source.Reset();
            Key(source, model).Bind(3, a.id).Bind(4, stateId);
            source.Run();
        }
    }

    Statement form = db.Prepare("INSERT INTO formdef (schema_id, schema_rev, id, entitydef_id, "
                                "name, layout, seq) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    seq = 0;
    // The layout is bound as a blob, so its bytes are stored without any text conversion.
    for (const FormDef &f : type.forms) {
        form.Reset();
        Key(form, model).Bind(3, f.id).Bind(4, type.id).Bind(5, f.name).BindBlob(6, f.layout);
        form.Bind(7, ++seq);
        form.Run();
    }

    Statement hook = db.Prepare(
        "INSERT INTO hookdef (schema_id, schema_rev, id, entitydef_id, name, kind, owner_type, "
        "actiondef_id, fielddef_id, hook_type, seq) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    // This table takes no `seq`, so the position of a script within its hook is not saved;
    // LoadFormsAndHooks orders scripts by id.
    Statement script = db.Prepare(
        "INSERT INTO scriptdef (schema_id, schema_rev, id, hookdef_id, language, prologue, body, "
        "epilogue) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    seq = 0;
    for (const HookDef &h : type.hooks) {
        hook.Reset();
        Key(hook, model)
            .Bind(3, h.id)
            .Bind(4, type.id)
            .Bind(5, h.name)
            .Bind(6, h.kind)
            .Bind(7, static_cast<int>(h.owner))
            .Bind(8, h.actionId)
            .Bind(9, h.fieldId)
            .Bind(10, h.hookType)
            .Bind(11, ++seq);
        hook.Run();
        // Scripts are tied to the hook by its id alone. The three program parts are stored in
        // separate columns, so loading restores the same division that ParseHookProgram works on.
        for (const ScriptDef &s : h.scripts) {
            script.Reset();
            Key(script, model)
                .Bind(3, s.id)
                .Bind(4, h.id)
                .Bind(5, s.language)
                .Bind(6, s.program.prologue)
                .Bind(7, s.program.body)
                .Bind(8, s.program.epilogue);
            script.Run();
        }
    }

    // `seq` is part of the primary key here, so the position of each field in the key is saved,
    // and the same field listed twice would give two rows instead of an error.
    Statement key = db.Prepare("INSERT INTO unique_key (schema_id, schema_rev, entitydef_id, seq, "
                               "fielddef_id) VALUES (?1, ?2, ?3, ?4, ?5)");
    seq = 0;
    for (long fieldId : type.uniqueKey) {
        key.Reset();
        Key(key, model).Bind(3, type.id).Bind(4, ++seq).Bind(5, fieldId);
        key.Run();
    }
    Statement member = db.Prepare("INSERT INTO family_member (schema_id, schema_rev, family_id, "
                                  "seq, member_id) VALUES (?1, ?2, ?3, ?4, ?5)");
    seq = 0;
    // Runs for every type whatever its family flag says; a type without members simply writes no
    // rows.
    for (long memberId : type.familyMembers) {
        member.Reset();
        Key(member, model).Bind(3, type.id).Bind(4, ++seq).Bind(5, memberId);
        member.Run();
    }
}

} // namespace

// Can be run again on a database that already has the tables, since existing ones are skipped with
// their rows kept.
void CreateMetadataTables(Connection &db) { db.Exec(kMetadataSchema); }

// The types come first because all later loaders add to them. A revision without rows is not an
// error: the result is then a model with its two ids set and empty lists, so a caller who needs to
// know whether the revision exists must find out otherwise.
SchemaModel LoadSchemaModel(Connection &db, long schemaId, long rev) {
    SchemaModel model;
    model.schemaId = schemaId;
    model.rev = rev;
    LoadTypes(db, model);
    LoadFields(db, model);
    LoadStatesAndActions(db, model);
    LoadFormsAndHooks(db, model);
    LoadListsAndKeys(db, model);
    return model;
}

// Opens no transaction of its own. Unless the caller holds one, SQLite commits each DELETE
// separately, and an interruption could leave the revision half removed. The order of the tables
// does not matter, as no foreign keys link them.
void DeleteSchemaRevision(Connection &db, long schemaId, long rev) {
    for (const char *table : kRevisionTables) {
        // A table name cannot be a bound parameter in SQL, so it is joined into the text. It comes
        // from the fixed list above and from nowhere else.
        Statement remove = db.Prepare(std::string("DELETE FROM ") + table +
                                      " WHERE schema_id = ?1 AND schema_rev = ?2");
        remove.Bind(1, schemaId).Bind(2, rev);
        remove.Run();
    }
}

// Replaces the whole revision: what the model no longer holds disappears from the tables, while
// other revisions stay as they are. The delete and all inserts share one transaction, so other
// connections see either the old revision or the complete new one.
void SaveSchemaModel(Connection &db, const SchemaModel &model) {
    Transaction transaction(db);
    DeleteSchemaRevision(db, model.schemaId, model.rev);
    int seq = 0;
    // The type's position in the model becomes its `seq`, from 1 up, and LoadTypes restores the
    // order from it.
    for (const RecordTypeDef &type : model.types)
        SaveType(db, model, type, ++seq);
    // Lists are saved here and not in SaveType because they belong to the model and not to one
    // type.
    Statement list = db.Prepare(
        "INSERT INTO listdef (schema_id, schema_rev, id, name, seq) VALUES (?1, ?2, ?3, ?4, ?5)");
    seq = 0;
    for (const ListDef &l : model.lists) {
        list.Reset();
        Key(list, model).Bind(3, l.id).Bind(4, l.name).Bind(5, ++seq);
        list.Run();
    }
    transaction.Commit();
}

// Each entry is a table name, a dot and its primary key columns in key order. The texts repeat the
// PRIMARY KEY clauses of kMetadataSchema by hand, so a changed key or a new table has to be
// entered in both places.
std::vector<std::wstring> MetadataTableKeys() {
    return {
        L"entitydef.schema_id,schema_rev,id",
        L"fielddef.schema_id,schema_rev,id",
        L"field_state_behavior.schema_id,schema_rev,fielddef_id,statedef_id",
        L"statedef.schema_id,schema_rev,id",
        L"actiondef.schema_id,schema_rev,id",
        L"action_source_state.schema_id,schema_rev,actiondef_id,statedef_id",
        L"formdef.schema_id,schema_rev,id",
        L"hookdef.schema_id,schema_rev,id",
        L"scriptdef.schema_id,schema_rev,id",
        L"listdef.schema_id,schema_rev,id",
        L"unique_key.schema_id,schema_rev,entitydef_id,seq",
        L"family_member.schema_id,schema_rev,family_id,seq",
    };
}

} // namespace lumarc::store
