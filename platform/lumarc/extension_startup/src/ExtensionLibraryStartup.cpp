// The shared start-up of the extension libraries (see ExtensionLibraryStartup.h).
#include "ExtensionLibraryStartup.h"

#include <AdStringUtil.h>
#include <LMResourceDLL.h>

#include "lumarc/dllentry.h"

#include <wincrt.h>

namespace lumarc {

BOOL ExtensionLibraryStartup::OnEntry(HINSTANCE module, DWORD reason) {
    if (reason == DLL_PROCESS_ATTACH) {
        m_localized = LMResourceDLL::LoadResourceDLL(module, TRUE);
        AfxInitExtensionModule(m_extension, module);
        // An attach after a detach finds the module already initialised, with the resources of
        // the language chosen then: they are chosen again.
        m_extension.hResource = m_localized != nullptr ? m_localized : module;
        new CDynLinkLibrary(m_extension);
    } else if (reason == DLL_PROCESS_DETACH) {
        if (m_localized != nullptr) {
            FreeLibrary(m_localized);
            m_localized = nullptr;
        }
        AfxTermExtensionModule(m_extension);
        m_remembered = nullptr;
    }
    return TRUE;
}

void ExtensionLibraryStartup::JoinCurrentState() { new CDynLinkLibrary(m_extension); }

void ExtensionLibraryStartup::InitHook(AFX_MODULE_STATE *state) {
    m_remembered = state;
    // Joins whichever state is current now; the hook does not switch to the one given.
    JoinCurrentState();
}

void ExtensionLibraryStartup::FixupHook(AFX_MODULE_STATE *state) {
    if (state == nullptr || state->m_hCurrentResourceHandle != nullptr)
        return;
    if (m_remembered == nullptr)
        return;
    state->m_hCurrentResourceHandle = m_remembered->m_hCurrentResourceHandle;
    state->m_hCurrentInstanceHandle = m_remembered->m_hCurrentInstanceHandle;
    if (state->m_lpszCurrentAppName == nullptr &&
        AdIsNonEmpty(m_remembered->m_lpszCurrentAppName)) {
        wchar_t *copy = _wcsdup(m_remembered->m_lpszCurrentAppName);
        if (copy == nullptr)
            AfxThrowMemoryException();
        state->m_lpszCurrentAppName = copy;
    }
}

} // namespace lumarc
