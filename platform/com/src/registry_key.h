// An open registry key that closes itself, and the few reads and writes the COM run time makes.
#pragma once

#include "winreg.h"

#include <optional>
#include <string>
#include <vector>

namespace lumarc::com::detail {

class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey();
    RegistryKey(RegistryKey &&other) noexcept;
    RegistryKey &operator=(RegistryKey &&other) noexcept;
    RegistryKey(const RegistryKey &) = delete;
    RegistryKey &operator=(const RegistryKey &) = delete;

    LSTATUS Open(HKEY parent, const std::wstring &path, REGSAM access = KEY_READ);
    LSTATUS Create(HKEY parent, const std::wstring &path);
    HKEY get() const { return key_; }
    explicit operator bool() const { return key_ != nullptr; }

    // A REG_SZ value ("" or null: the default value); nothing when missing or not text.
    std::optional<std::wstring> ReadString(const wchar_t *name) const;
    LSTATUS WriteString(const wchar_t *name, const std::wstring &value) const;
    std::vector<std::wstring> SubkeyNames() const;
    // True when the key holds no subkey and no value.
    bool IsEmpty() const;

private:
    void Reset(HKEY key);

    HKEY key_ = nullptr;
};

// A text value of HKEY_CLASSES_ROOT\<path>.
std::optional<std::wstring> ReadClassesRootString(const std::wstring &path,
                                                  const wchar_t *name = nullptr);

} // namespace lumarc::com::detail
