// Where the desktop puts files it writes for the person (chart pictures, reports): a name reduced
// to safe characters and a folder of the person's own for each kind. The files themselves are
// written by the one replacing writer (lumarc/ReplacingFile.h).
#pragma once

#include <afxstr.h>

namespace lumarc::output {

// `name` reduced to safe characters: letters and digits of any script, blank, "-", "_", "."; no
// separators, no leading dot, at most 100 characters. "" when nothing is left.
CString SafeFileName(const CString &name);

// The folder for files of `kind` ("charts", "reports"): `$LUMARC_HOME/<kind>` when LUMARC_HOME
// is set, else `<temporary folder>/lumarc-<kind>-<uid>` (made 0700). A linked, foreign or
// non-folder place is refused: "" then.
CString OutputFolder(const char *kind);

} // namespace lumarc::output
