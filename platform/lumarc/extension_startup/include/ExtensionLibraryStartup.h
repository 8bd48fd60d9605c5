// The start-up that the system's MFC extension libraries share: the library entry that links a
// library into MFC's chain of extension libraries (localized resources in front of its own), and
// the hooks through which a host with its own module state links the library into that state
// too. Each library keeps one ExtensionLibraryStartup object of its own and forwards its DllMain
// and its exported hooks to it; only the exported names differ from library to library.
#pragma once

#include <afxwin.h>

namespace lumarc {

class ExtensionLibraryStartup {
public:
    ExtensionLibraryStartup() = default;
    ExtensionLibraryStartup(const ExtensionLibraryStartup &) = delete;
    ExtensionLibraryStartup &operator=(const ExtensionLibraryStartup &) = delete;

    // The library entry; TRUE in every case.
    BOOL OnEntry(HINSTANCE module, DWORD reason);
    // Adds one CDynLinkLibrary to the chain of the state current now (a host that is itself a
    // regular MFC library calls this through the library's plain init export).
    void JoinCurrentState();
    // Remembers the host's state (null too) and joins the current state as JoinCurrentState.
    void InitHook(AFX_MODULE_STATE *state);
    // Gives a state without a resource handle the remembered state's handles and name.
    void FixupHook(AFX_MODULE_STATE *state);

    const AFX_EXTENSION_MODULE &ExtensionModule() const { return m_extension; }
    HINSTANCE LocalizedResources() const { return m_localized; }

private:
    HINSTANCE m_localized = nullptr;
    AFX_EXTENSION_MODULE m_extension{};
    AFX_MODULE_STATE *m_remembered = nullptr;
};

} // namespace lumarc
