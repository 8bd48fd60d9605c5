// The library's entry: lmdlg joins the resource chain as an extension library, so that its
// dialog templates are found from whichever module opens one of its dialogs.
#include <afxdllx.h>
#include <lumarc/dllentry.h>

namespace {

AFX_EXTENSION_MODULE lmdlgModule = {};

BOOL WINAPI LmdlgEntry(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        if (!AfxInitExtensionModule(lmdlgModule, module))
            return FALSE;
        new CDynLinkLibrary(lmdlgModule);
    } else if (reason == DLL_PROCESS_DETACH) {
        AfxTermExtensionModule(lmdlgModule);
    }
    return TRUE;
}

} // namespace

LUMARC_DLL_ENTRY(LmdlgEntry)
