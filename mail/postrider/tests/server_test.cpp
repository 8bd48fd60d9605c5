// The server as a whole: what registration writes, and the handler's own dispatch members
// called late-bound as a script calls them.
#include "lumarc/com/late_binding.h"
#include "lumarc/com/server_library.h"

#include "atlbase.h"
#include "objbase.h"
#include "oleauto.h"
#include "testing/exported_symbols.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The macro is a narrow string literal. Joined to the empty wide literal before it, it becomes a
// wide path, the form that registration takes and that InprocServer32 is later compared with.
const std::wstring kLibrary = L"" POSTRIDER_LIBRARY;
const wchar_t kClsid[] = L"{714D3C75-D98B-4CAD-937C-7D7D72829DF7}";

// Gives the text "(missing)" both when the key cannot be opened and when the value cannot be read,
// so a failed comparison shows it in place of a value. A null name reads the key's default value.
// The size is in bytes, and a value larger than the 1024-character buffer also reads as
// "(missing)".
std::wstring ReadText(HKEY root, const std::wstring &path, const wchar_t *name = nullptr) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return L"(missing)";
    wchar_t buffer[1024] = {};
    DWORD size = sizeof(buffer);
    DWORD type = 0;
    LSTATUS status =
        RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? std::wstring(buffer) : L"(missing)";
}

class PostriderServer : public ::testing::Test {
protected:
    void SetUp() override {
        // S_OK and not S_FALSE: COM must not already be initialized on this thread, so each test
        // relies on the previous TearDown having balanced its own call.
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        ASSERT_EQ(lumarc::com::RegisterServerLibrary(kLibrary), S_OK);
        CLSID clsid;
        // The lookup by ProgID goes through the registry, so it has to follow the registration
        // above.
        ASSERT_EQ(CLSIDFromProgID(L"postrider.MessageHandler", &clsid), S_OK);
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                   reinterpret_cast<void **>(&handler)),
                  S_OK);
    }
    void TearDown() override {
        // Released by hand because the member's own destructor runs only after TearDown, when COM
        // is already shut down. It also comes before CoFreeUnusedLibraries, as a live object would
        // keep the library in use.
        handler.Release();
        CoFreeUnusedLibraries();
        CoUninitialize();
    }

    HRESULT Call(const wchar_t *member, VARIANT *args, UINT count, VARIANT *result,
                 lumarc::com::AutomationError *error = nullptr) {
        return lumarc::com::CallByName(handler, member, DISPATCH_METHOD, args, count, result,
                                       error);
    }

    CComPtr<IDispatch> handler;
};

TEST_F(PostriderServer, RegistrationNamesTheClassByComponentAndClassName) {
    const std::wstring classKey = std::wstring(L"CLSID\\") + kClsid;
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, L"postrider.MessageHandler\\CLSID"), kClsid);
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, classKey + L"\\InprocServer32"), kLibrary);
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, classKey + L"\\InprocServer32", L"ThreadingModel"),
              L"Apartment");
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, classKey + L"\\ProgID"), L"postrider.MessageHandler");
}

// Index, line and token live outside the loop and are passed by address, so each call resumes
// where the last one stopped. The loop ends at the first call that answers VARIANT_FALSE.
TEST_F(PostriderServer, TokensComeBackThroughTheByReferenceArguments) {
    CComVariant index(static_cast<SHORT>(1));
    CComVariant line(L"  re:\tDefect Modify");
    CComVariant token(L"");
    std::vector<std::wstring> tokens;
    for (;;) {
        CComVariant args[3];
        args[0].vt = VT_BYREF | VT_I2;
        args[0].piVal = &index.iVal;
        args[1].vt = VT_BYREF | VT_BSTR;
        args[1].pbstrVal = &line.bstrVal;
        args[2].vt = VT_BYREF | VT_BSTR;
        // Points at the string slot inside the variant: the callee can replace the string there,
        // and the variant's destructor frees whichever one it ends up holding.
        args[2].pbstrVal = &token.bstrVal;
        CComVariant found;
        ASSERT_EQ(Call(L"GetNextToken", args, 3, &found), S_OK);
        for (CComVariant &arg : args)
            arg.vt = VT_EMPTY; // the storage stays the caller's
        ASSERT_EQ(found.vt, VT_BOOL);
        if (found.boolVal == VARIANT_FALSE)
            break;
        tokens.emplace_back(token.bstrVal);
    }
    EXPECT_EQ(tokens, (std::vector<std::wstring>{L"re:", L"Defect", L"Modify"}));
    // Positions count from 1: two spaces, "re:", a TAB, "Defect", a space and "Modify" make 19
    // characters, so 20 is one past the end.
    EXPECT_EQ(index.iVal, 20);
    EXPECT_STREQ(token.bstrVal, L"");

    CComVariant args[3];
    // Position 6 is the TAB right after "re:".
    SHORT restIndex = 6;
    args[0].vt = VT_BYREF | VT_I2;
    args[0].piVal = &restIndex;
    args[1].vt = VT_BYREF | VT_BSTR;
    args[1].pbstrVal = &line.bstrVal;
    args[2].vt = VT_BYREF | VT_BSTR;
    args[2].pbstrVal = &token.bstrVal;
    CComVariant always;
    ASSERT_EQ(Call(L"GetRest", args, 3, &always), S_OK);
    for (CComVariant &arg : args)
        arg.vt = VT_EMPTY;
    EXPECT_EQ(always.boolVal, VARIANT_TRUE);
    EXPECT_STREQ(token.bstrVal, L"\tDefect Modify") << "a TAB is not skipped";
    EXPECT_EQ(restIndex, 6);
}

