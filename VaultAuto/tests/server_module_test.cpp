// The library as a whole: what registration writes and removes, the string table, the
// unload rule, and the refusal to load without the anchor class.
#include "dispatch_client.h"

#include "lumarc/MessageForwarderNames.h"
#include "lumarc/com/guid.h"
#include "lumarc/com/server_library.h"
#include "objbase.h"
#include "testing/exported_symbols.h"
#include "winbase.h"
#include "winuser.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

namespace {

using vaultauto_test::AnchorPath;
using vaultauto_test::CreateByProgId;
using vaultauto_test::ReadRegistryText;
using vaultauto_test::RegistryKeyExists;
using vaultauto_test::VaultAutoPath;

// These ids are compared as exact text with registry values and joined into key paths, so the
// braces and the upper-case digits have to match what registration writes.
const wchar_t kLibid[] = L"{81FEAE9C-B48A-4050-A709-A020DF5BCC90}";
const wchar_t kAccessClsid[] = L"{8E9AFBA3-7633-4308-B2B3-38915C1B7EE9}";
const wchar_t kAccessIid[] = L"{CBEDCA34-FB3E-4F5C-A372-17D73237E986}";

// Adds nothing to ScriptHost; it only gives these tests their own suite name.
class ServerModule : public vaultauto_test::ScriptHost {};

// The test body registers nothing itself, so the entries must already be in place when it starts.
// It reads them first and unregisters afterwards, because the second half checks that they are
// gone.
TEST_F(ServerModule, RegistrationWritesProgIdsClassKeyAndTypeLibrary) {
    const std::wstring classKey = std::wstring(L"CLSID\\") + kAccessClsid;
    EXPECT_EQ(ReadRegistryText(HKEY_CLASSES_ROOT, L"VaultAuto.LMDBAccess.1"), L"LMDBAccess Class");
    EXPECT_EQ(ReadRegistryText(HKEY_CLASSES_ROOT, L"VaultAuto.LMDBAccess.1\\CLSID"), kAccessClsid);
    EXPECT_EQ(ReadRegistryText(HKEY_CLASSES_ROOT, L"VaultAuto.LMDBAccess"), L"LMDBAccess Class");
    EXPECT_EQ(ReadRegistryText(HKEY_CLASSES_ROOT, L"VaultAuto.LMDBAccess\\CLSID"), kAccessClsid);
    EXPECT_EQ(ReadRegistryText(HKEY_CLASSES_ROOT, L"VaultAuto.LMDBAccess\\CurVer"),
              L"VaultAuto.LMDBAccess.1");
    EXPECT_EQ(ReadRegistryText(HKEY_CLASSES_ROOT, classKey), L"LMDBAccess Class");
    EXPECT_EQ(ReadRegistryText(HKEY_CLASSES_ROOT, classKey + L"\\ProgID"),
              L"VaultAuto.LMDBAccess.1");
    EXPECT_EQ(ReadRegistryText(HKEY_CLASSES_ROOT, classKey + L"\\VersionIndependentProgID"),
              L"VaultAuto.LMDBAccess");
    EXPECT_TRUE(RegistryKeyExists(HKEY_CLASSES_ROOT, classKey + L"\\Programmable"));
    // The library path is the default value of InprocServer32, while ThreadingModel is a named
    // value of the same key, hence the extra argument in the next check.
    EXPECT_EQ(ReadRegistryText(HKEY_CLASSES_ROOT, classKey + L"\\InprocServer32"), VaultAutoPath());
    EXPECT_EQ(
        ReadRegistryText(HKEY_CLASSES_ROOT, classKey + L"\\InprocServer32", L"ThreadingModel"),
        L"Apartment");
    EXPECT_EQ(ReadRegistryText(HKEY_CLASSES_ROOT, classKey + L"\\TypeLib"), kLibid);
    EXPECT_EQ(ReadRegistryText(HKEY_CLASSES_ROOT, std::wstring(L"TypeLib\\") + kLibid + L"\\1.0"),
              L"VaultAuto 1.0 Type Library");
    EXPECT_TRUE(RegistryKeyExists(HKEY_CLASSES_ROOT, std::wstring(L"Interface\\") + kAccessIid));

    // Fatal on failure, since the checks for absent keys would say nothing about removal if
    // unregistering had not worked.
    ASSERT_EQ(lumarc::com::UnregisterServerLibrary(VaultAutoPath()), S_OK);
    // For the type library the parent key is checked, not its 1.0 subkey, so an emptied but
    // remaining library key would fail too.
    for (const std::wstring &key :
         {std::wstring(L"VaultAuto.LMDBAccess.1"), std::wstring(L"VaultAuto.LMDBAccess"), classKey,
          std::wstring(L"TypeLib\\") + kLibid, std::wstring(L"Interface\\") + kAccessIid})
        EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, key)) << key;
    EXPECT_TRUE(RegistryKeyExists(HKEY_CLASSES_ROOT, L"CLSID")) << "CLSID itself is never removed";
    // Starts as a success code, so the FAILED check below passes only if the creation attempt
    // really stored an error.
    HRESULT created = S_OK;
    EXPECT_FALSE(CreateByProgId(L"VaultAuto.LMDBAccess", &created));
    EXPECT_TRUE(FAILED(created));
}

