// A connection for queries: opened read-only on a user database, and, for SQL written by hand,
// with an authorizer that allows reading and nothing else (no writes, no ATTACH, no PRAGMA).
#pragma once

#include "lumarc/store/Sqlite.h"

#include <filesystem>
#include <memory>

namespace lumarc::store {

std::unique_ptr<Connection> OpenReadingConnection(const std::filesystem::path &path,
                                                  bool onlyReading);

} // namespace lumarc::store
