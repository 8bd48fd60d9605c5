// The start-up that the transport libraries share: the library entry that links a library into
// MFC's chain of extension libraries (localized resources in front of its own), and the two
// hooks through which a host with its own module state links the library into that state too.
// Each library keeps one TransportStartup object of its own and forwards its DllMain and its
// exported hooks to it; only the exported names differ from library to library.
#pragma once

#include <afxwin.h>

namespace lumarc::transport {

class TransportStartup {
public:
    TransportStartup() = default;
    TransportStartup(const TransportStartup &) = delete;
    TransportStartup &operator=(const TransportStartup &) = delete;

    // The library entry; TRUE in every case.
    BOOL OnEntry(HINSTANCE module, DWORD reason);
    // Remembers the host's state (null too) and adds one CDynLinkLibrary to the current state.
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

} // namespace lumarc::transport
