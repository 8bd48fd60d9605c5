// A test library with its own application object and a run-time class: the object belongs to
// this library's module state, and the class is known by name while the library is loaded.
#include <afxwin.h>

class CLibraryApp : public CWinApp {
public:
    CLibraryApp() : CWinApp(L"Library Application") {}
};

CLibraryApp libraryApp;

class CLibraryThing : public CObject {
    DECLARE_SERIAL(CLibraryThing)
public:
    int value = 7;
};
IMPLEMENT_SERIAL(CLibraryThing, CObject, 1)

extern "C" {

AFX_MODULE_STATE *AppLibraryState() { return AfxGetStaticModuleState(); }

CWinApp *AppLibraryApp() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return AfxGetApp();
}

CWinApp *AppLibraryObject() { return &libraryApp; }

} // extern "C"
