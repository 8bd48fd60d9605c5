// RegistryKey: RAII over the registry handles of platwin.
#include "registry_key.h"

#include "winbase.h"

#include <utility>

namespace lumarc::com::detail {

// Owns one registry handle at a time and closes it when the object dies, is opened again or is
// assigned another key. Open and Create go through Reset, which swaps handles only after the
// registry call has succeeded. The readers and writers use whatever handle is held and do not
// check that there is one. ReadClassesRootString combines opening and reading for a single lookup.
RegistryKey::~RegistryKey() {
    if (key_)
        RegCloseKey(key_);
}

RegistryKey::RegistryKey(RegistryKey &&other) noexcept : key_(std::exchange(other.key_, nullptr)) {}

// Leaves the source empty, so just one object closes the handle. Assigning a default-constructed
// RegistryKey closes the current handle early, as UnregisterKey does.
RegistryKey &RegistryKey::operator=(RegistryKey &&other) noexcept {
    if (this != &other)
        Reset(std::exchange(other.key_, nullptr));
    return *this;
}

void RegistryKey::Reset(HKEY key) {
    if (key_)
        RegCloseKey(key_);
    key_ = key;
}

// The handle arrives in a local first, so a failed call leaves the key held before still open.
LSTATUS RegistryKey::Open(HKEY parent, const std::wstring &path, REGSAM access) {
    HKEY opened = nullptr;
    LSTATUS status = RegOpenKeyExW(parent, path.c_str(), 0, access, &opened);
    if (status == ERROR_SUCCESS)
        Reset(opened);
    return status;
}

LSTATUS RegistryKey::Create(HKEY parent, const std::wstring &path) {
    HKEY created = nullptr;
    LSTATUS status = RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_ALL_ACCESS, nullptr, &created, nullptr);
    if (status == ERROR_SUCCESS)
        Reset(created);
    return status;
}

// Asks for type and size first, then reads the text. For abc with its terminator the size is 8
// bytes, the buffer gets 8 / 2 + 1 = 5 characters, and the result is cut back to 3. REG_EXPAND_SZ
// text comes back with its variables unexpanded.
std::optional<std::wstring> RegistryKey::ReadString(const wchar_t *name) const {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key_, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::nullopt;
    // The size counts UTF-16 bytes; half of it in wchar_t always holds the text.
    std::wstring buffer(size / 2 + 1, L'\0');
    DWORD bufferSize = size;
    if (RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()),
                         &bufferSize) != ERROR_SUCCESS)
        return std::nullopt;
    // Cuts at the first null; the extra character in the buffer supplies one when the stored data
    // has none.
    buffer.resize(std::char_traits<wchar_t>::length(buffer.c_str()));
    return buffer;
}

LSTATUS RegistryKey::WriteString(const wchar_t *name, const std::wstring &value) const {
    return RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

std::vector<std::wstring> RegistryKey::SubkeyNames() const {
    std::vector<std::wstring> names;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        // Set again on each round, because the call overwrites it with the length of the name.
        DWORD length = 256;
        LSTATUS status =
            RegEnumKeyExW(key_, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_MORE_DATA)
            continue; // longer than any name the run time writes
        if (status != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    return names;
}

// Probes index 0 of both lists. Only ERROR_NO_MORE_ITEMS from both counts as empty, so another
// error, even for a name too long for the buffer, makes UnregisterKey keep the key.
bool RegistryKey::IsEmpty() const {
    wchar_t name[256];
    DWORD length = 256;
    LSTATUS subkey = RegEnumKeyExW(key_, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
    length = 256;
    LSTATUS value = RegEnumValueW(key_, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
    return subkey == ERROR_NO_MORE_ITEMS && value == ERROR_NO_MORE_ITEMS;
}

std::optional<std::wstring> ReadClassesRootString(const std::wstring &path, const wchar_t *name) {
    RegistryKey key;
    if (key.Open(HKEY_CLASSES_ROOT, path, KEY_QUERY_VALUE) != ERROR_SUCCESS)
        return std::nullopt;
    return key.ReadString(name);
}

} // namespace lumarc::com::detail
