// Where the store keeps its files: connection sets under $LUMARC_HOME, each naming a schema
// repository (MASTR) and the user databases it lists.
//
//   $LUMARC_HOME/connections.db      registrations: the repository location of each set
//   $LUMARC_HOME/<set>/MASTR.db      a set's repository, unless registered elsewhere
//   $LUMARC_HOME/<set>/<db>.db       a user database, unless the repository lists another path
//
// The active set is the one asked for by name, else the one the environment variable
// MK_TEST_DBSET_NAME names, else "default".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumarc::store {

inline constexpr wchar_t kRepositoryName[] = L"MASTR";
inline constexpr wchar_t kDefaultConnectionSet[] = L"default";
inline constexpr char kConnectionSetVariable[] = "MK_TEST_DBSET_NAME";

// The vendor of the embedded store: a file database whose "database name" is the file's path.
inline constexpr int kVendorSqliteFile = 2;

std::filesystem::path StoreHome();

// Whether a name given from outside can be used as a file or folder name as it is: not empty,
// no "/", "\\" or "..", no control character, none of : * ? " < > | (which the file systems
// the installations move to cannot hold), and below 200 bytes in UTF-8 so that the store's
// suffixes still fit a file name.
bool IsSafeFileName(std::wstring_view name);
// Refuses (kUnsafeDatabaseName) a user database name that IsSafeFileName does not accept.
void CheckDatabaseName(std::wstring_view name);

// `requested` when not empty, else $MK_TEST_DBSET_NAME when set and not empty, else "default".
// A name that IsSafeFileName does not accept, or "." alone, is refused with
// kUnknownConnectionSet.
std::wstring ActiveConnectionSet(std::wstring_view requested);

std::filesystem::path ConnectionSetDirectory(std::wstring_view set);

// Where a set's repository lives and how it was registered.
struct RepositoryLocation {
    std::wstring connectionSet;
    int vendor = kVendorSqliteFile;
    std::wstring server;
    std::filesystem::path path;
    std::wstring readOnlyUser;
    std::wstring connectOptions;
};

// The registered location of the set's repository, or the default path in the set's folder.
RepositoryLocation LocateRepository(std::wstring_view set);

// Records (or replaces) the registration of a set; the registration is one atomic write.
void RegisterRepository(const RepositoryLocation &location);

// The most recently registered repository, if any set was ever registered.
std::optional<RepositoryLocation> LastRegisteredRepository();

// The sets that have a repository: registered ones and folders holding a MASTR.db (hidden
// folders, which are sets still being built, excepted), sorted.
std::vector<std::wstring> ConnectionSets();

// Default place of a user database file in a set's folder (the name is checked first).
std::filesystem::path DefaultDatabasePath(std::wstring_view set, std::wstring_view database);

} // namespace lumarc::store
