// The application object of the test application libraries. It is defined in a file linked after
// the one that holds the library's entry, so the entry must still find it. What InitInstance and
// ExitInstance see is appended to the file named by $MFCTEST_APPDLL_LOG, which outlives a refused
// library.
#include <afxwin.h>

#include <lumarc/dllentry.h>

#include <cstdio>
#include <cstdlib>

namespace {

void Record(const char *event, bool stateIsOwn, bool instanceIsOwn) {
    const char *path = std::getenv("MFCTEST_APPDLL_LOG");
    if (path == nullptr)
        return;
    if (FILE *log = std::fopen(path, "a")) {
        std::fprintf(log, "%s state=%d instance=%d\n", event, stateIsOwn ? 1 : 0,
                     instanceIsOwn ? 1 : 0);
        std::fclose(log);
    }
}

class CTestDllApp : public CWinApp {
public:
    BOOL InitInstance() override {
        Record("InitInstance", AfxGetModuleState() == AfxGetStaticModuleState(), OwnInstance());
        CWinApp::InitInstance();
        return MFCTEST_APPDLL_INIT_RESULT;
    }
    int ExitInstance() override {
        Record("ExitInstance", AfxGetModuleState() == AfxGetStaticModuleState(), OwnInstance());
        return CWinApp::ExitInstance();
    }

private:
    bool OwnInstance() const {
        HMODULE own = lumarc::win::ModuleFromAddress(this);
        return own != nullptr && m_hInstance == own && AfxGetInstanceHandle() == own;
    }
};

CTestDllApp theApp;

} // namespace
