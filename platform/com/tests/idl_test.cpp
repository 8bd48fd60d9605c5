// The interface table as IDL text, and as the type library a server carries (documentation,
// type information by GUID) before any registration.
#include "com_test_support.h"

#include "comtest_ids.h"
#include "lumarc/com/idl_writer.h"
#include "lumarc/text.h"

#include <gtest/gtest.h>

namespace {

// The complete expected output, compared character by character, so spacing, blank lines and
// member order all count. A change to the table behind DescribeComTestLibrary needs the same
// change here. A read-write property appears twice under one id, as Total does under id 4: once as
// propget with an out parameter and once as propput with an in parameter.
const wchar_t kLibraryIdl[] = LR"(import "oaidl.idl";
import "ocidl.idl";

[
    object,
    uuid(DD281914-62D7-434F-91C4-89FB630554D9),
    dual,
    oleautomation,
    helpstring("ICalculator Interface"),
    pointer_default(unique)
]
interface ICalculator : IDispatch
{
    [id(1), helpstring("method Add")] HRESULT Add([in] INT a, [in] INT b, [out, retval] INT* sum);
    [id(2), helpstring("method Concat")] HRESULT Concat([in] BSTR first, [in] BSTR second, [out, retval] BSTR* joined);
    [id(3), helpstring("method Swap")] HRESULT Swap([in, out] VARIANT* first, [in, out] VARIANT* second);
    [propget, id(4), helpstring("property Total")] HRESULT Total([out, retval] long* total);
    [propput, id(4), helpstring("property Total")] HRESULT Total([in] long total);
    [id(5), helpstring("method Fail")] HRESULT Fail([in] BSTR description);
    [id(6), helpstring("method FailQuietly")] HRESULT FailQuietly();
    [id(7), helpstring("method Increment")] HRESULT Increment([in, out] short* value);
    [id(8), helpstring("method SplitWords")] HRESULT SplitWords([in] BSTR text, [out, retval] VARIANT* words);
    [id(9), helpstring("method Describe")] HRESULT Describe([in] VARIANT value, [in, optional] VARIANT extra, [out, retval] BSTR* text);
    [propget, id(10), helpstring("property Name")] HRESULT Name([out, retval] BSTR* name);
    [propput, id(10), helpstring("property Name")] HRESULT Name([in] BSTR name);
};

[
    uuid(A72A2F0D-54C4-474B-B61B-201927780231),
    version(1.0),
    helpstring("ComTest 1.0 Type Library")
]
library COMTESTLib
{
    importlib("stdole32.tlb");
    importlib("stdole2.tlb");

    typedef [uuid(E809FBE9-CCF0-4ED0-B7DE-3B719AAC76C1)]
    struct SampleRecord
    {
        long id;
        short version;
        BSTR name;
        VARIANT extra;
    } SampleRecord;

    [
        uuid(BB3DC1D3-7C0D-4C1D-A286-7D05E49BE0C7),
        helpstring("Calculator Class")
    ]
    coclass Calculator
    {
        [default] interface ICalculator;
    };
};
)";

TEST(InterfaceTable, ProducesTheLibrarysIdl) {
    std::wstring idl = lumarc::com::WriteTypeLibraryIdl(DescribeComTestLibrary());
    // Both sides are converted to UTF-8 so that a mismatch prints as readable text.
    EXPECT_EQ(lumarc::text::ToUtf8(idl), lumarc::text::ToUtf8(kLibraryIdl));
}

// Loads the type library straight from the server's file and asks it for its own documentation,
// then for that of one interface and one of its members.
TEST(InterfaceTable, TheServersTypeLibraryDocumentsItsMembers) {
    ITypeLib *raw = nullptr;
    ASSERT_EQ(LoadTypeLib(comtest::LibraryPath(L"comtest_calculator").c_str(), &raw), S_OK);
    CComPtr<ITypeLib> library;
    // Attach takes over the reference LoadTypeLib returned without adding another, so the smart
    // pointer's single release balances it.
    library.Attach(raw);
    // Only ICalculator is counted, although the IDL text also declares a record and a coclass; the
    // coclass lookup further down fails accordingly.
    EXPECT_EQ(library->GetTypeInfoCount(), 1u);
    CComBSTR name, help;
    // A member index of -1 asks for the documentation of the library itself.
    ASSERT_EQ(library->GetDocumentation(-1, &name, &help, nullptr, nullptr), S_OK);
    EXPECT_EQ(comtest::Text(name), L"COMTESTLib");
    EXPECT_EQ(comtest::Text(help), L"ComTest 1.0 Type Library");
    TLIBATTR *attributes = nullptr;
    ASSERT_EQ(library->GetLibAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->guid, LIBID_ComTestLib);
    EXPECT_EQ(attributes->wMajorVerNum, 1);
    EXPECT_EQ(attributes->wMinorVerNum, 0);
    // The attributes belong to the library and have to be returned to it through this call, not
    // freed directly.
    library->ReleaseTLibAttr(attributes);

    CComPtr<ITypeInfo> info;
    ASSERT_EQ(library->GetTypeInfoOfGuid(IID_ICalculator, &info), S_OK);
    // Both strings still hold the library's texts. Emptying them first frees those, since the next
    // call writes new pointers over the old ones.
    name.Empty();
    help.Empty();
    // The lookup goes by dispatch id, here the one the IDL shows as id(8), and not by the member's
    // position.
    ASSERT_EQ(info->GetDocumentation(kDispSplitWords, &name, &help, nullptr, nullptr), S_OK);
    EXPECT_EQ(comtest::Text(name), L"SplitWords");
    EXPECT_EQ(comtest::Text(help), L"method SplitWords");
    // The interface's ids run from 1 to 10, so 21 names no member.
    EXPECT_EQ(info->GetDocumentation(21, &name, nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);
    CComPtr<ITypeInfo> other;
    EXPECT_EQ(library->GetTypeInfoOfGuid(CLSID_Calculator, &other), TYPE_E_ELEMENTNOTFOUND);

    // A library file without a type library is not one.
    ITypeLib *none = nullptr;
    EXPECT_EQ(LoadTypeLib(comtest::LibraryPath(L"comtest_holder").c_str(), &none),
              TYPE_E_CANTLOADLIBRARY);
    // A file that does not exist gives the same error as a library that carries no type library,
    // so callers cannot tell the two apart by code.
    EXPECT_EQ(LoadTypeLib(L"/no/such/library.so", &none), TYPE_E_CANTLOADLIBRARY);
}

} // namespace
