// The package tool. The record store keeps schemas, not package content, so the tool checks what
// it is asked (syntax, folder, logon, registration, schema) and records the outcome in the
// registry store; a refusal is written to the stream and answered with a non-zero result.
#include "AdPackageUtil.h"

#include "lumarc/packages/PackageRecorder.h"

#include <windows.h>
#include <winreg.h>

#include "AdSession.h"
#include "lumarc/metadata/SessionState.h"
#include "lumarc/store/Locations.h"
#include "lumarc/text.h"

#include <filesystem>
#include <functional>
#include <string>

namespace packages = lumarc::packages;

namespace {

// Status for a well-formed request that is turned down, such as a missing folder or an
// unregistered revision; kUsage (2) answers a vector whose shape or names cannot be used. The
// tests compare against the plain numbers.
constexpr int kRefused = 1;
constexpr int kUsage = 2;

// Takes its own copy and folds it character by character. It is applied to the option words, so
// "-NOCHECKIN" equals "-nocheckin"; names, logins and passwords keep their case.
std::wstring Lower(std::wstring text) {
    for (wchar_t &c : text)
        c = static_cast<wchar_t>(towlower(c));
    return text;
}

// The error_code overload makes a missing or unreadable path come back as false instead of
// throwing out of the tool.
bool IsDirectory(const std::wstring &path) {
    std::error_code error;
    return std::filesystem::is_directory(lumarc::text::ToUtf8(path), error);
}

// Package names and revisions become registry key names, so they may not hold separators.
bool IsPlainName(const std::wstring &text) {
    // An empty text is refused too, since it would leave an empty level in the key path. "Au\dit"
    // would become two key levels, "Au" and "dit", and no longer name one package.
    return !text.empty() && text.find_first_of(L"\\/") == std::wstring::npos;
}

// "Audit" and "3" give kPackagesKey followed by "\Audit\3". PackageRecorder.cpp builds the same
// path for reading, so a change of layout has to be made in both places.
std::wstring RevisionKey(const std::wstring &name, const std::wstring &rev) {
    return std::wstring(packages::kPackagesKey) + L"\\" + name + L"\\" + rev;
}

// Creates the key with its missing parents, or opens it when it exists, and replaces a value of
// the same name. Repeating a command therefore overwrites its record instead of failing.
bool WriteKey(const std::wstring &path, const wchar_t *valueName, const std::wstring &value) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    // The size is in bytes of UTF-16 with the terminator, counted by Utf16Length rather than by
    // value.size() because wchar_t is wider than two bytes on some platforms. "abc" gives (3 + 1)
    // * 2 = 8.
    LSTATUS status =
        RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                       static_cast<DWORD>((lumarc::text::Utf16Length(value) + 1) * 2));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

// The parsed vector of InsertPackage and ApplyToSchema.
struct SetCommand {
    std::wstring dbSet;
    std::wstring login;
    std::wstring password;
    std::wstring schema;
    std::wstring name;
    std::wstring rev;
    bool checkIn = false;
};

bool ParseSetCommand(int argc, const wchar_t *const *argv, bool withSchema, SetCommand &command) {
    // Option, set, login, password, package, revision and flag make 7; ApplyToSchema puts a schema
    // before the package, which makes 8.
    const int expected = withSchema ? 8 : 7;
    if (argc != expected || !argv)
        return false;
    // Every element is checked before any is used, because building a std::wstring from a null
    // pointer is undefined.
    for (int i = 0; i < argc; ++i) {
        if (!argv[i])
            return false;
    }
    if (Lower(argv[0]) != L"-dbset")
        return false;
    // The flag is the last argument in both forms, index 6 or 7, so it can be read before the
    // optional schema is dealt with.
    std::wstring flag = Lower(argv[argc - 1]);
    if (flag != L"-checkin" && flag != L"-nocheckin")
        return false;
    command.checkIn = flag == L"-checkin";
    // A running index lets both forms share the code: without a schema the package is at 4 and the
    // revision at 5, with one they are at 5 and 6.
    int next = 1;
    command.dbSet = argv[next++];
    command.login = argv[next++];
    command.password = argv[next++];
    if (withSchema)
        command.schema = argv[next++];
    command.name = argv[next++];
    command.rev = argv[next++];
    return IsPlainName(command.name) && IsPlainName(command.rev);
}

