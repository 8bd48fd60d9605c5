// Workspace items: storage, listing, name rules and paths.
#include "lumarc/store/Workspace.h"

#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/FolderAccess.h"
#include "lumarc/store/Schema.h"
#include "lumarc/store/Session.h"
#include "lumarc/store/StoreError.h"

#include "lumarc/text.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>

namespace lumarc::store {
namespace {

constexpr char kWorkspaceSchema[] = R"sql(
CREATE TABLE IF NOT EXISTS buckets (
    seq INTEGER PRIMARY KEY,
    dbid INTEGER NOT NULL UNIQUE,
    type INTEGER NOT NULL,
    subtype INTEGER NOT NULL DEFAULT 0,
    owner_dbid INTEGER NOT NULL DEFAULT 0,
    parent_dbid INTEGER NOT NULL DEFAULT 0,
    name TEXT NOT NULL,
    entitydef_id INTEGER NOT NULL DEFAULT 0,
    data BLOB,
    text TEXT NOT NULL DEFAULT '',
    master_replica_dbid INTEGER NOT NULL DEFAULT 0,
    package_owner INTEGER NOT NULL DEFAULT 0,
    name_key TEXT);
CREATE INDEX IF NOT EXISTS buckets_parent ON buckets (parent_dbid, owner_dbid);
CREATE TABLE IF NOT EXISTS folder_permissions (
    folder_dbid INTEGER NOT NULL, group_dbid INTEGER NOT NULL, kind INTEGER NOT NULL,
    PRIMARY KEY (folder_dbid, group_dbid, kind)) WITHOUT ROWID;
)sql";

// The folded names: the column (added to files made before it, their rows folded then), its
// index, and the trigger that marks a name another program changed as not folded (NULL). A
// rename that changes only the case of ASCII letters keeps the folded form it had.
constexpr char kNameKeyIndex[] = R"sql(
CREATE INDEX IF NOT EXISTS buckets_name_key ON buckets (parent_dbid, name_key);
CREATE TRIGGER IF NOT EXISTS buckets_name_changed AFTER UPDATE OF name ON buckets
WHEN NEW.name_key IS OLD.name_key AND lower(NEW.name) IS NOT lower(OLD.name)
BEGIN UPDATE buckets SET name_key = NULL WHERE seq = NEW.seq; END;
)sql";

constexpr char kColumns[] = "dbid, type, subtype, owner_dbid, parent_dbid, name, entitydef_id, "
                            "data, text, master_replica_dbid, package_owner";

BucketRow ReadRow(const Statement &row) {
    BucketRow bucket;
    bucket.dbid = static_cast<long>(row.Int(0));
    bucket.type = static_cast<int>(row.Int(1));
    bucket.subtype = static_cast<int>(row.Int(2));
    bucket.owner = static_cast<long>(row.Int(3));
    bucket.parent = static_cast<long>(row.Int(4));
    bucket.name = row.Text(5);
    bucket.entityDefId = static_cast<long>(row.Int(6));
    if (!row.IsNull(7))
        bucket.data = row.Blob(7);
    bucket.text = row.Text(8);
    bucket.masterReplica = static_cast<long>(row.Int(9));
    bucket.packageOwner = static_cast<long>(row.Int(10));
    return bucket;
}

bool IsTreeKind(int type) { return (type & kBucketTreeKinds) != 0; }

bool IsSettingKind(int type) { return (type & kBucketSettingKinds) != 0; }

bool HasSeparator(std::wstring_view name) {
    return name.find_first_of(L"/\\") != std::wstring_view::npos;
}

// What a name lookup needs of an item.
struct NamedItem {
    long dbid = 0;
    int type = 0;
    long entityDefId = 0;
    std::wstring name;
};

