// Files the desktop writes for the person (chart pictures, reports): a name reduced to safe
// characters, a folder of the person's own for each kind, and a write that replaces the old
// file only when the new one is complete.
#pragma once

#include <afxstr.h>

#include <functional>
#include <string>

namespace lumarc::output {

// `name` reduced to safe characters: letters and digits of any script, blank, "-", "_", "."; no
// separators, no leading dot, at most 100 characters. "" when nothing is left.
CString SafeFileName(const CString &name);

// The folder for files of `kind` ("charts", "reports"): `$LUMARC_HOME/<kind>` when LUMARC_HOME
// is set, else `<temporary folder>/lumarc-<kind>-<uid>` (made 0700). A linked, foreign or
// non-folder place is refused: "" then.
CString OutputFolder(const char *kind);

// Writes `path` through `write` (given a temporary file's path in the same folder, answering
// TRUE when it wrote the whole file) and renames it over `path` only on success; the temporary
// file is removed on failure. TRUE when `path` now holds the new file.
BOOL ReplaceFile(const CString &path, const std::function<BOOL(const std::string &temporary)> &write);

} // namespace lumarc::output
