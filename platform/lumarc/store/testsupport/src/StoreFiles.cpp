// Looking up the files of a connection set (see StoreFiles.h).
#include "lumarc/store/testing/StoreFiles.h"

#include "lumarc/store/Locations.h"
#include "lumarc/store/Repository.h"

#include <optional>

namespace lumarc::store::testing {

std::filesystem::path RepositoryFile(const std::wstring &set) {
    return LocateRepository(ActiveConnectionSet(set)).path;
}

std::filesystem::path DatabaseFile(const std::wstring &database, const std::wstring &set) {
    Repository repository(RepositoryFile(set));
    std::optional<DatabaseEntry> entry = repository.FindDatabase(database);
    return entry ? entry->path : std::filesystem::path();
}

} // namespace lumarc::store::testing
