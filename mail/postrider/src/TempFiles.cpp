// Temporary files of the mail handler.
#include "TempFiles.h"

#include "StringFunctions.h"

#include "lumarc/text.h"
#include "windows.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace postrider {

std::string TemporaryDirectory() {
    for (const char *name : {"TEMP", "TMP"}) {
        const char *value = std::getenv(name);
        if (value && *value) {
            std::string dir = value;
            while (dir.size() > 1 && dir.back() == '/')
                dir.pop_back();
            return dir;
        }
    }
    wchar_t buffer[512] = {};
    const DWORD length = GetTempPathW(512, buffer);
    if (length == 0 || length >= 512)
        return {};
    std::string dir = lumarc::text::ToUtf8(std::wstring(buffer, length));
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

std::wstring SafeFileName(const std::wstring &name, const std::wstring &fallback) {
    std::wstring leaf = GetLeafName(name);
    // NUL would cut the path short at the system call.
    leaf.erase(std::remove(leaf.begin(), leaf.end(), L'\0'), leaf.end());
    if (leaf.empty() || leaf == L"." || leaf == L"..")
        return fallback;
    return leaf;
}

std::string GetTempFileName(const std::wstring &itemName) {
    const std::string dir = TemporaryDirectory();
    const std::string leaf = lumarc::text::ToUtf8(SafeFileName(itemName, L"output")) + ".txt";
    return dir.empty() ? leaf : dir + "/" + leaf;
}

PrivateFolder::~PrivateFolder() {
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

const std::string &PrivateFolder::Path() {
    if (path_.empty()) {
        const std::string dir = TemporaryDirectory();
        if (dir.empty())
            return path_;
        std::string pattern = dir + "/postrider-XXXXXX";
        if (mkdtemp(pattern.data()))
            path_ = pattern;
    }
    return path_;
}

} // namespace postrider
