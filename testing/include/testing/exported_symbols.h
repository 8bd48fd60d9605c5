// The exports of a built library or program as the dynamic linker sees them, for the tests that
// check a deliverable shows only its own entry points.
#pragma once

#include <set>
#include <string>

namespace lumarc::testing {

// The symbols `file` exports (defined, global or weak, in its dynamic symbol table), C++ names
// demangled as `nm -C` prints them; nm is the judge. The sanitizer runtime's own symbols that a
// sanitized build places in a file are left out. Throws when nm cannot read the file.
std::set<std::string> ExportedSymbols(const std::string &file);

} // namespace lumarc::testing
