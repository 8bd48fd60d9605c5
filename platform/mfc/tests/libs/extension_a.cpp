// A test extension library: registers its record when loaded and joins the current module
// state's chain when asked, optionally with a localized resource library in place of its own.
#include <afxdllx.h>
#include <lumarc/dllentry.h>

namespace {
AFX_EXTENSION_MODULE extensionA = {};
}

// A run-time class of this library, for the class list of its record.
class CExtensionAItem : public CObject {
    DECLARE_DYNCREATE(CExtensionAItem)
};
IMPLEMENT_DYNCREATE(CExtensionAItem, CObject)

extern "C" {

void ExtensionAJoin(HMODULE localized) {
    extensionA.hResource = localized != nullptr ? localized : extensionA.hModule;
    new CDynLinkLibrary(extensionA);
}

void ExtensionATerm() { AfxTermExtensionModule(extensionA); }

const AFX_EXTENSION_MODULE *ExtensionARecord() { return &extensionA; }

AFX_MODULE_STATE *ExtensionAStaticState() { return AfxGetStaticModuleState(); }

// What the library sees as current while it switches to its own state.
HINSTANCE ExtensionAResourceHandleInOwnState() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return AfxGetResourceHandle();
}

} // extern "C"

// Last in the file: the entry routine runs after the statics above (the class record) exist.
BOOL WINAPI ExtensionAEntry(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        AfxInitExtensionModule(extensionA, module);
    else if (reason == DLL_PROCESS_DETACH)
        AfxTermExtensionModule(extensionA);
    return TRUE;
}
LUMARC_DLL_ENTRY(ExtensionAEntry)
