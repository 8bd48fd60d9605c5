// A user database file: its description, its replicas (sites), the schema revision its data
// follows, the record ids it hands out, and the tables of the record types.
//
// Layout (besides the metadata tables of MetadataTables.h):
//   db_info(key, value)                 name, description, schema_id, schema_rev, data code page
//   replicas(dbid, name, display_name, uuid, site_number, is_local, is_working_master)
//   dbid_counters(site_number, next_object)
//   "<record type>"(dbid, row_version, id, [state,] vlmr_mastership, <one column per field>)
//   multiline_text(entity_fielddef_id, entity_dbid, text)
//   ref_list(entity_dbid, fielddef_id, seq, target_dbid)
//   history(entity_dbid, history_id, entitydef_id, action_timestamp, expired_timestamp,
//           user_name, action_name, old_state, new_state, comments)
//   attachments(dbid, entity_dbid, fielddef_id, filename, filesize, description, content)
//   parent_child_links(link_type_enum, parent_dbid, parent_entitydef_id, child_dbid,
//                      child_entitydef_id)
//   list_member(listdef_id, seq, member)
//   buckets, folder_permissions          the workspace (Workspace.h, FolderAccess.h)
//
// A record's dbid is its site's number times 2^24 plus an object number that the site counts up;
// its display id is the site's name followed by the object number in eight digits.
#pragma once

#include "lumarc/store/Repository.h"
#include "lumarc/store/Schema.h"
#include "lumarc/store/Sqlite.h"

#include <filesystem>
#include <string>
#include <vector>

namespace lumarc::store {

struct DatabaseInfo {
    std::wstring name;
    std::wstring description;
    long schemaId = 0;
    long schemaRev = 0;
    int dataCodePage = 1252;
    int featureLevel = 1;
};

inline constexpr int kLinkTypeParent = 1;    // parent-mastered link
inline constexpr int kLinkTypeDuplicate = 2; // duplicate link (the child is the duplicate)

long MakeDbId(int siteNumber, long objectNumber);
int SiteOfDbId(long dbid);
long ObjectOfDbId(long dbid);

class UserDatabase {
public:
    // Creates the file atomically with the model's tables and the given replicas (the first
    // local one is this site). Refuses an existing file.
    static void Create(const std::filesystem::path &path, const DatabaseInfo &info,
                       const SchemaModel &model, const std::vector<ReplicaEntry> &replicas);

    // Opens an existing user database; kNotAUserDatabase when it is missing or not one.
    explicit UserDatabase(const std::filesystem::path &path);

    Connection &Db() { return db_; }
    const std::filesystem::path &Path() const { return db_.Path(); }

    DatabaseInfo Info();
    void SetDataCodePage(int codePage);
    // A locked database refuses user logons until it is unlocked.
    bool Locked();
    void SetLocked(bool locked);

    // The revision the data follows, as stored in this file.
    SchemaModel LoadModel();
    // Moves the data to another revision of its schema in one transaction: replaces the
    // metadata and adds the tables and columns the new revision needs (columns of removed
    // fields stay, holding their old values).
    void ApplyModel(const SchemaModel &model);

    std::vector<ReplicaEntry> Replicas();
    void AddReplica(const ReplicaEntry &replica);
    // Makes the named replica this file's local site.
    void SetLocalReplica(const std::wstring &name);

    // Reserves `count` object numbers of a site; returns the first.
    long ReserveObjectNumbers(int siteNumber, long count);

private:
    Connection db_;
};

// Reserves `count` object numbers at the local site of the database behind a connection that
// the caller runs (inside the caller's transaction when one is open); gives the site number and
// the first object number.
std::pair<int, long> ReserveLocalObjectNumbers(sqlite3 *connection, long count);

// Creates missing record-type tables and columns for the model (no transaction of its own).
void SyncRecordTables(Connection &db, const SchemaModel &model);

// The key columns of every table of a user database, in the form "table.col1,col2".
std::vector<std::wstring> UserDatabaseTableKeys(const SchemaModel &model);

} // namespace lumarc::store
