// The per-user folder of the system's own state (the registry file, stores, keys).
#pragma once

#include <string>

namespace lumarc::win {

// $LUMARC_HOME when set and not empty, else $HOME/.lumarc (the password database's home when
// $HOME is missing). The folder is created, mode 0700, when missing; the path has no trailing '/'.
std::string HomeDirectory();

// The same path without creating anything.
std::string HomePath();

} // namespace lumarc::win