// A designer session on the set's repository, logged off on every path.
class RepositoryLogon {
public:
    // A refused logon throws from this initializer. The object then never exists, its destructor
    // does not run, and the exception reaches the tool's caller without a logoff being tried.
    explicit RepositoryLogon(const SetCommand &command)
        : session_(AdSessionMgr::DesignerLogon(command.login.c_str(), command.password.c_str(),
                                               L"MASTR", command.dbSet.c_str())) {}
    ~RepositoryLogon() {
        // An exception leaving a destructor would end the process, so a failed logoff is dropped
        // here. MFC exceptions are caught by pointer and have to be released with Delete().
        try {
            AdSessionMgr::DesignerLogoff(session_);
        } catch (CException *ignored) {
            ignored->Delete();
        }
    }
    RepositoryLogon(const RepositoryLogon &) = delete;
    RepositoryLogon &operator=(const RepositoryLogon &) = delete;
    AdSession *get() const { return session_.get(); }

private:
    AdSessionPtr session_;
};

// The registered folder of the revision, or a refusal on the stream.
bool RequireRegistered(const SetCommand &command, std::wostream &out) {
    // Two separate refusals: the revision was never registered, or it was and its folder has
    // disappeared since. The second needs a fresh look at the disk, as RegisterPath checked the
    // folder only at registration time.
    std::optional<std::wstring> folder = packages::RegisteredFolder(command.name, command.rev);
    if (!folder) {
        out << L"Package " << command.name << L" revision " << command.rev
            << L" is not registered.\n";
        return false;
    }
    if (!IsDirectory(*folder)) {
        out << L"The folder \"" << *folder << L"\" of package " << command.name << L" revision "
            << command.rev << L" no longer exists.\n";
        return false;
    }
    return true;
}

// The steps of a command on a connection set: recorded, its arguments read (the usage on
// `out` when they do not fit), the active set resolved, the repository logged on to for the
// command's length and the package found registered; then `body` gives the exit status.
int RunSetCommand(const wchar_t *tool, int argc, const wchar_t *const *argv, bool withSchema,
                  const wchar_t *usage, std::wostream &out,
                  const std::function<int(const SetCommand &, RepositoryLogon &)> &body) {
    // Recording comes before parsing, so malformed vectors and commands that end in a refused
    // logon are kept too.
    packages::RecordPackageCall(tool, argc, argv);
    SetCommand command;
    if (!ParseSetCommand(argc, argv, withSchema, command)) {
        out << usage;
        return kUsage;
    }
    // Resolved before the logon so that the session, the registry keys and the messages all use
    // one set name. In the tests an empty set ends up as "default".
    command.dbSet = lumarc::store::ActiveConnectionSet(command.dbSet);
    // The logon precedes the registration check, so a wrong password throws even for an unknown
    // package. The object lives until the return, which keeps the session open while `body` runs
    // and ends it afterwards.
    RepositoryLogon logon(command);
    if (!RequireRegistered(command, out))
        return kRefused;
    return body(command, logon);
}

} // namespace

AdPackageUtil::AdPackageUtil() = default;
AdPackageUtil::~AdPackageUtil() = default;

