// The library start-up: loading and unloading bundlemove in a process that never initialised
// any XML library, its extension library in the module state current at load, and the two
// hooks on a host's own module state.
#include "extension_startup_tests.h"

#include <gtest/gtest.h>

#include <cwchar>

// The library under test, as the shared start-up tests want it named.
struct BundlemoveLibrary {
    static constexpr const char *kPath = BUNDLEMOVE_LIBRARY;
    static constexpr const char *kInitHook = "_Z22AdTransporterStateInitP16AFX_MODULE_STATE";
    static constexpr const char *kFixupHook = "_Z23AdTransporterStateFixupP16AFX_MODULE_STATE";
    static constexpr const char *kPlainInitHook = "AdTransporterStateInit";
};

namespace extension_startup_tests {
INSTANTIATE_TYPED_TEST_SUITE_P(Bundlemove, ExtensionStartup, ::BundlemoveLibrary);
} // namespace extension_startup_tests

namespace {

using Startup = extension_startup_tests::ExtensionStartup<BundlemoveLibrary>;

TEST_F(Startup, MessagesComeFromTheLibrarysOwnTable) {
    wchar_t text[128] = {0};
    ASSERT_GT(LoadStringW(module_, 29039, text, 128), 0);
    EXPECT_STREQ(text, L"An error occurs during the parsing");
    CString viaChain;
    EXPECT_TRUE(viaChain.LoadString(29002));
    EXPECT_STREQ(viaChain.GetString(),
                 L"Error : The query definition in XML configuration packet is empty");
    EXPECT_TRUE(viaChain.LoadString(29011));
    EXPECT_STREQ(viaChain.GetString(), L"Error: can not parse the input XML configuration packet "
                                       L"\n\n XalanDOMExeption code: %code%\n ");
}

} // namespace
