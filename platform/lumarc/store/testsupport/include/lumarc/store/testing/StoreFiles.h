// Where the files of a connection set are: the repository and the databases it lists. Shared by
// the tests' support and the bulk loader, which benchmarks use without a test main.
#pragma once

#include <filesystem>
#include <string>

namespace lumarc::store::testing {

std::filesystem::path RepositoryFile(const std::wstring &set = L"");
// The file of the database named `database` in the set's repository; empty when it has none.
std::filesystem::path DatabaseFile(const std::wstring &database, const std::wstring &set = L"");

} // namespace lumarc::store::testing