int AdPackageUtil::RegisterPath(int argc, const wchar_t *const *argv, std::wostream &out) {
    packages::RecordPackageCall(L"RegisterPath", argc, argv);
    // The count is tested before any element is touched. Unlike the two set commands, this one
    // needs no connection set and no logon.
    if (argc != 3 || !argv || !argv[0] || !argv[1] || !argv[2]) {
        out << L"Usage: RegisterPath <package> <revision> <folder>\n";
        return kUsage;
    }
    std::wstring name = argv[0];
    std::wstring rev = argv[1];
    std::wstring folder = argv[2];
    if (!IsPlainName(name) || !IsPlainName(rev)) {
        out << L"Invalid package name \"" << name << L"\" or revision \"" << rev << L"\".\n";
        return kUsage;
    }
    if (!IsDirectory(folder)) {
        out << L"The package folder \"" << folder << L"\" does not exist.\n";
        return kRefused;
    }
    std::error_code error;
    // A relative folder is made absolute now, because later commands may run from another working
    // directory. If that fails, the text is kept as given.
    std::filesystem::path absolute = std::filesystem::absolute(lumarc::text::ToUtf8(folder), error);
    std::wstring kept = error ? folder : lumarc::text::FromUtf8(absolute.string());
    // Registering a revision again replaces "Folder" and leaves its "Installed" and "Applied"
    // subkeys as they are.
    if (!WriteKey(RevisionKey(name, rev), L"Folder", kept)) {
        out << L"The registration of package " << name << L" revision " << rev
            << L" could not be written.\n";
        return kRefused;
    }
    out << L"Registered package " << name << L" revision " << rev << L" from \"" << kept
        << L"\".\n";
    return 0;
}

int AdPackageUtil::InsertPackage(int argc, const wchar_t *const *argv, std::wostream &out) {
    return RunSetCommand(
        L"InsertPackage", argc, argv, false,
        L"Usage: InsertPackage -dbset <set> <login> <password> <package> <revision> "
        L"-checkin|-nocheckin\n",
        out, [&](const SetCommand &command, RepositoryLogon &) {
            // For Audit revision 3 in set "default" the key ends in "\Audit\3\Installed\default".
            std::wstring installed =
                RevisionKey(command.name, command.rev) + L"\\Installed\\" + command.dbSet;
            // The key's existence is what IsInstalled tests; the value just notes the flag, so "0"
            // still counts as installed.
            if (!WriteKey(installed, L"CheckIn", command.checkIn ? L"1" : L"0")) {
                out << L"The installation could not be recorded.\n";
                return kRefused;
            }
            out << L"Installed package " << command.name << L" revision " << command.rev
                << L" into connection set " << command.dbSet << L".\n";
            return 0;
        });
}

int AdPackageUtil::ApplyToSchema(int argc, const wchar_t *const *argv, std::wostream &out) {
    return RunSetCommand(
        L"ApplyToSchema", argc, argv, true,
        L"Usage: ApplyToSchema -dbset <set> <login> <password> <schema> <package> <revision> "
        L"-checkin|-nocheckin\n",
        out, [&](const SetCommand &command, RepositoryLogon &logon) {
            // Both this check and the schema lookup come before the write, so a refused
            // application leaves no record behind.
            if (!packages::IsInstalled(command.name, command.rev, command.dbSet)) {
                out << L"Package " << command.name << L" revision " << command.rev
                    << L" is not installed in connection set " << command.dbSet << L".\n";
                return kRefused;
            }
            // The schema is looked up through the logged-on session, which is why `body` receives
            // the logon.
            if (!lumarc::metadata::EngineOf(logon.get()).Repo().FindSchema(command.schema)) {
                out << L"The connection set " << command.dbSet << L" has no schema \""
                    << command.schema << L"\".\n";
                return kRefused;
            }
            // One key per set holds one value per schema, named after it. Further schemas add
            // values, and applying to the same schema again overwrites its flag.
            std::wstring applied =
                RevisionKey(command.name, command.rev) + L"\\Applied\\" + command.dbSet;
            if (!WriteKey(applied, command.schema.c_str(), command.checkIn ? L"1" : L"0")) {
                out << L"The application could not be recorded.\n";
                return kRefused;
            }
            out << L"Applied package " << command.name << L" revision " << command.rev
                << L" to schema " << command.schema << L".\n";
            return 0;
        });
}
