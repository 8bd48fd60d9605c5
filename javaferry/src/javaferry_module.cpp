// javaferry's static objects. The system builds them in this order while it loads javaferry, and
// destroys them in the reverse order while it unloads it: first the loader's data, then one
// binding guard per native method in binding order. The first guard loads every library; the
// destruction of the same guard, which comes last, frees them. Nothing else is the module's
// entry: there is no function of its own that the system calls.
#include "entry_point_slots.h"
#include "lazy_function.h"
#include "library_loader.h"

namespace javaferry {

const LPCWSTR g_preloadList[] = {
#include "preload_list.inc"
};
const int g_preloadCount = static_cast<int>(sizeof g_preloadList / sizeof g_preloadList[0]);
CArray<HINSTANCE, HINSTANCE> g_libraryHandles;
HINSTANCE g_bridgeHandle = nullptr;
bool g_librariesLoaded = false;
CString g_basePathCache;

} // namespace javaferry

#include "entry_point_guards.inc"
