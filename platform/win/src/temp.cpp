// The temporary folder, unique temporary file names and private temporary folders.
#include "errno_map.h"
#include "lumarc/private_folder.h"
#include "lumarc/text.h"
#include "winbase.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// Picks the temporary folder from the environment and serves it in two ways: GetTempPathW reports
// it with a trailing slash, and PrivateFolder creates a directory below it on the first call of
// Path and removes it on destruction. GetTempFileNameW works in the folder its caller names
// instead. An empty variable counts as unset, so the result here is never empty and callers may
// look at its last character.
std::string TempFolder() {
    for (const char *name : {"TEMP", "TMP", "TMPDIR"}) {
        const char *value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return "/tmp";
}

// Only the low 16 bits count, at most four hex digits: 0x1A2B3 with prefix "abc" gives
// "abcA2B3.TMP".
std::wstring TempName(const std::wstring &folder, const std::wstring &prefix, UINT unique) {
    wchar_t number[8];
    std::swprintf(number, 8, L"%X", unique & 0xFFFFu);
    return folder + prefix + number + L".TMP";
}

bool CopyOut(const std::wstring &name, LPWSTR out) {
    // MAX_PATH includes the terminator, so a name of exactly that length is already too long.
    if (name.size() >= MAX_PATH) {
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return false;
    }
    name.copy(out, name.size());
    out[name.size()] = L'\0';
    return true;
}

} // namespace

extern "C" {

DWORD WINAPI GetTempPathW(DWORD bufferLength, LPWSTR buffer) {
    std::string folder = TempFolder();
    if (folder.back() != '/')
        folder.push_back('/');
    std::wstring wide = lumarc::text::FromUtf8(folder);
    // A short buffer gets the size needed with the terminator, while success returns the length
    // without it: for "/tmp/" that is 6 and 5.
    if (!buffer || wide.size() + 1 > bufferLength)
        return static_cast<DWORD>(wide.size() + 1);
    wide.copy(buffer, wide.size());
    buffer[wide.size()] = L'\0';
    return static_cast<DWORD>(wide.size());
}

UINT WINAPI GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefix, UINT unique, LPWSTR tempFileName) {
    if (!pathName || !tempFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::wstring folder = pathName;
    if (!folder.empty() && folder.back() != L'/' && folder.back() != L'\\')
        folder.push_back(L'/');
    std::wstring shortPrefix = prefix ? std::wstring(prefix).substr(0, 3) : std::wstring();

    // A caller-chosen number only makes the name; nothing is created or checked.
    if (unique != 0)
        return CopyOut(TempName(folder, shortPrefix, unique), tempFileName) ? unique : 0;

    // Otherwise numbers are tried from a varying start until a file can be created, which both
    // proves the name unused and reserves it.
    auto seed = static_cast<UINT>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                static_cast<UINT>(getpid());
    for (UINT attempt = 0; attempt < 0xFFFFu; ++attempt) {
        // The number stays within 1 to 0xFFFF, since 0 is the failure result: a sum of 0xFFFE
        // gives 0xFFFF, and 0xFFFF gives 1.
        UINT number = (seed + attempt) % 0xFFFFu + 1;
        std::wstring name = TempName(folder, shortPrefix, number);
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        int fd =
            open(lumarc::text::ToUtf8(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            // A missing folder is a missing path, not a missing file.
            SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND
                                         : lumarc::win::detail::ErrorFromErrno(errno));
            return 0;
        }
        close(fd);
        // Cannot fail here: the length was checked before the file was created, so no file is left
        // behind without its name being reported.
        CopyOut(name, tempFileName);
        return number;
    }
    SetLastError(ERROR_ALREADY_EXISTS);
    return 0;
}

} // extern "C"

namespace lumarc::win {

PrivateFolder::~PrivateFolder() {
    if (!path_.empty()) {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

const std::string &PrivateFolder::Path() {
    if (path_.empty()) {
        std::string folder = TempFolder();
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        std::string pattern = folder + "/" + prefix_ + "-XXXXXX";
        // mkdtemp replaces the X's in place, so pattern then holds the real name. On failure path_
        // stays empty: the caller gets an empty string, and the next call tries again.
        if (mkdtemp(pattern.data()))
            path_ = pattern;
    }
    return path_;
}

} // namespace lumarc::win
