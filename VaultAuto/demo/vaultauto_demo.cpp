// VaultAuto's demo step, written as an installer script would be: it registers the server,
// moves a blank template connection set into the installation's data folder with LMDBSetup,
// connects the client to it, designs the sample record types with VaultAutoObject, upgrades the
// user database to the new schema revision, and shows what it made.
//
// usage: vaultauto_demo [connection set] [path of libVaultAuto.so]
#include "atlbase.h"
#include "lumarc/com/server_library.h"
#include "lumarc/store/Locations.h"
#include "lumarc/store/Repository.h"
#include "lumarc/store/Setup.h"
#include "lumarc/text.h"
#include "objbase.h"
#include "oleauto.h"
#include "windows.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// PlaceBlankTemplate creates the connection set with this name and password, and Run hands the
// same pair to each move, connect and login call, so both uses must stay in step.
const wchar_t kAdmin[] = L"admin";
const wchar_t kAdminPassword[] = L"admin-secret";
const wchar_t kSchema[] = L"Sample";
// Run also builds the file name of the moved database from this, giving SAMPL.db.
const wchar_t kDatabase[] = L"SAMPL";

// Field kinds, passed to UpgradeFieldDef as plain integers. In the sample table, kReference is the
// one kind whose rows also name a related type.
constexpr int kText = 1;
constexpr int kMultiLineText = 2;
constexpr int kInteger = 3;
constexpr int kDateTime = 4;
constexpr int kReference = 5;

std::string Utf8(const std::wstring &text) { return lumarc::text::ToUtf8(text); }

// A failed call ends the demo with the text the server reported.
struct CallFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Creates an in-process object from its ProgID and calls its members late-bound through IDispatch.
// The destructor releases the object, so an instance must end while the Apartment still exists;
// Run keeps each one in an inner block.
class Automation {
public:
    explicit Automation(const wchar_t *progId) : progId_(progId) {
        CLSID clsid;
        HRESULT hr = CLSIDFromProgID(progId, &clsid);
        // Skipped when the ProgID did not resolve, so the single check below covers both steps.
        if (SUCCEEDED(hr))
            hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                  reinterpret_cast<void **>(&object_));
        if (FAILED(hr))
            throw CallFailed("cannot create " + Utf8(progId));
    }

    // Calls the member by name, as a script does, with the arguments in natural order.
    CComVariant Call(const wchar_t *member, std::vector<CComVariant> arguments = {}) {
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR name = const_cast<LPOLESTR>(member);
        // Built up front because both failure messages name the object and the member, such as
        // VaultAuto.LMDBSetup.MoveUserDB.
        std::string what = Utf8(progId_) + "." + Utf8(member);
        if (FAILED(object_->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id)))
            throw CallFailed(what + ": no such member");
        // Invoke takes its arguments last first: for CheckoutSchema(schema, comment) the comment
        // sits in slot 0. These are shallow copies without destructors, so `arguments` still owns
        // the strings and has to outlive the call.
        std::vector<VARIANTARG> reversed(arguments.rbegin(), arguments.rend());
        DISPPARAMS parameters{reversed.empty() ? nullptr : reversed.data(), nullptr,
                              static_cast<UINT>(reversed.size()), 0};
        EXCEPINFO exception{};
        UINT argumentError = 0;
        CComVariant result;
        HRESULT hr = object_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                     &parameters, &result, &exception, &argumentError);
        // The description is copied before its BSTR is freed, and the three strings are freed
        // before the result is checked, so neither outcome leaks them. A server that reports no
        // description leaves this text empty.
        std::wstring description = exception.bstrDescription ? exception.bstrDescription : L"";
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
        if (FAILED(hr))
            throw CallFailed(what + " failed: " + Utf8(description));
        return result;
    }

private:
    // Kept only for the failure messages of Call.
    std::wstring progId_;
    CComPtr<IDispatch> object_;
};

// The variant allocates its own copy of the characters, so passing a temporary string is fine.
CComVariant Text(const std::wstring &text) { return CComVariant(text.c_str()); }

// The COM apartment of the demo's thread.
class Apartment {
public:
    // When this throws, the destructor does not run, so a failed CoInitialize is not matched by a
    // CoUninitialize. A repeated initialization reports S_FALSE, which passes the check and does
    // need the matching call.
    Apartment() {
        if (FAILED(CoInitialize(nullptr)))
            throw CallFailed("CoInitialize failed");
    }
    ~Apartment() { CoUninitialize(); }
    Apartment(const Apartment &) = delete;
    Apartment &operator=(const Apartment &) = delete;
};