TEST_F(PostriderServer, RegistryStringsReadAnyValueAsTheTextOfItsBytes) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                              L"SOFTWARE\\Velmora Software\\Email\\ReaderOptions", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD one = 1;
    // The number is stored as the bytes 01 00 00 00. Read as text it ends at the first zero, which
    // leaves the single character of code 1 expected below.
    RegSetValueExW(key, L"NotifyAdmin", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&one), 4);
    RegCloseKey(key);
    auto read = [this](const wchar_t *name) {
        // The value of HKEY_LOCAL_MACHINE, the root written to above, cast because VT_I4 is
        // signed.
        CComVariant root(static_cast<int>(0x80000002u), VT_I4);
        CComVariant path(L"SOFTWARE\\Velmora Software\\Email\\ReaderOptions");
        CComVariant value(name);
        CComVariant args[3];
        args[0].vt = VT_BYREF | VT_I4;
        args[0].plVal = &root.lVal;
        args[1].vt = VT_BYREF | VT_BSTR;
        args[1].pbstrVal = &path.bstrVal;
        args[2].vt = VT_BYREF | VT_BSTR;
        args[2].pbstrVal = &value.bstrVal;
        CComVariant result;
        // EXPECT and not ASSERT, whose bare return would not compile in a lambda that returns a
        // value.
        EXPECT_EQ(Call(L"getRegistryString", args, 3, &result), S_OK);
        for (CComVariant &arg : args)
            arg.vt = VT_EMPTY;
        return result;
    };
    CComVariant notify = read(L"NotifyAdmin");
    ASSERT_EQ(notify.vt, VT_BSTR);
    EXPECT_EQ(std::wstring(notify.bstrVal), std::wstring(1, L'\x01'));
    // Nothing here writes AdminEmail, so the check needs a registry without it. VT_EMPTY tells a
    // missing value from one that is present but empty.
    EXPECT_EQ(read(L"AdminEmail").vt, VT_EMPTY) << "a missing value gives nothing";
}

TEST_F(PostriderServer, MailboxUpdateAnswersTrueAndDeleteDoesNothing) {
    CComVariant name(L"MASTR:SAMPL");
    CComPtr<IDispatch> none;
    CComVariant args[2];
    args[0].vt = VT_BYREF | VT_BSTR;
    args[0].pbstrVal = &name.bstrVal;
    args[1].vt = VT_BYREF | VT_DISPATCH;
    // The reference itself is valid, but the interface pointer it leads to is null: the update has
    // to answer True without an object.
    args[1].ppdispVal = &none.p;
    CComVariant result;
    ASSERT_EQ(Call(L"MailHandler_MboxUpdate", args, 2, &result), S_OK);
    EXPECT_EQ(result.boolVal, VARIANT_TRUE);
    // A count of 1 passes the mailbox name alone, and the null result means that no return value
    // is asked for.
    ASSERT_EQ(Call(L"MailHandler_MboxDelete", args, 1, nullptr), S_OK);
    for (CComVariant &arg : args)
        arg.vt = VT_EMPTY;
}

// Outside the fixture, since it inspects the library file and needs neither COM nor registration.
// Comparing whole sets makes an extra export fail just as a missing one does.
TEST(PostriderLibrary, ExportsTheFourServerEntryPointsAndNothingElse) {
    EXPECT_EQ(lumarc::testing::ExportedSymbols(POSTRIDER_LIBRARY),
              (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                     "DllUnregisterServer"}));
}

} // namespace
