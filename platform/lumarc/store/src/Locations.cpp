// Connection sets: name resolution, default paths and the registration file.
#include "lumarc/store/Locations.h"

#include "lumarc/store/Sqlite.h"
#include "lumarc/store/StoreError.h"

#include "lumarc/home.h"
#include "lumarc/text.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace lumarc::store {
namespace {

namespace fs = std::filesystem;

// `name_key` holds the case-folded name, so two spellings of one set share a row, while `name`
// keeps the spelling given. `registered_seq` records the order of registration.
constexpr char kRegistrationSchema[] = R"sql(
CREATE TABLE IF NOT EXISTS connection_sets (
    name_key TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    vendor INTEGER NOT NULL,
    server TEXT NOT NULL DEFAULT '',
    path TEXT NOT NULL,
    read_only_user TEXT NOT NULL DEFAULT '',
    connect_options TEXT NOT NULL DEFAULT '',
    registered_seq INTEGER NOT NULL
);
)sql";

fs::path RegistrationPath() { return StoreHome() / "connections.db"; }

// IsSafeFileName lets a single dot through, but as a set name it would mean the home folder
// itself.
bool IsUsableSetName(std::wstring_view name) { return name != L"." && IsSafeFileName(name); }

// The column numbers follow the select list of kSelectLocation, so the two must change together.
RepositoryLocation ReadLocation(const Statement &row) {
    RepositoryLocation location;
    location.connectionSet = row.Text(0);
    location.vendor = static_cast<int>(row.Int(1));
    location.server = row.Text(2);
    location.path = fs::path(row.Utf8(3));
    location.readOnlyUser = row.Text(4);
    location.connectOptions = row.Text(5);
    return location;
}

constexpr char kSelectLocation[] =
    "SELECT name, vendor, server, path, read_only_user, connect_options FROM connection_sets";

} // namespace

// Besides separators, wildcards and control characters, two dots in a row are refused anywhere, so
// "a..b" fails as well as "..".
bool IsSafeFileName(std::wstring_view name) {
    if (name.empty() || name.find(L"..") != std::wstring_view::npos)
        return false;
    for (wchar_t c : name) {
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) ||
            std::wstring_view(L"/\\:*?\"<>|").find(c) != std::wstring_view::npos)
            return false;
    }
    // The limit counts UTF-8 bytes, not characters: 100 characters of two bytes each make 200 and
    // are refused.
    return text::ToUtf8(name).size() < 200;
}

void CheckDatabaseName(std::wstring_view name) {
    if (!IsSafeFileName(name))
        Fail(msg::kUnsafeDatabaseName, {{L"name", std::wstring(name)}});
}

fs::path StoreHome() { return fs::path(win::HomeDirectory()); }

// The argument comes first, then the environment variable, then the default. A variable set to
// empty text counts as unset. The name is checked whichever source it came from.
std::wstring ActiveConnectionSet(std::wstring_view requested) {
    std::wstring name(requested);
    if (name.empty()) {
        const char *variable = std::getenv(kConnectionSetVariable);
        if (variable && *variable)
            name = text::FromUtf8(variable);
    }
    if (name.empty())
        name = kDefaultConnectionSet;
    if (!IsUsableSetName(name))
        Fail(msg::kUnknownConnectionSet, {{L"dbset", name}});
    return name;
}

fs::path ConnectionSetDirectory(std::wstring_view set) {
    // Set names compare without case, as registered ones do: "DEFAULT" finds the folder "default".
    fs::path home = StoreHome();
    // An exact match is tried first, so where the file system tells case apart, the folder spelled
    // as asked wins over one that differs only in case.
    fs::path exact = home / text::ToUtf8(set);
    std::error_code error;
    if (fs::exists(exact, error))
        return exact;
    std::wstring wanted = text::FoldCase(set);
    // With the error code, a home folder that cannot be opened gives an empty loop instead of an
    // exception.
    for (const fs::directory_entry &entry : fs::directory_iterator(home, error)) {
        if (entry.is_directory(error) &&
            text::FoldCase(text::FromUtf8(entry.path().filename().string())) == wanted)
            return entry.path();
    }
    // Nothing matched, so the returned path names a folder that was not found; it is where a new
    // set of that name would go.
    return exact;
}

