// VaultAuto's version data.
#include "VersionInfo.h"

// Exports the version record under an unmangled name, for lookup from outside.
extern "C" __attribute__((visibility("default"))) const VaultAutoVersionInfo VaultAutoVersion = {
    L"VaultAuto Module", L"VaultAuto Module", L"1.0.0.1", L""};
