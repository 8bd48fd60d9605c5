// Where postrider writes on the server: the temporary directory ("TEMP", else "TMP", else the
// system's), a private folder per mail for attachment copies that removes itself, and the
// output file of a report or chart answer.
#pragma once

#include <string>

namespace postrider {

// "TEMP", else "TMP", else the system's temporary path; no trailing separator. Empty when
// none can be determined.
std::string TemporaryDirectory();

// A file name reduced to its last part: no separators, never "", "." or "..".
std::wstring SafeFileName(const std::wstring &name, const std::wstring &fallback);

// <temporary directory>/<leaf of the item name>.txt, whatever kind of output it holds.
std::string GetTempFileName(const std::wstring &itemName);

// A folder only this process uses, made on first need below the temporary directory and
// removed with everything in it when the object goes.
class PrivateFolder {
public:
    PrivateFolder() = default;
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;

    // The folder, made now when it does not exist yet; empty when it cannot be made.
    const std::string &Path();

private:
    std::string path_;
};

} // namespace postrider