// Set "default" and database "ABC" give default/ABC.db under the home folder, unless a folder of
// that set exists in another case. The database name is checked before it becomes part of a path.
fs::path DefaultDatabasePath(std::wstring_view set, std::wstring_view database) {
    CheckDatabaseName(database);
    return ConnectionSetDirectory(set) / (text::ToUtf8(database) + ".db");
}

// A registered location wins over the default path. The file is opened only if it exists, and
// read-only, so a lookup does not create it.
RepositoryLocation LocateRepository(std::wstring_view set) {
    fs::path registration = RegistrationPath();
    if (fs::exists(registration)) {
        Connection db(registration, Connection::Mode::ReadOnly);
        if (db.TableExists(L"connection_sets")) {
            Statement row = db.Prepare(std::string(kSelectLocation) + " WHERE name_key = ?1");
            row.Bind(1, text::FoldCase(set));
            if (row.Step())
                return ReadLocation(row);
        }
    }
    RepositoryLocation location;
    location.connectionSet = std::wstring(set);
    location.path = ConnectionSetDirectory(set) / (text::ToUtf8(kRepositoryName) + ".db");
    return location;
}

// Registering a set again replaces its row, found by the folded name, and gives it a new number,
// which makes it the last registered one.
void RegisterRepository(const RepositoryLocation &location) {
    if (!IsUsableSetName(location.connectionSet))
        Fail(msg::kUnknownConnectionSet, {{L"dbset", location.connectionSet}});
    Connection db(RegistrationPath(), Connection::Mode::Create);
    db.Exec(kRegistrationSchema);
    Transaction transaction(db);
    // The number is read inside the transaction that writes it. An empty table gives 1; with 3 as
    // the highest number the next is 4.
    Statement next = db.Prepare("SELECT COALESCE(MAX(registered_seq), 0) + 1 FROM connection_sets");
    next.Step();
    int64_t seq = next.Int(0);
    Statement write = db.Prepare(
        "INSERT OR REPLACE INTO connection_sets (name_key, name, vendor, server, path, "
        "read_only_user, connect_options, registered_seq) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    write.Bind(1, text::FoldCase(location.connectionSet))
        .Bind(2, location.connectionSet)
        .Bind(3, location.vendor)
        .Bind(4, location.server)
        .BindUtf8(5, location.path.string())
        .Bind(6, location.readOnlyUser)
        .Bind(7, location.connectOptions)
        .Bind(8, seq);
    write.Run();
    transaction.Commit();
}

// Returns nothing when the file, its table or any row is missing; otherwise the row with the
// highest `registered_seq`.
std::optional<RepositoryLocation> LastRegisteredRepository() {
    fs::path registration = RegistrationPath();
    if (!fs::exists(registration))
        return std::nullopt;
    Connection db(registration, Connection::Mode::ReadOnly);
    if (!db.TableExists(L"connection_sets"))
        return std::nullopt;
    Statement row =
        db.Prepare(std::string(kSelectLocation) + " ORDER BY registered_seq DESC LIMIT 1");
    if (!row.Step())
        return std::nullopt;
    return ReadLocation(row);
}

// Joins registered names with folders found under the home folder. The set sorts them and keeps a
// name spelled the same in both places once.
std::vector<std::wstring> ConnectionSets() {
    std::set<std::wstring> names;
    fs::path registration = RegistrationPath();
    if (fs::exists(registration)) {
        Connection db(registration, Connection::Mode::ReadOnly);
        if (db.TableExists(L"connection_sets")) {
            Statement rows = db.Prepare("SELECT name FROM connection_sets");
            while (rows.Step())
                names.insert(rows.Text(0));
        }
    }
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(StoreHome(), error)) {
        // Hidden folders are sets still being built (see the sample installation), not sets.
        if (entry.path().filename().string().rfind('.', 0) == 0)
            continue;
        // A folder counts only when it holds this file, so unrelated folders are not listed.
        if (entry.is_directory() && fs::exists(entry.path() / "MASTR.db"))
            names.insert(text::FromUtf8(entry.path().filename().string()));
    }
    return std::vector<std::wstring>(names.begin(), names.end());
}

} // namespace lumarc::store
