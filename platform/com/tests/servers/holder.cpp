// The holder server: like a server that cannot run without its outside class, its start-up
// creates an anchor object and refuses the load when that fails; it holds the anchor until it
// unloads.
#include "comtest_ids.h"

#include "atlcom.h"
#include "lumarc/com/anchor.h"
#include "lumarc/dllentry.h"

namespace {

class CHolder : public CComObjectRootEx<CComSingleThreadModel>,
                public CComCoClass<CHolder, &CLSID_Holder>,
                public IUnknown {
public:
    DECLARE_REGISTRY_RESOURCEID(101)

    BEGIN_COM_MAP(CHolder)
    COM_INTERFACE_ENTRY(IUnknown)
    END_COM_MAP()
};

CComModule holderModule;
IUnknown *heldAnchor = nullptr;
bool comInitialized = false;

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_Holder, CHolder)
END_OBJECT_MAP()

BOOL WINAPI HolderMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        holderModule.Init(ObjectMap, instance);
        comInitialized = SUCCEEDED(CoInitialize(nullptr));
        HRESULT hr = CoCreateInstance(CLSID_LumarcComAnchor, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IUnknown, reinterpret_cast<void **>(&heldAnchor));
        if (hr == S_OK)
            return TRUE;
        if (comInitialized)
            CoUninitialize();
        holderModule.Term();
        return FALSE;
    }
    if (reason == DLL_PROCESS_DETACH) {
        heldAnchor->Release();
        heldAnchor = nullptr;
        if (comInitialized)
            CoUninitialize();
        holderModule.Term();
    }
    return TRUE;
}

} // namespace

LUMARC_COM_SERVER_EXPORTS(holderModule)

LUMARC_DLL_ENTRY(HolderMain)
