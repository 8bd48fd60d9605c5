// Workspace items: storage, listing, name rules and paths.
#include "lumarc/store/Workspace.h"

#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/FolderAccess.h"
#include "lumarc/store/Schema.h"
#include "lumarc/store/Session.h"
#include "lumarc/store/StoreError.h"

#include "lumarc/text.h"

#include <algorithm>
#include <atomic>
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

std::atomic<uint64_t> dataBytesRead{0};

BucketRow ReadRow(const Statement &row) {
    BucketRow bucket;
    bucket.dbid = static_cast<long>(row.Int(0));
    bucket.type = static_cast<int>(row.Int(1));
    bucket.subtype = static_cast<int>(row.Int(2));
    bucket.owner = static_cast<long>(row.Int(3));
    bucket.parent = static_cast<long>(row.Int(4));
    bucket.name = row.Text(5);
    bucket.entityDefId = static_cast<long>(row.Int(6));
    if (!row.IsNull(7)) {
        bucket.data = row.Blob(7);
        dataBytesRead += bucket.data.size();
    }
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

// Whether `type` is one kind: a single tree or setting kind, or a type that holds no bit of
// either (kept at its owner's top level and read by nobody). A type holding a known kind's bit
// and any other bit would be taken by the readers of more than one kind, or by a reader that
// does not expect the rest.
void CheckKind(int type) {
    const int known = type & (kBucketTreeKinds | kBucketSettingKinds);
    if (known == 0 || (type == known && (known & (known - 1)) == 0))
        return;
    if (IsTreeKind(type) && IsSettingKind(type))
        Fail(msg::kBucketKindMixed, {{L"type", std::to_wstring(type)}});
    Fail(msg::kBucketKindNotOne, {{L"type", std::to_wstring(type)}});
}

bool HasChildren(Connection &db, long item) {
    auto select = db.Cached("SELECT 1 FROM buckets WHERE parent_dbid = ?1 LIMIT 1");
    select->Bind(1, static_cast<int64_t>(item));
    return select->Step();
}

// How many levels of items that hold others (or may: folders) lie from `item` down, the item
// itself (of type `type`) included, whatever their types: a folder or an item with children
// counts, a leaf that is no folder does not. Counted up to one past the bound, so that a damaged
// chain that loops counts as too deep.
int ContainerHeight(Connection &db, long item, int type) {
    auto select =
        db.Cached("WITH RECURSIVE below(dbid, type, level) AS (SELECT ?1, ?2, 0 UNION ALL "
                  "SELECT buckets.dbid, buckets.type, below.level + 1 FROM buckets JOIN below ON "
                  "buckets.parent_dbid = below.dbid WHERE below.level <= ?3) "
                  "SELECT max(level + (type = ?4)) FROM below");
    select->Bind(1, static_cast<int64_t>(item))
        .Bind(2, type)
        .Bind(3, kMaxFolderDepth)
        .Bind(4, kBucketFolder);
    return select->Step() ? static_cast<int>(select->Int(0)) : 0;
}

// Whether an item below `item` is owned by a user other than `owner` (public items aside).
bool HoldsAnotherUsersItem(Connection &db, long item, long owner) {
    auto select = db.Cached(
        "WITH RECURSIVE below(dbid, level) AS (SELECT ?1, 0 UNION ALL "
        "SELECT buckets.dbid, below.level + 1 FROM buckets JOIN below ON "
        "buckets.parent_dbid = below.dbid WHERE below.level <= ?3) "
        "SELECT 1 FROM below JOIN buckets ON buckets.dbid = below.dbid WHERE below.level > 0 AND "
        "buckets.owner_dbid NOT IN (0, ?2) LIMIT 1");
    select->Bind(1, static_cast<int64_t>(item))
        .Bind(2, static_cast<int64_t>(owner))
        .Bind(3, kMaxFolderDepth);
    return select->Step();
}

// What a write changes of an item, and so which of its rules are judged again. A new item
// changes everything.
struct Change {
    bool made = true;
    bool placed = true;  // moved, or of another kind: its place in the tree
    bool given = true;   // its owner changed
    bool named = true;   // renamed: its name's characters
    bool retyped = true; // of another kind
};

// The folders above an item's place: how many, and the users who own any of them.
struct Ancestry {
    int depth = 0;
    std::vector<long> owners;
};

// Walks from the item's folder to the top level: refuses a folder that is missing or not a
// folder, a place below the item itself, and a chain longer than any folder may lie (a damaged
// chain, or a loop an earlier version left): every place an item is given reaches a top level.
Ancestry WalkUp(Connection &db, const BucketRow &row) {
    Ancestry above;
    for (long next = row.parent; next != 0;) {
        if (next == row.dbid)
            Fail(msg::kFolderCycle, {{L"name", row.name}});
        if (above.depth == kMaxFolderDepth)
            Fail(msg::kFolderTooDeep,
                 {{L"name", row.name}, {L"limit", std::to_wstring(kMaxFolderDepth)}});
        std::optional<BucketRow> up = LoadBucket(db, next);
        if (!up)
            Fail(msg::kUnknownBucket, {{L"id", std::to_wstring(next)}});
        if (above.depth == 0 && up->type != kBucketFolder)
            Fail(msg::kNotAFolder, {{L"name", up->name}});
        if (up->owner != 0 &&
            std::find(above.owners.begin(), above.owners.end(), up->owner) == above.owners.end())
            above.owners.push_back(up->owner);
        ++above.depth;
        next = up->parent;
    }
    return above;
}

// The tree's rules for an item's place and name, judged for what the write changes: the folder
// chain above reaches a top level without passing the item; the items that
// hold others lie at most kMaxFolderDepth deep, with everything below the item; the name's
// characters; a name a path finds once.
Ancestry CheckPlacement(Connection &db, const BucketRow &row, const Change &change) {
    Ancestry above;
    if (change.placed || change.given)
        above = WalkUp(db, row);
    if (change.placed) {
        const int height = change.made ? (row.type == kBucketFolder ? 1 : 0)
                                       : ContainerHeight(db, row.dbid, row.type);
        if (above.depth + height > kMaxFolderDepth)
            Fail(msg::kFolderTooDeep,
                 {{L"name", row.name}, {L"limit", std::to_wstring(kMaxFolderDepth)}});
    }
    if (change.named)
        CheckBucketName(row.name);
    if (!IsTreeKind(row.type))
        return above;
    if ((change.named || change.retyped) && (row.name.empty() || HasSeparator(row.name)))
        Fail(msg::kBucketNameInvalid, {{L"name", row.name}});
    // Top-level items are siblings per owner, so a new owner there is a new place.
    if (!change.named && !change.placed && !(change.given && row.parent == 0))
        return above;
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
    return above;
}

// An item owned by a user lies only below public folders and that user's own: never among
// another user's personal folders, where its owner could neither reach nor remove it. Judged for
// an item made or moved against the folders above it, and for an item moved or given another
// owner against everything below it. An owner given in place is not judged against the folders
// above: only a super user gives an item that lies in another user's folder, and the desktop
// gives a subtree to its new owner from the bottom up before moving it.
void CheckOwnersAround(Session &session, const BucketRow &row, const Ancestry &above, bool placed,
                       bool hasChildren) {
    const auto fail = [&] {
        Fail(msg::kFolderNotWritable,
             {{L"folder", row.parent != 0 ? BucketPath(session.DataDb(), row.parent)
                                          : QuoteBucketName(row.name)}});
    };
    const bool amongOthers = above.owners.size() > 1 || (row.owner != 0 && !above.owners.empty() &&
                                                         above.owners.front() != row.owner);
    if (placed && amongOthers)
        fail();
    if (!hasChildren)
        return;
    long owner = row.owner;
    if (owner == 0 && above.owners.size() == 1)
        owner = above.owners.front();
    if (owner != 0 && HoldsAnotherUsersItem(session.DataDb(), row.dbid, owner))
        fail();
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

// Whether the session's user owns the item (public items are nobody's).
bool OwnedBySessionUser(Session &session, const BucketRow &row) {
    return row.owner != 0 && row.owner == session.UserId();
}

// An owner given to an item (made, or its owner changed): the user's own or public, unless the
// user is a super user.
void CheckOwnerGiven(Session &session, long owner) {
    if (owner != 0 && owner != session.UserId() && !session.Account().superUser)
        Fail(msg::kBucketOwnerNotGiven);
}

// A user's item is his own: another user who is not a super user neither sets nor clears its
// personal marks, nor takes it (changes its owner), nor makes it another kind (`refusal` says
// which). A public item's marks, owner and kind follow the folder rules like the rest of it, as
// the desktop gives an item moved into a personal folder that folder's owner.
void CheckNotAnotherUsers(Session &session, const BucketRow &stored,
                          int refusal = msg::kBucketNotYours) {
    if (stored.owner != 0 && !OwnedBySessionUser(session, stored) && !session.Account().superUser)
        Fail(refusal, {{L"name", stored.name}});
}

// The kind an item is changed to, judged only when it changes, as a name is: an item an earlier
// version stored with two kinds is still un-marked, renamed, moved and deleted as it is. The new
// kind is one kind, given by the item's owner (or a super user); and an item the tree shows stays
// of a kind the tree shows, since its owner finds her items nowhere else and could then remove it
// only by its id.
void CheckKindChange(Session &session, const BucketRow &stored, const BucketRow &row) {
    CheckKind(row.type);
    CheckNotAnotherUsers(session, stored, msg::kBucketKindNotYours);
    if (IsTreeKind(stored.type) && !IsTreeKind(row.type))
        Fail(msg::kBucketLeavesTree,
             {{L"name", stored.name}, {L"type", std::to_wstring(row.type)}});
}

int Marks(const BucketRow &row) {
    return IsTreeKind(row.type) ? row.subtype & kBucketPersonalMarks : 0;
}

// Whether two states of an item differ in nothing but their personal marks.
bool DifferOnlyInMarks(const BucketRow &a, const BucketRow &b) {
    return IsTreeKind(a.type) && a.type == b.type &&
           (a.subtype & ~kBucketPersonalMarks) == (b.subtype & ~kBucketPersonalMarks) &&
           a.owner == b.owner && a.parent == b.parent && a.name == b.name &&
           a.entityDefId == b.entityDefId && a.data == b.data && a.text == b.text &&
           a.masterReplica == b.masterReplica && a.packageOwner == b.packageOwner;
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
    CheckKind(row.type);
    const Ancestry above = CheckPlacement(db, row, Change());
    CheckWritable(session, row);
    CheckOwnerGiven(session, row.owner);
    CheckOwnersAround(session, row, above, true, false);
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
    Change change;
    change.made = false;
    change.retyped = row.type != stored->type;
    change.placed = row.parent != stored->parent || change.retyped;
    change.given = row.owner != stored->owner;
    change.named = row.name != stored->name;
    if (change.retyped)
        CheckKindChange(session, *stored, row);
    const bool hasChildren = HasChildren(db, row.dbid);
    // What the tree shows below an item it shows as a folder: an item that holds others stays
    // one (or, damaged by an earlier version, becomes one again).
    if (hasChildren && change.retyped && row.type != kBucketFolder)
        Fail(msg::kFolderKeepsKind, {{L"name", stored->name}});
    const Ancestry above = CheckPlacement(db, row, change);
    // Changing an item writes where it is; moving it also writes where it goes. Its owner sets
    // and clears its marks wherever it lies, so that nobody else's writes keep a mark on it.
    if (!OwnedBySessionUser(session, *stored) || !DifferOnlyInMarks(row, *stored))
        CheckWritable(session, *stored);
    if (change.given || change.placed)
        CheckWritable(session, row);
    if (change.given) {
        CheckNotAnotherUsers(session, *stored);
        CheckOwnerGiven(session, row.owner);
    }
    if (change.given || change.placed)
        CheckOwnersAround(session, row, above, change.placed, hasChildren);
    if (Marks(row) != Marks(*stored))
        CheckNotAnotherUsers(session, *stored);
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
    // The item goes with everything below it, so that no item is left without its folder; a
    // chain an earlier version looped ends where it comes round again.
    const std::string below = "WITH RECURSIVE below(dbid) AS (SELECT ?1 UNION SELECT "
                              "buckets.dbid FROM buckets JOIN below ON buckets.parent_dbid = "
                              "below.dbid) ";
    {
        Statement select = db.Prepare(below + "SELECT " + kColumns +
                                      " FROM buckets WHERE dbid IN (SELECT dbid FROM below)");
        select.Bind(1, static_cast<int64_t>(dbid));
        while (select.Step()) {
            const BucketRow stored = ReadRow(select);
            CheckMastership(session, stored);
            // Its owner may always remove an item, wherever another user's writes have left it.
            if (!OwnedBySessionUser(session, stored))
                CheckWritable(session, stored);
        }
    }
    FaultPoint("DeleteBucket");
    Statement permissions = db.Prepare(
        below + "DELETE FROM folder_permissions WHERE folder_dbid IN (SELECT dbid FROM below)");
    permissions.Bind(1, static_cast<int64_t>(dbid));
    permissions.Run();
    Statement remove =
        db.Prepare(below + "DELETE FROM buckets WHERE dbid IN (SELECT dbid FROM below)");
    remove.Bind(1, static_cast<int64_t>(dbid));
    remove.Run();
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

std::vector<BucketEntry> BucketEntries(Connection &db, long owner, long parent, int typeMask,
                                       long entityDefId) {
    Statement select =
        SelectChildren(db, "dbid, type, subtype, owner_dbid, parent_dbid, name, entitydef_id",
                       owner, parent, typeMask, entityDefId);
    std::vector<BucketEntry> entries;
    while (select.Step())
        entries.push_back({static_cast<long>(select.Int(0)), static_cast<int>(select.Int(1)),
                           static_cast<int>(select.Int(2)), static_cast<long>(select.Int(3)),
                           static_cast<long>(select.Int(4)), select.Text(5),
                           static_cast<long>(select.Int(6))});
    return entries;
}

uint64_t BucketDataBytesRead() { return dataBytesRead; }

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
    // Names and places only: the path of a query is made without reading its definition.
    auto select = db.Cached("SELECT name, parent_dbid FROM buckets WHERE dbid = ?1");
    auto step = [&](long item) {
        select->Reset();
        select->Bind(1, static_cast<int64_t>(item));
        return select->Step();
    };
    if (!step(dbid))
        Fail(msg::kUnknownBucket, {{L"id", std::to_wstring(dbid)}});
    std::wstring path;
    // The depth is bounded so that a damaged parent chain cannot loop for ever.
    for (int depth = 0; depth < 1000; ++depth) {
        const std::wstring name = QuoteBucketName(select->Text(0));
        path = path.empty() ? name : name + L"/" + path;
        const long parent = static_cast<long>(select->Int(1));
        if (parent == 0 || !step(parent))
            break;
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