// Follows the link to the running binary, so the result does not depend on the directory the demo
// was started from. Only when the link cannot be read does the current directory stand in.
fs::path OwnFolder() {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::current_path() : self.parent_path();
}

// The server beside the installed demo (Lumarc/demo/..), or in the build tree's lib folder.
std::wstring FindVaultAuto() {
    fs::path here = OwnFolder();
    // The order matters: the installed place is tried first, and the first file that exists wins.
    for (const fs::path &candidate :
         {here / ".." / "libVaultAuto.so", here / ".." / "lib" / "libVaultAuto.so"}) {
        // Resolves the \"..\" parts and links, so the path that gets registered is a direct one.
        if (fs::exists(candidate))
            return lumarc::text::FromUtf8(fs::weakly_canonical(candidate).string());
    }
    throw CallFailed("libVaultAuto.so not found beside " + here.string());
}

// The blank template an installer ships: the connection set with its administrator, the schema
// at an empty first revision and a user database following it. VaultAuto's interfaces move,
// connect and design databases but have no member that makes a first repository or database,
// so this one step stands for the template files.
void PlaceBlankTemplate(const std::wstring &set) {
    // The set has to exist before LocateRepository can give the path of its repository.
    lumarc::store::CreateConnectionSet(set, kAdmin, kAdminPassword, {});
    lumarc::store::Repository repository(lumarc::store::LocateRepository(set).path);
    // The administrator was made with the set just above; this id is then recorded for both the
    // schema and its check-in.
    long admin = repository.FindUser(kAdmin)->dbid;
    long schema = repository.CreateSchema(kSchema, admin, L"blank template");
    // The empty revision is checked in before CreateDatabase makes the database that follows the
    // schema.
    repository.CheckIn(schema, admin, L"blank template");
    lumarc::store::NewDatabase database;
    database.name = kDatabase;
    database.description = L"Sample database";
    database.schema = kSchema;
    lumarc::store::CreateDatabase(repository, set, database);
}

// Needs an object that is logged in and has the schema checked out. It works in three passes,
// types, fields and then keys, so a reference such as Defect.customer finds Customer already made
// whatever the order of the rows.
void DesignSampleTypes(Automation &design) {
    struct Field {
        const wchar_t *type;
        const wchar_t *name;
        int kind;
        const wchar_t *related;
    };
    // ShowWhatWasMade lists the same four names, so a type added here has to be added there to be
    // shown.
    const wchar_t *types[] = {L"Customer", L"Text", L"Email_Rule", L"Defect"};
    const Field fields[] = {
        {L"Customer", L"name", kText, L""},
        {L"Customer", L"phone", kText, L""},
        {L"Customer", L"email", kText, L""},
        {L"Customer", L"notes", kMultiLineText, L""},
        {L"Text", L"subject", kText, L""},
        {L"Text", L"body", kMultiLineText, L""},
        {L"Email_Rule", L"name", kText, L""},
        {L"Email_Rule", L"entity_def", kText, L""},
        {L"Email_Rule", L"filter_query", kMultiLineText, L""},
        {L"Email_Rule", L"to_user", kReference, L"users"},
        {L"Defect", L"headline", kText, L""},
        {L"Defect", L"description", kMultiLineText, L""},
        {L"Defect", L"severity", kText, L""},
        {L"Defect", L"priority", kInteger, L""},
        {L"Defect", L"due", kDateTime, L""},
        {L"Defect", L"customer", kReference, L"Customer"},
    };
    for (const wchar_t *type : types) {
        design.Call(L"CreateEntityDef", {Text(type)});
        std::printf("  record type %s\n", Utf8(type).c_str());
    }
    // Fields that refer to nothing pass an empty related type, so every call has the same four
    // arguments.
    for (const Field &field : fields)
        design.Call(L"UpgradeFieldDef", {Text(field.type), Text(field.name),
                                         CComVariant(field.kind), Text(field.related)});
    // One key field per type. Each pair repeats a row of the field table, so renaming a field
    // there means renaming it here.
    const std::pair<const wchar_t *, const wchar_t *> keys[] = {{L"Customer", L"name"},
                                                                {L"Text", L"subject"},
                                                                {L"Email_Rule", L"name"},
                                                                {L"Defect", L"headline"}};
    for (const auto &key : keys)
        design.Call(L"SetUniqueKey", {Text(key.first), Text(key.second), CComVariant(1)});
}

