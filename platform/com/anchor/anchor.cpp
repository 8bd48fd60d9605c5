// The anchor class's in-process server: one creatable class with no members, whose live
// objects keep this library loaded (DllCanUnloadNow answers S_FALSE while any exists).
#include "lumarc/com/anchor.h"

#include "atlcom.h"
#include "lumarc/dllentry.h"

namespace {

class CComAnchor : public CComObjectRootEx<CComSingleThreadModel>,
                   public CComCoClass<CComAnchor, &CLSID_LumarcComAnchor>,
                   public IUnknown {
public:
    DECLARE_REGISTRY_RESOURCEID(101)
    DECLARE_NOT_AGGREGATABLE(CComAnchor)

    BEGIN_COM_MAP(CComAnchor)
    COM_INTERFACE_ENTRY(IUnknown)
    END_COM_MAP()
};

CComModule anchorModule;

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_LumarcComAnchor, CComAnchor)
END_OBJECT_MAP()

BOOL WINAPI AnchorMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        anchorModule.Init(ObjectMap, instance);
    else if (reason == DLL_PROCESS_DETACH)
        anchorModule.Term();
    return TRUE;
}

} // namespace

LUMARC_COM_SERVER_EXPORTS(anchorModule)

LUMARC_DLL_ENTRY(AnchorMain)