// The items at one place of the tree (a folder's children, or an owner's top level) whose name
// may be one of `names` without regard to case: those whose folded name is one of theirs, and
// those whose name was not folded. Read through the folded-name index, so the cost is that of
// the rows of those names, not of the place; the caller compares the names themselves.
std::vector<NamedItem> NamedSiblings(Connection &db, long owner, long parent,
                                     const std::vector<std::wstring> &names) {
    auto select = db.Cached(
        "SELECT dbid, type, entitydef_id, name, seq FROM buckets WHERE parent_dbid = ?1 AND "
        "(?2 = 0 OR owner_dbid = ?5) AND name_key IN (?3, ?4) UNION ALL "
        "SELECT dbid, type, entitydef_id, name, seq FROM buckets WHERE parent_dbid = ?1 AND "
        "(?2 = 0 OR owner_dbid = ?5) AND name_key IS NULL ORDER BY 5");
    select->Bind(1, static_cast<int64_t>(parent))
        .Bind(2, parent == 0 ? 1 : 0)
        .Bind(5, static_cast<int64_t>(owner))
        .Bind(3, text::FoldCase(names.at(0)))
        .Bind(4, text::FoldCase(names.size() > 1 ? names[1] : names[0]));
    std::vector<NamedItem> items;
    while (select->Step())
        items.push_back({static_cast<long>(select->Int(0)), static_cast<int>(select->Int(1)),
                         static_cast<long>(select->Int(2)), select->Text(3)});
    return items;
}

// The longest chain of folders from `folder` down, itself included, counted up to one past the
// bound (a damaged chain that loops counts as too deep).
int FolderHeight(Connection &db, long folder) {
    auto select = db.Cached("WITH RECURSIVE below(dbid, level) AS (SELECT ?1, 1 UNION ALL "
                            "SELECT buckets.dbid, below.level + 1 FROM buckets JOIN below ON "
                            "buckets.parent_dbid = below.dbid WHERE buckets.type = ?2 AND "
                            "below.level <= ?3) SELECT max(level) FROM below");
    select->Bind(1, static_cast<int64_t>(folder)).Bind(2, kBucketFolder).Bind(3, kMaxFolderDepth);
    return select->Step() ? static_cast<int>(select->Int(0)) : 1;
}

// `placed`: the item is new or goes to another place (or becomes another kind), so its place
// is judged; an item changed where it is keeps the place it has.
void CheckPlacement(Connection &db, const BucketRow &row, bool placed) {
    if (IsTreeKind(row.type) && IsSettingKind(row.type))
        Fail(msg::kBucketKindMixed, {{L"type", std::to_wstring(row.type)}});
    if (row.parent != 0) {
        std::optional<BucketRow> parent = LoadBucket(db, row.parent);
        if (!parent)
            Fail(msg::kUnknownBucket, {{L"id", std::to_wstring(row.parent)}});
        if (parent->type != kBucketFolder)
            Fail(msg::kNotAFolder, {{L"name", parent->name}});
        if (placed) {
            // A folder placed below one of its own descendants would leave the tree. The walk
            // stops past the deepest place a folder may have, which also ends a damaged chain.
            int depth = 0;
            for (std::optional<BucketRow> up = parent; up && depth <= kMaxFolderDepth;
                 up = up->parent == 0 ? std::nullopt : LoadBucket(db, up->parent)) {
                if (up->dbid == row.dbid)
                    Fail(msg::kFolderCycle, {{L"name", row.name}});
                ++depth;
            }
            if (row.type == kBucketFolder && depth + FolderHeight(db, row.dbid) > kMaxFolderDepth)
                Fail(msg::kFolderTooDeep,
                     {{L"name", row.name}, {L"limit", std::to_wstring(kMaxFolderDepth)}});
        }
    }
    CheckBucketName(row.name);
    if (!IsTreeKind(row.type))
        return;
    if (row.name.empty() || HasSeparator(row.name))
        Fail(msg::kBucketNameInvalid, {{L"name", row.name}});
    for (const NamedItem &sibling : NamedSiblings(db, row.owner, row.parent, {row.name})) {
        if (sibling.dbid == row.dbid || !IsTreeKind(sibling.type))
            continue;
        if (NamesEqual(sibling.name, row.name)) {
            std::wstring folder;
            if (row.parent != 0)
                folder = LoadBucket(db, row.parent)->name;
            Fail(msg::kBucketNameTaken, {{L"name", row.name}, {L"folder", folder}});
        }
    }
}