// The sqlite3 library opened read-only on a file the demo made.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const fs::path &path) {
        // Read-only mode makes a missing file an error instead of creating an empty one.
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            // The message belongs to the handle, so it is copied before the close. SQLite leaves
            // the handle null only when it could not allocate one.
            std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
            // A failed open usually still yields a handle, and the destructor does not run for a
            // constructor that throws, so it is closed here.
            sqlite3_close(db_);
            throw CallFailed("cannot read " + path.string() + ": " + message);
        }
    }
    ~ReadOnlyFile() { sqlite3_close(db_); }
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

    // Returns the first column of each row as text, with NULL turned into an empty string.
    std::vector<std::string> Column(const std::string &sql) {
        std::vector<std::string> values;
        sqlite3_stmt *statement = nullptr;
        // A failed prepare leaves the statement null, so there is nothing to finalize before
        // throwing.
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw CallFailed(std::string("query failed: ") + sqlite3_errmsg(db_));
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // SQLite owns this text and drops it at the next step or at finalize, hence the copy
            // into `values`.
            const unsigned char *text = sqlite3_column_text(statement, 0);
            values.emplace_back(text ? reinterpret_cast<const char *>(text) : "");
        }
        sqlite3_finalize(statement);
        return values;
    }

private:
    sqlite3 *db_ = nullptr;
};

// Reads both files through SQLite directly instead of asking VaultAuto, so the listing shows what
// really reached the disk.
void ShowWhatWasMade(const fs::path &repository, const fs::path &database) {
    ReadOnlyFile master(repository);
    std::printf("Schema repository %s\n", repository.c_str());
    for (const std::string &line : master.Column(
             "SELECT s.name || ' revision ' || r.schema_rev || ': ' || r.comment FROM "
             "schemas s JOIN schema_revs r ON r.schema_id = s.schema_id ORDER BY r.schema_rev"))
        std::printf("  schema %s\n", line.c_str());
    ReadOnlyFile data(database);
    std::printf("User database %s\n", database.c_str());
    for (const std::string &type : {std::string("Customer"), std::string("Text"),
                                    std::string("Email_Rule"), std::string("Defect")}) {
        // The name is pasted into the query between quotes, which works because these fixed names
        // contain none. A missing table yields no rows, and its line then shows the name alone.
        std::vector<std::string> columns =
            data.Column("SELECT name FROM pragma_table_info('" + type + "')");
        std::string joined;
        for (const std::string &column : columns)
            joined += (joined.empty() ? "" : ", ") + column;
        // The width of 10 fits Email_Rule, the longest name, so the column lists line up.
        std::printf("  table %-10s %s\n", type.c_str(), joined.c_str());
    }
}

