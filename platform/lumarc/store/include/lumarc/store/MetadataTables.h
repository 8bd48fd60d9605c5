// The metadata tables: a schema revision stored as rows keyed (schema_id, schema_rev, id).
//
// The same tables exist in the schema repository, which holds every revision of every schema,
// and in each user database, which holds the one revision its data follows. Tools that read the
// files directly (the character-set analysis) map these tables and their ids back to schema
// objects, so the table names and key columns are part of the store's contract:
//   entitydef, fielddef, statedef, actiondef, formdef, hookdef, scriptdef, listdef
//   (each keyed schema_id, schema_rev, id), plus field_state_behavior, action_source_state,
//   unique_key and family_member, which hold the lists of the definitions above.
#pragma once

#include "lumarc/store/Schema.h"

namespace lumarc::store {

class Connection;

// Creates the metadata tables when missing.
void CreateMetadataTables(Connection &db);

// The revision as stored (empty when nothing of it is stored).
SchemaModel LoadSchemaModel(Connection &db, long schemaId, long rev);

// Replaces the stored rows of the model's revision by the model (inside the caller's
// transaction, if there is one).
void SaveSchemaModel(Connection &db, const SchemaModel &model);

// Removes every row of a revision.
void DeleteSchemaRevision(Connection &db, long schemaId, long rev);

// The metadata tables with their key columns, in the "table.col1,col2" form of table keys.
std::vector<std::wstring> MetadataTableKeys();

} // namespace lumarc::store