// The rule of Workspace.h: the folder rules inside folders and for the tree kinds alone at the
// top level, the owner's own (or a super user) for the rest of an owner's top level, settings
// first: an item any settings reader takes is judged as one.
void CheckWritable(Session &session, const BucketRow &row) {
    if (row.parent != 0 || (IsTreeKind(row.type) && !IsSettingKind(row.type))) {
        CheckWritablePlace(session, row.owner, row.parent);
        return;
    }
    if (row.owner != session.UserId() && !session.Account().superUser)
        Fail(msg::kTopLevelNotWritable);
}

// An owner given to an item (made, or its owner changed): the user's own or public, unless the
// user is a super user.
void CheckOwnerGiven(Session &session, long owner) {
    if (owner != 0 && owner != session.UserId() && !session.Account().superUser)
        Fail(msg::kBucketOwnerNotGiven);
}

// Only the site that masters an item changes it (it may hand the mastership on).
void CheckMastership(Session &session, const BucketRow &stored) {
    if (stored.masterReplica == 0 || stored.masterReplica == session.LocalReplica().dbid)
        return;
    const ReplicaEntry *master = session.ReplicaByDbId(stored.masterReplica);
    Fail(msg::kMasteredElsewhere,
         {{L"record", stored.name}, {L"site", master ? master->name : std::wstring()}});
}

void BindRow(Statement &statement, const BucketRow &row) {
    statement.Bind(1, static_cast<int64_t>(row.dbid))
        .Bind(2, row.type)
        .Bind(3, row.subtype)
        .Bind(4, static_cast<int64_t>(row.owner))
        .Bind(5, static_cast<int64_t>(row.parent))
        .Bind(6, row.name)
        .Bind(7, static_cast<int64_t>(row.entityDefId));
    if (row.data.empty())
        statement.BindNull(8);
    else
        statement.BindBlob(8, row.data);
    statement.Bind(9, row.text)
        .Bind(10, static_cast<int64_t>(row.masterReplica))
        .Bind(11, static_cast<int64_t>(row.packageOwner))
        .Bind(12, text::FoldCase(row.name));
}

std::vector<long> Ids(Statement &select) {
    std::vector<long> ids;
    while (select.Step())
        ids.push_back(static_cast<long>(select.Int(0)));
    return ids;
}

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

