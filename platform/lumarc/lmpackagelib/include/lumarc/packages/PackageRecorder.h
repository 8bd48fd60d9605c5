// What the package tool was asked and what it keeps: every argument vector it received (for
// tests and diagnostics) and the package state kept in the registry store.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lumarc::packages {

struct PackageCall {
    std::wstring operation; // "RegisterPath", "InsertPackage", "ApplyToSchema"
    std::vector<std::wstring> arguments;
};

// Every call since the library loaded (or since the last clear), oldest first.
std::vector<PackageCall> RecordedPackageCalls();
void ClearRecordedPackageCalls();
void RecordPackageCall(const wchar_t *operation, int argc, const wchar_t *const *argv);

// The registry key (under HKEY_LOCAL_MACHINE) that holds the package state: one subkey per
// package and revision with the value "Folder", and under it "Installed\<set>" and
// "Applied\<set>" (value name the schema).
extern const wchar_t kPackagesKey[];

// The folder registered for the revision, if any.
std::optional<std::wstring> RegisteredFolder(const std::wstring &name, const std::wstring &rev);
// Whether the revision is installed in the set, and to which schemas of the set it is applied.
bool IsInstalled(const std::wstring &name, const std::wstring &rev, const std::wstring &dbSet);
std::vector<std::wstring> AppliedSchemas(const std::wstring &name, const std::wstring &rev,
                                         const std::wstring &dbSet);

} // namespace lumarc::packages
