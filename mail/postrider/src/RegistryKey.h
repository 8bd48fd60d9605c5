// An open registry key that closes itself; opened or created through the ANSI interface, as
// the mailbox settings are kept.
#pragma once

#include "windows.h"

#include <string>

namespace postrider {

class RegistryKey {
public:
    RegistryKey(HKEY root, const std::wstring &path, bool create);
    ~RegistryKey();
    RegistryKey(const RegistryKey &) = delete;
    RegistryKey &operator=(const RegistryKey &) = delete;

    // Null when the key could not be opened or created.
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

} // namespace postrider
