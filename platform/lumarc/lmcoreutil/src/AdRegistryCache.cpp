// The platform's core settings, cached per process (AdRegistryCache.h).
#include "AdRegistryCache.h"

#include <windows.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

const wchar_t *const AdRegistry::Key_Core = L"Software\\Velmora Software\\Lumarc\\Core";

namespace {

struct KeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using RegistryKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

// A REG_DWORD `name` under `root`\`key`; anything else (no key, no value, another type) is none.
std::optional<DWORD> ReadNumber(HKEY root, const wchar_t *key, const wchar_t *name) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
        return std::nullopt;
    const RegistryKey held(opened);
    // The type first: wide text is delivered as wchar_t, more bytes than its reported size, so
    // only a number may be read into the number's four bytes.
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(held.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(DWORD))
        return std::nullopt;
    DWORD value = 0;
    if (RegQueryValueExW(held.get(), name, nullptr, &type, reinterpret_cast<LPBYTE>(&value),
                         &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return std::nullopt;
    return value;
}

// What was read, absent values included, so a setting is looked up once per process.
struct Cache {
    std::mutex mutex;
    std::map<std::pair<std::wstring, std::wstring>, std::optional<DWORD>> values;
};

// Never destroyed: settings may be read while the process ends.
Cache &TheCache() {
    static Cache *cache = new Cache;
    return *cache;
}

} // namespace

BOOL AdRegistryCache::GetValue(const wchar_t *key, const wchar_t *name, DWORD &value) {
    if (key == nullptr || name == nullptr)
        return FALSE;
    Cache &cache = TheCache();
    std::lock_guard<std::mutex> hold(cache.mutex);
    auto slot = cache.values.find({key, name});
    if (slot == cache.values.end()) {
        std::optional<DWORD> read = ReadNumber(HKEY_CURRENT_USER, key, name);
        if (!read)
            read = ReadNumber(HKEY_LOCAL_MACHINE, key, name);
        slot =
            cache.values.emplace(std::make_pair(std::wstring(key), std::wstring(name)), read).first;
    }
    if (!slot->second)
        return FALSE;
    value = *slot->second;
    return TRUE;
}

void AdRegistryCache::Clear() {
    Cache &cache = TheCache();
    std::lock_guard<std::mutex> hold(cache.mutex);
    cache.values.clear();
}
