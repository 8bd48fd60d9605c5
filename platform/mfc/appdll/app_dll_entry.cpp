// The entry of an application library, linked into each such library from the static library
// platmfc_appdll. Being an archive member, its static object is placed after every object file
// of the library, so it is constructed after the library's application object, wherever that is
// defined, and destroyed before it.
#include "lumarc/mfc/app_dll.h"
#include "lumarc/mfc/win_app.h"

#include <lumarc/dllentry.h>

extern "C" {
__attribute__((visibility("hidden"))) int lumarcMfcApplicationDllEntry = 0;
}

namespace {

class ApplicationDllEntry {
public:
    ApplicationDllEntry()
        : module_(lumarc::win::ModuleFromAddress(&lumarcMfcApplicationDllEntry)),
          state_(AfxGetStaticModuleState()) {
        attached_ = Attach();
        lumarc::win::RecordAttachResult(module_, attached_);
    }
    ~ApplicationDllEntry() {
        if (attached_) {
            AFX_MANAGE_STATE(state_);
            app_->ExitInstance();
        }
    }
    ApplicationDllEntry(const ApplicationDllEntry &) = delete;
    ApplicationDllEntry &operator=(const ApplicationDllEntry &) = delete;

private:
    BOOL Attach() {
        app_ = state_->m_pCurrentWinApp;
        // An application library without its application object has nothing to start.
        if (app_ == nullptr)
            return FALSE;
        AFX_MANAGE_STATE(state_);
        app_->m_hInstance = module_;
        state_->m_hCurrentInstanceHandle = module_;
        if (app_->InitInstance())
            return TRUE;
        app_->ExitInstance();
        // The refused library is unloaded next, which drops its state with it; nothing of it
        // may stay current on this thread meanwhile.
        return FALSE;
    }

    HMODULE module_;
    AFX_MODULE_STATE *state_;
    CWinApp *app_ = nullptr;
    BOOL attached_ = FALSE;
};

const ApplicationDllEntry entry;

} // namespace
