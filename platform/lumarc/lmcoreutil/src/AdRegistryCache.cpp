// The platform's core settings, cached per process (AdRegistryCache.h).
#include "AdRegistryCache.h"

// PLACEHOLDER until the settings reading lands.
const wchar_t *const AdRegistry::Key_Core = L"Software\\Velmora Software\\Lumarc\\Core";

BOOL AdRegistryCache::GetValue(const wchar_t *, const wchar_t *, DWORD &) { return FALSE; }
void AdRegistryCache::Clear() {}
