// Where files written for the person go (see OutputFiles.h): chart pictures and report pages share
// these rules, so every such file lands in a folder of the person's own.
#include "OutputFiles.h"

#include <lumarc/home.h>
#include <lumarc/text.h>
#include <windows.h>

#include <unicode/uchar.h>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace lumarc::output {

namespace {

// Longest name kept, in characters (the caller's extension added after it).
constexpr size_t kMaxNameCharacters = 100;
// File names are limited in bytes; a name of wide characters must still fit with an extension.
constexpr size_t kMaxNameBytes = 240;

CString Wide(const std::string &text) { return lumarc::text::FromUtf8(text).c_str(); }

bool OwnedDirectory(const std::string &folder) {
    struct stat status {};
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::geteuid();
}

} // namespace

CString SafeFileName(const CString &name) {
    std::wstring safe;
    for (int i = 0; i < name.GetLength(); ++i) {
        const auto c = static_cast<UChar32>(name[i]);
        const bool kept =
            u_isalpha(c) || u_isdigit(c) || c == L' ' || c == L'-' || c == L'_' || c == L'.';
        safe.push_back(kept ? static_cast<wchar_t>(c) : L'_');
    }
    const size_t first = safe.find_first_not_of(L". ");
    safe = first == std::wstring::npos ? std::wstring() : safe.substr(first);
    if (safe.size() > kMaxNameCharacters)
        safe.resize(kMaxNameCharacters);
    while (!safe.empty() && lumarc::text::ToUtf8(safe).size() > kMaxNameBytes)
        safe.pop_back();
    while (!safe.empty() && safe.back() == L' ')
        safe.pop_back();
    return CString(safe.c_str());
}

CString OutputFolder(const char *kind) {
    std::string folder;
    const char *home = std::getenv("LUMARC_HOME");
    if (home != nullptr && *home != '\0') {
        folder = lumarc::win::HomeDirectory() + "/" + kind;
    } else {
        wchar_t temp[MAX_PATH + 1] = {};
        const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
        if (length == 0 || length > MAX_PATH)
            return CString();
        folder = lumarc::text::ToUtf8(temp);
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        folder += "/lumarc-" + std::string(kind) + "-" + std::to_string(::geteuid());
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return CString();
    // Files never go through a link someone else laid, nor into a folder another user owns.
    if (!OwnedDirectory(folder))
        return CString();
    return Wide(folder);
}

} // namespace lumarc::output
