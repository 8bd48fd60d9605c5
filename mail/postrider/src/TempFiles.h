// Where postrider writes on the server: the temporary directory ("TEMP", else "TMP", else the
// system's), the names files get there, the output file of a report or chart answer inside the
// request's private folder, and the scrubbing that keeps server paths out of answers.
#pragma once

#include "lumarc/private_folder.h"

#include <string>

namespace postrider {

// "TEMP", else "TMP", else the system's temporary path; no trailing separator. Empty when
// none can be determined.
std::string TemporaryDirectory();

// Longest file name, in bytes of UTF-8, that postrider writes.
constexpr size_t kFileNameLimit = 255;

// A file name reduced to its last part: no separators, never "", "." or ".."; control
// characters and the characters that turn the direction of text (which could make
// "evil\u202Etxt.exe" read as "evilexe.txt") become "_"; a name longer than kFileNameLimit
// bytes is shortened before its extension, which it keeps.
std::wstring SafeFileName(const std::wstring &name, const std::wstring &fallback);

// <folder>/<safe leaf of the item name>.txt, whatever kind of output it holds.
std::string OutputFileName(const std::string &folder, const std::wstring &itemName);

// The text with every path below the temporary directory cut to its last part, so an error
// text that names a file postrider wrote shows no more of the server than the file's name.
std::wstring WithoutServerPaths(const std::wstring &text);

} // namespace postrider