TEST_F(ServerModule, StringTableHoldsTheTextsWithTheirLineFeedsAndQuotes) {
    // GetModuleHandleW takes no reference on the module. This object keeps the library loaded
    // while its strings are read.
    CComPtr<IDispatch> keepLoaded = CreateByProgId(L"VaultAuto.LMDBAccess");
    ASSERT_TRUE(keepLoaded);
    HMODULE module = GetModuleHandleW(L"VaultAuto");
    ASSERT_NE(module, nullptr);
    // The buffer is zeroed and the result of LoadStringW ignored, so an id without a string comes
    // back as an empty text. A string longer than 1023 characters would be cut, as one place goes
    // to the terminator.
    auto text = [module](UINT id) {
        WCHAR buffer[1024] = {};
        LoadStringW(module, id, buffer, 1024);
        return std::wstring(buffer);
    };
    EXPECT_EQ(text(100), L"VaultAuto");
    EXPECT_EQ(text(101),
              L"Error in determining system upgrade information.\n Possibly invalid database. \n");
    // LoadStringW does no formatting, so the placeholder is expected literally.
    EXPECT_EQ(text(103), L"Error setting active dbset  \"%s\"");
    EXPECT_EQ(text(105), L"The filename you have specified is not in a Share.\nIf other users will "
                         L"need access to this database,\nyou should browse through \"Network "
                         L"Neighborhood\"\nto place it in a share.  Continue with this name?");
    EXPECT_EQ(text(106), L"Database file \"%s\" specified already exists. Do you want to "
                         L"overwrite it?\n");
    EXPECT_EQ(text(116), L"Error applying package to schema \"%s\".");
    // The library's own texts after the original range, several "%s" filled in order.
    EXPECT_EQ(text(120), L"The object is already connected to database \"%s\" of connection set "
                         L"\"%s\"; call CloseConnection before connecting to \"%s\" of \"%s\".");
    EXPECT_EQ(text(123), L"The set-up operation %s failed without giving a reason.");
    // Ids 100 to 123 must be filled without a gap and 124 must be the first free one. Adding a
    // string at 124 means moving both limits.
    for (UINT id = 100; id <= 123; ++id)
        EXPECT_FALSE(text(id).empty()) << id;
    EXPECT_TRUE(text(124).empty());
}

// Takes the two reasons for staying loaded one after the other, a living object and then a server
// lock, and checks after each that the library is free to go again.
TEST_F(ServerModule, CanUnloadOnlyWhenNoObjectIsAliveAndNoServerLockIsHeld) {
    CComPtr<IDispatch> object = CreateByProgId(L"VaultAuto.LMDBAccess");
    ASSERT_TRUE(object);
    HMODULE module = GetModuleHandleW(L"VaultAuto");
    ASSERT_NE(module, nullptr);
    using CanUnloadNow = HRESULT (*)();
    // The export is called directly, because this way the answer can be checked without COM acting
    // on it and unloading the library in the middle of the test.
    auto canUnload = reinterpret_cast<CanUnloadNow>(GetProcAddress(module, "DllCanUnloadNow"));
    ASSERT_NE(canUnload, nullptr);
    EXPECT_EQ(canUnload(), S_FALSE);
    object.Release();
    // S_OK is only an answer: the module stays mapped until COM is asked to free it, so the
    // function pointer can still be used below.
    EXPECT_EQ(canUnload(), S_OK);

    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(L"VaultAuto.LMDBAccess", &clsid), S_OK);
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void **>(&factory)),
              S_OK);
    // The TRUE and FALSE calls must balance. A lock left over would make the last check return
    // S_FALSE and keep the library loaded.
    factory->LockServer(TRUE);
    EXPECT_EQ(canUnload(), S_FALSE);
    factory->LockServer(FALSE);
    factory.Release();
    EXPECT_EQ(canUnload(), S_OK);
    // COM now asks the library itself and drops it on S_OK. After this the pointer in canUnload
    // leads nowhere, so it must not be called again.
    CoFreeUnusedLibraries();
    EXPECT_EQ(GetModuleHandleW(L"VaultAuto"), nullptr);
}

