// A second test extension library, joining the chain as a system library when asked.
#include <afxdllx.h>
#include <lumarc/dllentry.h>

namespace {
AFX_EXTENSION_MODULE extensionB = {};
}

extern "C" {

void ExtensionBJoin(BOOL system) {
    AfxInitExtensionModule(extensionB, lumarc::win::ModuleFromAddress(&extensionB));
    new CDynLinkLibrary(extensionB, system);
}

void ExtensionBTerm() { AfxTermExtensionModule(extensionB); }

} // extern "C"