// The segments of a path as written, escapes kept.
std::vector<std::wstring> RawSegments(std::wstring_view path) {
    std::vector<std::wstring> segments;
    std::wstring current;
    for (wchar_t c : path) {
        if (c == L'/' || c == L'\\') {
            if (!current.empty())
                segments.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        segments.push_back(current);
    return segments;
}

std::wstring Unquote(std::wstring_view segment) {
    std::wstring name;
    for (size_t i = 0; i < segment.size(); ++i) {
        // A "%" without two hex digits after it is an ordinary character of a plain label.
        if (segment[i] == L'%' && i + 2 < segment.size() && HexDigit(segment[i + 1]) >= 0 &&
            HexDigit(segment[i + 2]) >= 0) {
            name += static_cast<wchar_t>(HexDigit(segment[i + 1]) * 16 + HexDigit(segment[i + 2]));
            i += 2;
        } else {
            name += segment[i];
        }
    }
    return name;
}

} // namespace

void CreateWorkspaceTables(Connection &db) {
    db.Exec(kWorkspaceSchema);
    auto hasKey = [&] {
        std::vector<std::wstring> columns = db.ColumnsOf(L"buckets");
        return std::find(columns.begin(), columns.end(), L"name_key") != columns.end();
    };
    if (!hasKey()) {
        Transaction transaction(db);
        // Another process may have added it since the first look.
        if (!hasKey()) {
            db.Exec("ALTER TABLE buckets ADD COLUMN name_key TEXT");
            Statement rows = db.Prepare("SELECT seq, name FROM buckets");
            Statement fold = db.Prepare("UPDATE buckets SET name_key = ?2 WHERE seq = ?1");
            while (rows.Step()) {
                fold.Reset();
                fold.Bind(1, rows.Int(0)).Bind(2, text::FoldCase(rows.Text(1)));
                fold.Run();
            }
        }
        db.Exec(kNameKeyIndex);
        transaction.Commit();
    } else {
        db.Exec(kNameKeyIndex);
    }
}

std::optional<BucketRow> LoadBucket(Connection &db, long dbid) {
    FaultPoint("LoadBucket");
    auto select = db.Cached(std::string("SELECT ") + kColumns + " FROM buckets WHERE dbid = ?1");
    select->Bind(1, static_cast<int64_t>(dbid));
    if (!select->Step())
        return std::nullopt;
    return ReadRow(*select);
}

void CheckBucketName(std::wstring_view name) {
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned long>(name[i]);
        if (c <= 0x1F || c == 0x7F)
            Fail(msg::kBucketNameControl, {{L"position", std::to_wstring(i + 1)}});
        if ((c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF || c > 0x10FFFF) {
            wchar_t code[16];
            std::swprintf(code, 16, L"U+%04lX", c);
            Fail(msg::kBucketNameNonXml, {{L"position", std::to_wstring(i + 1)}, {L"code", code}});
        }
    }
    if (name.size() > kMaxBucketNameLength)
        Fail(msg::kBucketNameTooLong, {{L"limit", std::to_wstring(kMaxBucketNameLength)},
                                       {L"length", std::to_wstring(name.size())}});
}

void CreateBucket(Session &session, BucketRow &row) {
    // Ids are reserved before the write transaction: a reservation may not be rolled back.
    long dbid = session.NewRecordDbId();
    Connection &db = session.DataDb();
    Transaction transaction(db);
    row.dbid = dbid;
    row.masterReplica = session.LocalReplica().dbid;
    CheckPlacement(db, row, true);
    CheckWritable(session, row);
    CheckOwnerGiven(session, row.owner);
    FaultPoint("CreateBucket");
    auto insert =
        db.Cached(std::string("INSERT INTO buckets (") + kColumns +
                  ", name_key) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    BindRow(*insert, row);
    insert->Run();
    transaction.Commit();
}

void UpdateBucket(Session &session, const BucketRow &row) {
    Connection &db = session.DataDb();
    Transaction transaction(db);
    std::optional<BucketRow> stored = LoadBucket(db, row.dbid);
    if (!stored)
        Fail(msg::kUnknownBucket, {{L"id", std::to_wstring(row.dbid)}});
    CheckMastership(session, *stored);
    CheckPlacement(db, row, row.parent != stored->parent || row.type != stored->type);
    // Changing an item writes where it is; moving it also writes where it goes.
    CheckWritable(session, *stored);
    if (row.owner != stored->owner || row.parent != stored->parent || row.type != stored->type)
        CheckWritable(session, row);
    if (row.owner != stored->owner)
        CheckOwnerGiven(session, row.owner);
    FaultPoint("UpdateBucket");
    Statement update = db.Prepare(
        "UPDATE buckets SET type = ?2, subtype = ?3, owner_dbid = ?4, parent_dbid = ?5, name = ?6, "
        "entitydef_id = ?7, data = ?8, text = ?9, master_replica_dbid = ?10, package_owner = ?11, "
        "name_key = ?12 WHERE dbid = ?1");
    BindRow(update, row);
    update.Run();
    transaction.Commit();
}

void DeleteBucket(Session &session, long dbid) {
    Connection &db = session.DataDb();
    Transaction transaction(db);
    if (std::optional<BucketRow> stored = LoadBucket(db, dbid)) {
        CheckMastership(session, *stored);
        CheckWritable(session, *stored);
    }
    FaultPoint("DeleteBucket");
    Statement remove = db.Prepare("DELETE FROM buckets WHERE dbid = ?1");
    remove.Bind(1, static_cast<int64_t>(dbid));
    remove.Run();
    Statement permissions = db.Prepare("DELETE FROM folder_permissions WHERE folder_dbid = ?1");
    permissions.Bind(1, static_cast<int64_t>(dbid));
    permissions.Run();
    transaction.Commit();
}

namespace {

// The children of a folder (or an owner's top level) of the mask and record type, in store order.
Statement SelectChildren(Connection &db, const char *columns, long owner, long parent, int typeMask,
                         long entityDefId) {
    std::string sql = std::string("SELECT ") + columns +
                      " FROM buckets WHERE parent_dbid = ?1 AND (type & ?2) != 0 AND "
                      "(?3 = 0 OR entitydef_id = ?3)";
    if (parent == 0)
        sql += " AND owner_dbid = ?4";
    sql += " ORDER BY seq";
    Statement select = db.Prepare(sql);
    select.Bind(1, static_cast<int64_t>(parent))
        .Bind(2, typeMask)
        .Bind(3, static_cast<int64_t>(entityDefId));
    if (parent == 0)
        select.Bind(4, static_cast<int64_t>(owner));
    return select;
}

} // namespace

std::vector<long> BucketIds(Connection &db, long owner, long parent, int typeMask,
                            long entityDefId) {
    Statement select = SelectChildren(db, "dbid", owner, parent, typeMask, entityDefId);
    return Ids(select);
}

std::vector<BucketRow> BucketRows(Connection &db, long owner, long parent, int typeMask,
                                  long entityDefId) {
    Statement select = SelectChildren(db, kColumns, owner, parent, typeMask, entityDefId);
    std::vector<BucketRow> rows;
    while (select.Step())
        rows.push_back(ReadRow(select));
    return rows;
}

std::vector<long> BucketIdsWithSubtype(Connection &db, long owner, int typeMask, int subtype,
                                       long entityDefId) {
    Statement select =
        db.Prepare("SELECT dbid FROM buckets WHERE owner_dbid = ?1 AND (type & ?2) != 0 AND "
                   "(subtype & ?3) = ?3 AND (?4 = 0 OR entitydef_id = ?4) ORDER BY seq");
    select.Bind(1, static_cast<int64_t>(owner))
        .Bind(2, typeMask)
        .Bind(3, subtype)
        .Bind(4, static_cast<int64_t>(entityDefId));
    return Ids(select);
}

std::wstring QuoteBucketName(std::wstring_view name) {
    std::wstring quoted;
    for (wchar_t c : name) {
        switch (c) {
        case L'%':
            quoted += L"%25";
            break;
        case L'/':
            quoted += L"%2F";
            break;
        case L'\\':
            quoted += L"%5C";
            break;
        default:
            quoted += c;
        }
    }
    return quoted;
}

std::vector<std::wstring> SplitBucketPath(std::wstring_view path) {
    std::vector<std::wstring> names;
    for (const std::wstring &segment : RawSegments(path))
        names.push_back(Unquote(segment));
    return names;
}

std::wstring BucketPath(Connection &db, long dbid) {
    std::wstring path;
    std::optional<BucketRow> row = LoadBucket(db, dbid);
    if (!row)
        Fail(msg::kUnknownBucket, {{L"id", std::to_wstring(dbid)}});
    // The depth is bounded so that a damaged parent chain cannot loop for ever.
    for (int depth = 0; row && depth < 1000; ++depth) {
        path = path.empty() ? QuoteBucketName(row->name) : QuoteBucketName(row->name) + L"/" + path;
        if (row->parent == 0)
            break;
        row = LoadBucket(db, row->parent);
    }
    return path;
}

long FindBucketByPath(Connection &db, long owner, std::wstring_view path, int typeMask,
                      long entityDefId) {
    std::vector<std::wstring> segments = RawSegments(path);
    long parent = 0;
    for (size_t i = 0; i < segments.size(); ++i) {
        bool last = i + 1 == segments.size();
        std::wstring plain = segments[i];
        std::wstring unquoted = Unquote(plain);
        long found = 0;
        for (const NamedItem &row : NamedSiblings(db, owner, parent, {unquoted, plain})) {
            if (!IsTreeKind(row.type))
                continue;
            if (last ? (row.type & typeMask) == 0 : row.type != kBucketFolder)
                continue;
            if (last && entityDefId != 0 && row.entityDefId != entityDefId)
                continue;
            if (!NamesEqual(row.name, unquoted) && !NamesEqual(row.name, plain))
                continue;
            if (found != 0)
                Fail(msg::kBucketPathAmbiguous, {{L"path", std::wstring(path)}, {L"name", plain}});
            found = row.dbid;
        }
        if (found == 0)
            return 0;
        parent = found;
    }
    return parent;
}

} // namespace lumarc::store