TEST_F(ServerModule, RefusesToLoadWhenTheAnchorClassIsNotRegistered) {
    // VaultAuto stays registered here; only the anchor goes, so the failure below comes from
    // loading the library and not from a missing ProgID.
    ASSERT_EQ(lumarc::com::UnregisterServerLibrary(AnchorPath()), S_OK);
    HRESULT created = S_OK;
    EXPECT_FALSE(CreateByProgId(L"VaultAuto.LMDBAccess", &created));
    // The macro wraps the Win32 code in an HRESULT: 1114 is 0x45A, which gives 0x8007045A.
    EXPECT_EQ(created, HRESULT_FROM_WIN32(ERROR_DLL_INIT_FAILED));
    EXPECT_EQ(GetModuleHandleW(L"VaultAuto"), nullptr);
    IErrorInfo *info = nullptr;
    // S_FALSE means that the thread has no error object, so the caller gets the bare code without
    // a description.
    EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);

    // Registering the anchor again is all it takes.
    ASSERT_EQ(lumarc::com::RegisterServerLibrary(AnchorPath()), S_OK);
    // The earlier refusal must not stick: the same process has to be able to load the library on a
    // second attempt.
    EXPECT_TRUE(CreateByProgId(L"VaultAuto.LMDBAccess", &created));
    EXPECT_EQ(created, S_OK);
}

TEST_F(ServerModule, ExportsTheVersionDataOfASelfRegisteringServer) {
    CComPtr<IDispatch> keepLoaded = CreateByProgId(L"VaultAuto.LMDBAccess");
    ASSERT_TRUE(keepLoaded);
    // The exported data is read through a cast, so the order and the types of these members must
    // match the exported structure exactly. A member inserted on one side only would shift the
    // ones after it.
    struct VersionInfo {
        const wchar_t *fileDescription;
        const wchar_t *productName;
        const wchar_t *fileVersion;
        const wchar_t *oleSelfRegister;
    };
    // GetProcAddress finds exported data as well as functions; here the result is the address of
    // the structure itself.
    auto *version = reinterpret_cast<const VersionInfo *>(
        GetProcAddress(GetModuleHandleW(L"VaultAuto"), "VaultAutoVersion"));
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version->fileDescription, L"VaultAuto Module");
    EXPECT_STREQ(version->productName, L"VaultAuto Module");
    // Only the presence of this entry is checked, not its text.
    EXPECT_NE(version->oleSelfRegister, nullptr);
    for (const char *exported :
         {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"})
        EXPECT_NE(GetProcAddress(GetModuleHandleW(L"VaultAuto"), exported), nullptr) << exported;
}

// Needs no fixture, because it reads the symbols from the library file and neither registers it
// nor creates an object.
TEST(ServerExports, TheEntryPointsTheForwardersAndTheVersionAndNothingElse) {
    std::set<std::string> expected = {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                      "DllUnregisterServer", "VaultAutoVersion"};
    // The names come from the shared table, so a new forwarder added there is expected here
    // without a change to this test.
    expected.insert(std::begin(lumarc::msg::kMessageForwarderNames),
                    std::end(lumarc::msg::kMessageForwarderNames));
    // Comparing whole sets makes an additional export fail just as a missing one does.
    EXPECT_EQ(lumarc::testing::ExportedSymbols(VAULTAUTO_LIBRARY), expected);
}

} // namespace
