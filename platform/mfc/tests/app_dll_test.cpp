// Application libraries: loading runs the library's InitInstance under its own state and
// instance, a refusal fails the load after ExitInstance, unloading runs ExitInstance, and
// AfxDllCanUnloadNow follows the objects the library serves.
#include <afxwin.h>

#include <gtest/gtest.h>

#include <lumarc/text.h>
#include <testing/test_support.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr HRESULT kOk = 0;
constexpr HRESULT kFalse = 1;

class ApplicationDll : public ::testing::Test {
protected:
    void SetUp() override {
        const char *tmp = std::getenv("TMPDIR");
        log_ = std::string(tmp != nullptr ? tmp : "/tmp") + "/appdll.log";
        std::remove(log_.c_str());
        setenv("MFCTEST_APPDLL_LOG", log_.c_str(), 1);
    }
    void TearDown() override { unsetenv("MFCTEST_APPDLL_LOG"); }

    static HMODULE Load(const char *name) {
        std::wstring path =
            lumarc::text::FromUtf8(std::string(MFCTEST_LIB_DIR) + "/lib" + name + ".so");
        return LoadLibraryW(path.c_str());
    }
    std::string Log() const {
        FILE *file = std::fopen(log_.c_str(), "r");
        if (file == nullptr)
            return "";
        std::fclose(file);
        return lumarc::testing::ReadFile(log_);
    }

    std::string log_;
};

TEST_F(ApplicationDll, LoadingRunsInitInstanceOnceAndUnloadingExitInstance) {
    HMODULE module = Load("mfctest_appdll_TRUE");
    ASSERT_NE(module, nullptr) << GetLastError();
    EXPECT_EQ(Log(), "InitInstance state=1 instance=1\n");
    // The loader's state is the program's again once the load is over.
    EXPECT_EQ(AfxGetModuleState(), AfxGetAppModuleState());

    // A second load of a loaded library starts nothing again.
    HMODULE again = Load("mfctest_appdll_TRUE");
    EXPECT_EQ(again, module);
    FreeLibrary(again);
    EXPECT_EQ(Log(), "InitInstance state=1 instance=1\n");

    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(Log(), "InitInstance state=1 instance=1\nExitInstance state=1 instance=1\n");
    EXPECT_EQ(AfxGetModuleState(), AfxGetAppModuleState());
}

TEST_F(ApplicationDll, RefusedInitInstanceFailsTheLoadAfterExitInstance) {
    SetLastError(0);
    EXPECT_EQ(Load("mfctest_appdll_FALSE"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
    // ExitInstance ran once at the refusal, and not again when the library was dropped.
    EXPECT_EQ(Log(), "InitInstance state=1 instance=1\nExitInstance state=1 instance=1\n");
    EXPECT_EQ(AfxGetModuleState(), AfxGetAppModuleState());

    // The refusal is not remembered: a later load starts the application afresh.
    EXPECT_EQ(Load("mfctest_appdll_FALSE"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
    EXPECT_EQ(Log(), "InitInstance state=1 instance=1\nExitInstance state=1 instance=1\n"
                     "InitInstance state=1 instance=1\nExitInstance state=1 instance=1\n");
}

TEST_F(ApplicationDll, CanUnloadNowOnlyWithoutServedObjects) {
    HMODULE module = Load("mfctest_appdll_TRUE");
    ASSERT_NE(module, nullptr) << GetLastError();
    auto canUnload = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "AppDllCanUnloadNow"));
    auto serve = reinterpret_cast<void (*)(BOOL)>(GetProcAddress(module, "AppDllServeObject"));
    ASSERT_NE(canUnload, nullptr);
    ASSERT_NE(serve, nullptr);

    EXPECT_EQ(canUnload(), kOk);
    serve(TRUE);
    serve(TRUE);
    EXPECT_EQ(canUnload(), kFalse);
    // The library's objects are its own: the program's state serves none.
    EXPECT_EQ(AfxDllCanUnloadNow(), kOk);
    serve(FALSE);
    EXPECT_EQ(canUnload(), kFalse);
    serve(FALSE);
    EXPECT_EQ(canUnload(), kOk);

    // The program's own objects count in the program's state only.
    AfxOleLockApp();
    EXPECT_EQ(AfxDllCanUnloadNow(), kFalse);
    EXPECT_EQ(canUnload(), kOk);
    AfxOleUnlockApp();
    EXPECT_EQ(AfxDllCanUnloadNow(), kOk);
    FreeLibrary(module);
}

} // namespace
