// Finding and loading the localized resource library of a module.
#include "LMResourceDLL.h"

#include <windows.h>

#include <lumarc/text.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The languages to try, most specific first.
std::vector<std::wstring> Languages(BOOL withoutRegion) {
    const char *setting = std::getenv("LUMARC_LANG");
    if (!setting)
        return {};
    std::string language(setting);
    // With no suffix, find_first_of gives npos and substr keeps the whole text. The cut comes
    // before the comparison below, so "C.UTF-8" also counts as "C".
    language = language.substr(0, language.find_first_of(".@"));
    if (language.empty() || language == "C" || language == "POSIX")
        return {};
    std::vector<std::wstring> languages{lumarc::text::FromUtf8(language)};
    const size_t region = language.find_first_of("_-");
    // A separator at position 0, as in "_DE", would leave an empty language, so it adds no second
    // entry. "fr_CA" gives "fr_CA", then "fr".
    if (withoutRegion && region != std::string::npos && region > 0)
        languages.push_back(lumarc::text::FromUtf8(language.substr(0, region)));
    return languages;
}

bool IsFile(const std::wstring &path) {
    struct stat info;
    // stat follows symbolic links, so a link to a regular file counts, while a directory of that
    // name does not.
    return stat(lumarc::text::ToUtf8(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

HINSTANCE LMResourceDLL::LoadResourceDLL(HINSTANCE module, BOOL flag) {
    try {
        const std::vector<std::wstring> languages = Languages(flag);
        if (languages.empty())
            return nullptr;
        wchar_t path[4096];
        const DWORD length = GetModuleFileNameW(module, path, sizeof path / sizeof path[0]);
        // Zero means failure, and a length that reaches the end of the buffer may be a cut path;
        // with 4096 characters, 4095 and above are refused.
        if (length == 0 || length >= sizeof path / sizeof path[0] - 1)
            return nullptr;
        std::wstring stem(path, length);
        const std::wstring suffix = L".so";
        if (stem.size() > suffix.size() &&
            stem.compare(stem.size() - suffix.size(), suffix.size(), suffix) == 0)
            stem.resize(stem.size() - suffix.size());
        for (const std::wstring &language : languages) {
            const std::wstring candidate = stem + L"." + language + suffix;
            // A missing file is passed over without asking the loader. A file that is there but
            // does not load also moves on to the next language.
            if (!IsFile(candidate))
                continue;
            if (HMODULE loaded = LoadLibraryW(candidate.c_str()))
                return loaded;
        }
    } catch (...) {
        // Running without a localized library is always possible; a failure here must not
        // stop the module from loading.
    }
    return nullptr;
}

extern "C" HMODULE LMLangLoadResourceDLL(HMODULE module, BOOL flag) {
    return LMResourceDLL::LoadResourceDLL(module, flag);
}
