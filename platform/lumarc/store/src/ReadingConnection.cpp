// Read-only query connections; the authorizer is what keeps hand-written SQL from changing data
// or reaching other files.
#include "lumarc/store/ReadingConnection.h"

#include <sqlite3.h>

namespace lumarc::store {
namespace {

int AllowReadingOnly(void *, int action, const char *, const char *, const char *, const char *) {
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    default:
        return SQLITE_DENY;
    }
}

} // namespace

std::unique_ptr<Connection> OpenReadingConnection(const std::filesystem::path &path,
                                                  bool onlyReading) {
    auto connection = std::make_unique<Connection>(path, Connection::Mode::ReadOnly);
    if (onlyReading)
        sqlite3_set_authorizer(connection->Handle(), AllowReadingOnly, nullptr);
    return connection;
}

} // namespace lumarc::store
