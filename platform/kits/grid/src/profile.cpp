// The kit's sections in the settings store (the registry store under HKEY_CURRENT_USER).
#include "lumarc/grid/profile.h"

#include <winreg.h>

#include <mutex>
#include <vector>

namespace {

// Reads and writes sections of text values in the registry, each section being a subkey below a
// root path that the program can replace. The root is shared by the process and guarded by a
// mutex; GXGetProfileRoot returns a copy, so paths are put together outside the lock. Each read or
// write builds its path afresh, so a new root takes effect from the next call on. A key that
// cannot be opened gives an empty map when reading and is passed over when writing.
std::mutex &RootMutex() {
    static std::mutex mutex;
    return mutex;
}

CString &Root() {
    static CString root = L"Software\\Velmora Software\\Lumarc\\Grid Kit";
    return root;
}

// An open registry key, closed with the object.
class RegKey {
public:
    RegKey() = default;
    ~RegKey() {
        if (key_ != nullptr)
            RegCloseKey(key_);
    }
    RegKey(const RegKey &) = delete;
    RegKey &operator=(const RegKey &) = delete;
    // For an empty holder only: a handle already held would be overwritten and not closed.
    HKEY *Out() { return &key_; }
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

CString SectionPath(LPCTSTR section) { return GXGetProfileRoot() + L"\\" + section; }

} // namespace

void AFXAPI GXSetProfileRoot(LPCTSTR root) {
    std::lock_guard<std::mutex> lock(RootMutex());
    Root() = root;
}

CString AFXAPI GXGetProfileRoot() {
    std::lock_guard<std::mutex> lock(RootMutex());
    return Root();
}

namespace lumarc::grid {

std::map<CString, CString> ReadProfileSection(LPCTSTR section) {
    std::map<CString, CString> values;
    RegKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, SectionPath(section), 0, KEY_READ, key.Out()) !=
        ERROR_SUCCESS)
        return values;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        // RegEnumValueW replaces this room, counted in characters, with the length of the name, so
        // it must be set again for each value.
        DWORD nameLength = 256;
        DWORD type = 0;
        DWORD size = 0;
        if (RegEnumValueW(key.Get(), index, name, &nameLength, nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS)
            break;
        // Values of other types are left out of the map.
        if (type != REG_SZ)
            continue;
        // Sizes count UTF-16 bytes; a wchar_t per unit is always enough room.
        std::vector<wchar_t> data(size / 2 + 1, L'\0');
        DWORD dataSize = static_cast<DWORD>(data.size() * 2);
        if (RegQueryValueExW(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE *>(data.data()),
                             &dataSize) == ERROR_SUCCESS)
            values[CString(name)] = CString(data.data());
    }
    return values;
}

void WriteProfileSection(LPCTSTR section, const std::map<CString, CString> &values) {
    RegKey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, SectionPath(section), 0, nullptr, 0, KEY_WRITE, nullptr,
                        key.Out(), nullptr) != ERROR_SUCCESS)
        return;
    // Values in the key that the map does not name stay as they are.
    for (const auto &[name, value] : values) {
        // The size of a REG_SZ value includes the closing zero, hence the + 1.
        DWORD bytes = static_cast<DWORD>((value.GetLength() + 1) * sizeof(wchar_t));
        RegSetValueExW(key.Get(), name, 0, REG_SZ,
                       reinterpret_cast<const BYTE *>(value.GetString()), bytes);
    }
}

} // namespace lumarc::grid
