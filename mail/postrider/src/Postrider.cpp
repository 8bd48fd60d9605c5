// The postrider library: the application object (the wizard's dialogs and texts are found
// through its module state), the ATL module with the object map, and the four standard exports
// of an in-process server.
#include "MessageHandler.h"
#include "PostriderIds.h"

#include "atlcom.h"
#include "lumarc/com/module_resources.h"
#include "lumarc/mfc/app_dll.h"

#include <afxwin.h>

namespace {

CComModule postriderModule;

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_MessageHandler, CMessageHandler)
END_OBJECT_MAP()

class CPostriderApp : public CWinApp {
public:
    BOOL InitInstance() override {
        postriderModule.Init(ObjectMap, m_hInstance, &LIBID_postrider);
        return CWinApp::InitInstance();
    }
    int ExitInstance() override {
        postriderModule.Term();
        return CWinApp::ExitInstance();
    }
};

CPostriderApp theApp;

} // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return (AfxDllCanUnloadNow() == S_OK && postriderModule.GetLockCount() == 0) ? S_OK : S_FALSE;
}

extern "C" __attribute__((visibility("default"))) HRESULT
DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID *object) {
    return postriderModule.GetClassObject(clsid, iid, object);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    return postriderModule.RegisterServer(TRUE);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    return postriderModule.UnregisterServer(TRUE);
}

LUMARC_TYPE_LIBRARY(DescribePostriderLibrary)

LUMARC_MFC_APPLICATION_DLL()
