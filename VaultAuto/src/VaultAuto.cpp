// The VaultAuto library: the application object whose start-up holds the anchor class (the
// library refuses to load without it), the ATL module with the object map, and the four
// standard exports of an in-process server.
#include "LMDBAccess.h"
#include "LMDBSetup.h"
#include "VaultAutoApp.h"
#include "VaultAutoIds.h"
#include "VaultAutoObject.h"
#include "VersionInfo.h"

#include "atlcom.h"
#include "lumarc/com/anchor.h"
#include "lumarc/com/module_resources.h"
#include "lumarc/mfc/app_dll.h"

namespace {

// Start-up fills this module from the object map and the exports answer from it, so Init must run
// before a class is asked for.
CComModule vaultAutoModule;

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_VaultAutoObject, CVaultAutoObject)
OBJECT_ENTRY(CLSID_LMDBAccess, CLMDBAccess)
OBJECT_ENTRY(CLSID_LMDBSetup, CLMDBSetup)
END_OBJECT_MAP()

} // namespace

BEGIN_MESSAGE_MAP(CVaultAutoApp, CWinApp)
END_MESSAGE_MAP()

CVaultAutoApp::CVaultAutoApp() = default;

// Returning FALSE makes the load fail, so each failing path must first give back what it acquired
// from COM.
BOOL CVaultAutoApp::InitInstance() {
    m_pHeldUnknown = nullptr;
    vaultAutoModule.Init(ObjectMap, m_hInstance, &LIBID_VAULTAUTOLib);
    if (!CWinApp::InitInstance())
        return FALSE;
    // Only a successful CoInitialize is paired with a CoUninitialize later.
    m_comInitialized = SUCCEEDED(CoInitialize(nullptr));
    IUnknown *held = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_LumarcComAnchor, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IUnknown, reinterpret_cast<void **>(&held));
    // Compared with S_OK exactly, so another success code also counts as failure; that is why a
    // non-null pointer may still need releasing below.
    if (hr == S_OK) {
        m_pHeldUnknown = held;
        return TRUE;
    }
    if (held)
        held->Release();
    if (m_comInitialized)
        CoUninitialize();
    // Cleared so that a later ExitInstance cannot uninitialize COM a second time.
    m_comInitialized = false;
    return FALSE;
}

int CVaultAutoApp::ExitInstance() {
    if (m_pHeldUnknown) {
        // The held object must go before CoUninitialize, while its server is still loaded.
        m_pHeldUnknown->Release();
        m_pHeldUnknown = nullptr;
    }
    if (m_comInitialized)
        CoUninitialize();
    m_comInitialized = false;
    vaultAutoModule.Term();
    return CWinApp::ExitInstance();
}

CVaultAutoApp theApp;

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    // Both counts must agree: with MFC idle but one ATL lock outstanding, the answer is S_FALSE
    // and the library stays loaded.
    return (AfxDllCanUnloadNow() == S_OK && vaultAutoModule.GetLockCount() == 0) ? S_OK : S_FALSE;
}

extern "C" __attribute__((visibility("default"))) HRESULT
DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID *object) {
    return vaultAutoModule.GetClassObject(clsid, iid, object);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    // TRUE asks for the type library to be registered along with the classes in the object map.
    return vaultAutoModule.RegisterServer(TRUE);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    return vaultAutoModule.UnregisterServer(TRUE);
}

LUMARC_TYPE_LIBRARY(DescribeVaultAutoLibrary)

LUMARC_MFC_APPLICATION_DLL()