// The order of the steps is fixed: registration makes the ProgIDs resolvable, the template gives
// LMDBSetup something to move, and the design work then runs against the moved files.
int Run(const std::wstring &set, const std::wstring &vaultAuto) {
    // Declared first so that it is destroyed last, after the automation objects, even when a step
    // throws.
    Apartment apartment;
    HRESULT hr = lumarc::com::RegisterServerLibrary(lumarc::com::PlatformLibraryPath(L"comanchor"));
    // Tried only when comanchor registered, so the check below covers both libraries.
    if (SUCCEEDED(hr))
        hr = lumarc::com::RegisterServerLibrary(vaultAuto);
    if (FAILED(hr))
        throw CallFailed("registering VaultAuto failed");
    std::printf("VaultAuto registered from %s\n", Utf8(vaultAuto).c_str());

    PlaceBlankTemplate(set);
    // The set's own folder holds the template; the installation's files go beside it.
    fs::path home = lumarc::store::LocateRepository(set).path.parent_path().parent_path();
    // Going up two levels from the repository file leaves the set's folder: /x/VAULTDEMO/file
    // gives /x, and the data folder becomes /x/VAULTDEMO-data.
    fs::path data = home / (Utf8(set) + "-data");
    fs::create_directories(data);
    fs::path repository = data / "MASTR.db";
    fs::path database = data / (Utf8(kDatabase) + ".db");
    std::printf("Blank template of connection set %s placed\n", Utf8(set).c_str());

    {
        Automation setup(L"VaultAuto.LMDBSetup");
        // Comes first because the later calls, MoveMasterDb among them, carry no set name.
        setup.Call(L"SetActiveDBSet", {Text(set)});
        CComVariant options = setup.Call(L"GetDefaultConnectOptions", {Text(L"SQLITE")});
        // Anything but a non-null string is shown as empty.
        std::printf("LMDBSetup: default connect options of SQLITE: \"%s\"\n",
                    options.vt == VT_BSTR && options.bstrVal ? Utf8(options.bstrVal).c_str() : "");
        std::wstring master = lumarc::text::FromUtf8(repository.string());
        // Arguments are matched by position, so the options left blank still need their empty
        // texts. The new path is the fifth here, the third in ConnectToMaster and the sixth in
        // MoveUserDB.
        setup.Call(L"MoveMasterDb", {Text(kAdmin), Text(kAdminPassword), Text(L"SQLITE"), Text(L""),
                                     Text(master), Text(L""), Text(L""), Text(L""), Text(L""),
                                     Text(L""), Text(L""), Text(L""), Text(L""), Text(L"")});
        std::printf("LMDBSetup: schema repository moved to %s\n", repository.c_str());
        // Uses the same path text as the move, so the client opens the repository at its new
        // place.
        setup.Call(L"ConnectToMaster", {Text(L"SQLITE"), Text(L""), Text(master), Text(L""),
                                        Text(L""), Text(kAdmin), Text(kAdminPassword), Text(L"")});
        std::printf("LMDBSetup: client connected to it (code page %u)\n", GetACP());
        setup.Call(L"MoveUserDB",
                   {Text(kAdmin), Text(kAdminPassword), Text(kDatabase), Text(L"SQLITE"), Text(L""),
                    Text(lumarc::text::FromUtf8(database.string())), Text(L""), Text(L""),
                    Text(L""), Text(L""), Text(L""), Text(L""), Text(L"")});
        std::printf("LMDBSetup: user database %s moved to %s\n", Utf8(kDatabase).c_str(),
                    database.c_str());
        // Both unlock calls name their database by the path it was moved to, so they have to
        // follow the moves.
        setup.Call(L"UnlockMasterDB",
                   {Text(L"SQLITE"), Text(L""), Text(master), Text(L""), Text(L""), Text(L"")});
        setup.Call(L"UnlockUserDB",
                   {Text(L"SQLITE"), Text(L""), Text(lumarc::text::FromUtf8(database.string())),
                    Text(L""), Text(L""), Text(L"")});
        std::printf("LMDBSetup: repository and user database unlocked\n");
    }
    {
        // The LMDBSetup object has been released by the end of the block above, before this one is
        // created.
        Automation design(L"VaultAuto.VaultAutoObject");
        design.Call(L"Login", {Text(L"MASTR"), Text(kAdmin), Text(kAdminPassword), Text(set)});
        // Opens the schema for the design calls; their changes become a revision at CheckinSchema.
        design.Call(L"CheckoutSchema", {Text(kSchema), Text(L"sample record types")});
        std::printf("VaultAutoObject: schema %s checked out\n", Utf8(kSchema).c_str());
        DesignSampleTypes(design);
        // The check-in has to come before UpgradeDatabase, which brings the user database to the
        // revision made here.
        design.Call(L"CheckinSchema", {Text(L"sample record types")});
        design.Call(L"UpgradeDatabase", {Text(kDatabase)});
        design.Call(L"Logoff");
        std::printf("VaultAutoObject: schema checked in, %s upgraded to it\n",
                    Utf8(kDatabase).c_str());
    }
    // Runs after the logoff and after the design object is released, so the files are read once
    // that work has ended.
    ShowWhatWasMade(repository, database);
    // Both automation objects are gone by now while the apartment is still open, so their
    // libraries can be unloaded here.
    CoFreeUnusedLibraries();
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    std::wstring set = argc > 1 ? lumarc::text::FromUtf8(argv[1]) : L"VAULTDEMO";
    try {
        // Inside the try so that a failed search is reported like any other error. The search runs
        // only when no path was given.
        std::wstring vaultAuto = argc > 2 ? lumarc::text::FromUtf8(argv[2]) : FindVaultAuto();
        return Run(set, vaultAuto);
    } catch (const std::exception &error) {
        // CallFailed and the filesystem errors both derive from std::exception, so either ends as
        // one line on stderr and exit code 1.
        std::fprintf(stderr, "vaultauto_demo: %s\n", error.what());
        return 1;
    }
}
