// Shared pieces of the platwin tests: environment changes undone after each test, the paths of
// the helper program and test libraries, and reading what the helper records.
#pragma once

#include "testing/private_home.h"

#include <string>
#include <vector>

namespace wintest {

// Sets (or, with null, removes) an environment variable for the life of the object.
using ScopedEnv = lumarc::testing::ScopedEnvironmentVariable;

// How long a test waits for a child it started to end (milliseconds): it only stops a test whose
// child hangs, it measures nothing.
constexpr unsigned kChildTimeLimitMs = 30000;

std::string HelperPath();
std::string LibraryDir();
std::wstring Wide(const std::string &utf8);
// Bytes as lower-case hexadecimal digits, two a byte (how python3 is handed and answers them).
std::string Hex(const std::string &bytes);

// The NUL-terminated fields the helper's "record" mode writes.
std::vector<std::string> Fields(const std::string &record);

} // namespace wintest
