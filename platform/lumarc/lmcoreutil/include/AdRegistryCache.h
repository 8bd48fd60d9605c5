// The platform's core settings: named DWORD values read once per process from the user's
// settings, then the machine's, under the key AdRegistry::Key_Core names.
#pragma once

#include <afx.h>

struct AdRegistry {
    // The platform's core settings key, relative to the settings roots.
    static const wchar_t *const Key_Core;
};

class AdRegistryCache {
public:
    // TRUE with `value` set when `name` holds a number under `key` (the user's value first,
    // then the machine's); FALSE leaves `value` as it was. The first read of a value is kept
    // for the rest of the process.
    static BOOL GetValue(const wchar_t *key, const wchar_t *name, DWORD &value);
    // Forgets what was read (tests that change the settings).
    static void Clear();
};
