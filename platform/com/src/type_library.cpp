// Type libraries: ITypeLib and ITypeInfo over the description a module carries, loading by
// path and by registration, the HKCR\TypeLib and HKCR\Interface registration, record types,
// and the holder IDispatchImpl keeps.
#include "lumarc/com/atl_dispatch.h"
#include "lumarc/com/guid.h"
#include "lumarc/com/module_resources.h"
#include "lumarc/text.h"
#include "member_invoke.h"
#include "record_info.h"
#include "registry_key.h"
#include "single_interface_object.h"

#include "winbase.h"

#include <atomic>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace lumarc::com {
namespace {

using detail::RegistryKey;

// The proxy class of automation interfaces, written for each registered interface.
constexpr const wchar_t *kAutomationProxy = L"{00020424-0000-0000-C000-000000000046}";

// Lower-case hexadecimal without prefix or padding, as the registry keys here spell versions and
// locales: 1033 becomes "409".
std::wstring Hex(unsigned value) {
    wchar_t buffer[16];
    std::swprintf(buffer, 16, L"%x", value);
    return buffer;
}

// Both parts are hexadecimal, so version 1.10 is written "1.a". Registration, lookup and removal
// all build their keys through this function and have to agree on the spelling.
std::wstring VersionText(WORD major, WORD minor) { return Hex(major) + L"." + Hex(minor); }

// A null `target` means the caller does not want this text and counts as success. Otherwise the
// caller owns the new BSTR. An empty text gives an empty string, not null, so null can be read as
// out of memory.
HRESULT GiveText(const std::wstring &text, BSTR *target) {
    if (!target)
        return S_OK;
    *target = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *target ? S_OK : E_OUTOFMEMORY;
}

// Shared by the documentation of libraries, interfaces and members. No help context or help file
// is offered, so those outputs, where asked for, become 0 and null.
HRESULT GiveDocumentation(const std::wstring &name, const std::wstring &help, BSTR *nameOut,
                          BSTR *docOut, DWORD *contextOut, BSTR *helpFileOut) {
    if (contextOut)
        *contextOut = 0;
    if (helpFileOut)
        *helpFileOut = nullptr;
    HRESULT hr = GiveText(name, nameOut);
    if (SUCCEEDED(hr))
        hr = GiveText(help, docOut);
    return hr;
}

class TypeLibrary;

// Describes one interface by reading the description that lies in the library's module. It holds a
// reference on its TypeLibrary, which in turn holds the module load, so `description_` stays valid
// even after the caller has released the library.
class TypeInfo final : public lumarc::com::SingleInterfaceObject<TypeInfo, ITypeInfo> {
    // The last Release deletes the object.
    friend class lumarc::com::SingleInterfaceObject<TypeInfo, ITypeInfo>;

public:
    TypeInfo(TypeLibrary *library, UINT index, const InterfaceDescription &description);

    // The first name is the member and the later ones are its parameters, whose ids are their
    // zero-based positions. For a member with parameters (row, column), asking for the member and
    // "Column" gives the member's id and 1. An unknown parameter keeps DISPID_UNKNOWN in its slot
    // while the others are still resolved.
    STDMETHODIMP GetIDsOfNames(LPOLESTR *names, UINT count, MEMBERID *ids) override {
        if (!names || !ids)
            return E_INVALIDARG;
        if (count == 0)
            return S_OK;
        // Done before the lookup, so that an unknown member also leaves every slot defined; the
        // loop below relies on this value to notice a parameter that was not found.
        for (UINT i = 0; i < count; ++i)
            ids[i] = DISPID_UNKNOWN;
        const MemberDescription *member = FindByName(names[0]);
        if (!member)
            return DISP_E_UNKNOWNNAME;
        ids[0] = member->id;
        HRESULT hr = S_OK;
        for (UINT i = 1; i < count; ++i) {
            std::wstring folded = names[i] ? lumarc::text::FoldCase(names[i]) : std::wstring();
            for (size_t p = 0; p < member->params.size(); ++p)
                if (lumarc::text::FoldCase(member->params[p].name) == folded)
                    ids[i] = static_cast<MEMBERID>(p);
            if (ids[i] == DISPID_UNKNOWN)
                hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }

    // Two results are kept apart: `outcome.dispatch` tells whether the call could be made at all
    // and is returned as it is, while a failure of the member itself becomes DISP_E_EXCEPTION,
    // with the details in `exception` if the caller passed one.
    STDMETHODIMP Invoke(PVOID instance, MEMBERID id, WORD flags, DISPPARAMS *params,
                        VARIANT *result, EXCEPINFO *exception, UINT *argumentError) override {
        if (!instance)
            return E_INVALIDARG;
        // Initialised, not cleared: whatever the caller's variant held is overwritten without
        // being freed.
        if (result)
            VariantInit(result);
        const MemberDescription *member = FindForCall(id, flags);
        if (!member)
            return DISP_E_MEMBERNOTFOUND;
        auto outcome = detail::InvokeMember(*member, instance, params, result, argumentError);
        if (FAILED(outcome.dispatch))
            return outcome.dispatch;
        if (FAILED(outcome.member)) {
            // `instance` arrives as an untyped pointer and is read as an IUnknown here, so callers
            // must pass an interface pointer, not the address of the implementing class.
            if (exception)
                FillException(static_cast<IUnknown *>(instance), outcome.member, exception);
            return DISP_E_EXCEPTION;
        }
        // Passes on the member's own success code, so S_FALSE is not flattened to S_OK.
        return outcome.member;
    }

    STDMETHODIMP GetDocumentation(MEMBERID id, BSTR *name, BSTR *docString, DWORD *helpContext,
                                  BSTR *helpFile) override {
        // DISPID_UNKNOWN stands for no member and asks for the interface itself.
        if (id == DISPID_UNKNOWN)
            return GiveDocumentation(description_.name, description_.help, name, docString,
                                     helpContext, helpFile);
        // The first member with the id answers. Where property accessors share an id, the one
        // listed first supplies the name and help.
        for (const auto &member : description_.members)
            if (member.id == id)
                return GiveDocumentation(member.name, member.help, name, docString, helpContext,
                                         helpFile);
        return TYPE_E_ELEMENTNOTFOUND;
    }

    STDMETHODIMP GetContainingTypeLib(ITypeLib **typeLib, UINT *index) override;

private:
    ~TypeInfo();

    // Compares case-folded names, so "GETITEM" finds "GetItem". A position in `folded_` is used
    // directly as a position in `description_.members`, so both must keep the same order and
    // length.
    const MemberDescription *FindByName(LPCOLESTR name) const {
        if (!name)
            return nullptr;
        std::wstring folded = lumarc::text::FoldCase(name);
        for (size_t i = 0; i < folded_.size(); ++i)
            if (folded_[i] == folded)
                return &description_.members[i];
        return nullptr;
    }

    // A method when called as one, else the property accessor the flags ask for.
    const MemberDescription *FindForCall(MEMBERID id, WORD flags) const {
        static const struct {
            WORD flag;
            MemberKind kind;
        } kOrder[] = {{DISPATCH_METHOD, MemberKind::kMethod},
                      {DISPATCH_PROPERTYGET, MemberKind::kPropertyGet},
                      {DISPATCH_PROPERTYPUT, MemberKind::kPropertyPut},
                      {DISPATCH_PROPERTYPUTREF, MemberKind::kPropertyPutRef}};
        // The table's order decides when several flags are set: with DISPATCH_METHOD |
        // DISPATCH_PROPERTYGET a method with this id wins, and the property getter is tried only
        // if there is none.
        for (const auto &entry : kOrder) {
            if (!(flags & entry.flag))
                continue;
            for (const auto &member : description_.members)
                if (member.id == id && member.kind == entry.kind)
                    return &member;
        }
        return nullptr;
    }

    // The member failed: its result, and the thread's error information when the object says
    // it reports errors for this interface.
    void FillException(IUnknown *object, HRESULT failure, EXCEPINFO *exception) const {
        *exception = EXCEPINFO{};
        // Set before the early returns below, so the caller gets the failure code even when the
        // object offers no further details.
        exception->scode = failure;
        ISupportErrorInfo *support = nullptr;
        if (FAILED(
                object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void **>(&support))))
            return;
        bool supported = support->InterfaceSupportsErrorInfo(description_.iid) == S_OK;
        support->Release();
        IErrorInfo *errorInfo = nullptr;
        // The thread's error information is fetched only from an object that vouches for it;
        // otherwise it could stem from an unrelated earlier call. GetErrorInfo also takes it off
        // the thread, so the order of these two tests leaves it in place when the object does not
        // support it.
        if (!supported || GetErrorInfo(0, &errorInfo) != S_OK)
            return;
        // The strings fetched here belong to whoever receives `exception`, who has to free them.
        errorInfo->GetSource(&exception->bstrSource);
        errorInfo->GetDescription(&exception->bstrDescription);
        errorInfo->GetHelpFile(&exception->bstrHelpFile);
        errorInfo->GetHelpContext(&exception->dwHelpContext);
        errorInfo->Release();
    }

    TypeLibrary *library_;
    UINT index_;
    const InterfaceDescription &description_;
    std::vector<std::wstring> folded_; // member names, case folded
};

// Owns one load of the module and serves the description inside it. Each TypeInfo it hands out
// holds a reference back to it, so the module is let go only after the library and all its type
// infos have been released.
class TypeLibrary final : public lumarc::com::SingleInterfaceObject<TypeLibrary, ITypeLib> {
    // The last Release deletes the object.
    friend class lumarc::com::SingleInterfaceObject<TypeLibrary, ITypeLib>;

public:
    // Takes over one load of `module`, which holds `description`.
    TypeLibrary(HMODULE module, const TypeLibraryDescription &description)
        : module_(module), description_(description) {}

    const TypeLibraryDescription &description() const { return description_; }

    STDMETHODIMP_(UINT) GetTypeInfoCount() override {
        return static_cast<UINT>(description_.interfaces.size());
    }
    // Each call makes a new object. It starts with one reference, which passes to the caller, so
    // no AddRef is needed here.
    STDMETHODIMP GetTypeInfo(UINT index, ITypeInfo **typeInfo) override {
        if (!typeInfo)
            return E_INVALIDARG;
        *typeInfo = nullptr;
        if (index >= description_.interfaces.size())
            return TYPE_E_ELEMENTNOTFOUND;
        *typeInfo = new (std::nothrow) TypeInfo(this, index, description_.interfaces[index]);
        return *typeInfo ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHODIMP GetTypeInfoOfGuid(REFGUID guid, ITypeInfo **typeInfo) override {
        if (!typeInfo)
            return E_INVALIDARG;
        *typeInfo = nullptr;
        for (UINT i = 0; i < description_.interfaces.size(); ++i)
            if (description_.interfaces[i].iid == guid)
                return GetTypeInfo(i, typeInfo);
        return TYPE_E_ELEMENTNOTFOUND;
    }
    // The caller gets a heap block of its own and must hand it back through ReleaseTLibAttr, which
    // matches this `new` with `delete`.
    STDMETHODIMP GetLibAttr(TLIBATTR **attributes) override {
        if (!attributes)
            return E_INVALIDARG;
        *attributes = new (std::nothrow) TLIBATTR{description_.libid, description_.lcid,  SYS_WIN64,
                                                  description_.major, description_.minor, 0};
        return *attributes ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHODIMP GetDocumentation(INT index, BSTR *name, BSTR *docString, DWORD *helpContext,
                                  BSTR *helpFile) override {
        // Index -1 asks for the library itself; 0 and up ask for its interfaces, in the same order
        // as GetTypeInfo.
        if (index == -1)
            return GiveDocumentation(description_.name, description_.help, name, docString,
                                     helpContext, helpFile);
        // The sign is tested first because the cast would turn a negative index into a huge
        // unsigned one.
        if (index < 0 || static_cast<size_t>(index) >= description_.interfaces.size())
            return TYPE_E_ELEMENTNOTFOUND;
        const auto &described = description_.interfaces[static_cast<size_t>(index)];
        return GiveDocumentation(described.name, described.help, name, docString, helpContext,
                                 helpFile);
    }
    STDMETHODIMP_(void) ReleaseTLibAttr(TLIBATTR *attributes) override { delete attributes; }

private:
    // `description_` refers into this module, so nothing may use it once this load is given up.
    ~TypeLibrary() { FreeLibrary(module_); }

    HMODULE module_;
    const TypeLibraryDescription &description_;
};

TypeInfo::TypeInfo(TypeLibrary *library, UINT index, const InterfaceDescription &description)
    : library_(library), index_(index), description_(description) {
    // Keeps the library, and through it the module with `description_`, alive until the destructor
    // gives this reference back.
    library_->AddRef();
    for (const auto &member : description_.members)
        folded_.push_back(lumarc::text::FoldCase(member.name));
}

// This may be the library's last reference and so unload the module; `description_` must not be
// touched afterwards. The folded names are copies and do not depend on it.
TypeInfo::~TypeInfo() { library_->Release(); }

// Either output may be null if the caller does not want it. The library is returned with a
// reference of its own, which the caller must release.
HRESULT TypeInfo::GetContainingTypeLib(ITypeLib **typeLib, UINT *index) {
    if (typeLib) {
        library_->AddRef();
        *typeLib = library_;
    }
    if (index)
        *index = index_;
    return S_OK;
}

// Accepts both kinds of slash, and returns an empty text for a bare file name: "/a/b.so" gives
// "/a", "b.so" gives "".
std::wstring FolderOf(const std::wstring &path) {
    size_t separator = path.find_last_of(L"/\\");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

// Sets the default value of HKCR\<path> (created as needed) and, optionally, one named value.
bool WriteClassesRoot(const std::wstring &path, const std::wstring &value,
                      const wchar_t *name = nullptr, const std::wstring &named = {}) {
    RegistryKey key;
    if (key.Create(HKEY_CLASSES_ROOT, path) != ERROR_SUCCESS ||
        key.WriteString(nullptr, value) != ERROR_SUCCESS)
        return false;
    // Without a `name` the default value alone decides the result.
    return !name || key.WriteString(name, named) == ERROR_SUCCESS;
}

} // namespace

TypeInfoHolder::~TypeInfoHolder() {
    if (typeInfo_)
        typeInfo_->Release();
}

// Loads the type info on the first call and answers from `typeInfo_` from then on, without looking
// at the ids again, so one holder serves one interface. The pointer handed out carries no
// reference of its own: the holder keeps it, and the caller must not release it.
HRESULT TypeInfoHolder::Get(const IID &iid, const GUID &libid, WORD major, WORD minor,
                            ITypeInfo **typeInfo) {
    if (!typeInfo_) {
        ITypeLib *library = nullptr;
        HRESULT hr = LoadRegTypeLib(libid, major, minor, 0, &library);
        if (FAILED(hr))
            return hr;
        // A failure leaves `typeInfo_` null, so the next call tries again.
        hr = library->GetTypeInfoOfGuid(iid, &typeInfo_);
        // The type info holds its own reference on the library, so this one is no longer needed.
        library->Release();
        if (FAILED(hr))
            return hr;
    }
    *typeInfo = typeInfo_;
    return S_OK;
}

} // namespace lumarc::com

using lumarc::com::FormatGuid;
using lumarc::com::detail::RegistryKey;

extern "C" {

HRESULT WINAPI LoadTypeLib(LPCOLESTR path, ITypeLib **typeLib) {
    if (!path || !typeLib)
        return E_INVALIDARG;
    *typeLib = nullptr;
    HMODULE module = LoadLibraryW(path);
    if (!module)
        return TYPE_E_CANTLOADLIBRARY;
    // The load taken above belongs to this function until a TypeLibrary takes it over; both
    // failure paths below therefore have to free it themselves.
    const auto *description = lumarc::com::FindTypeLibrary(module);
    if (!description) {
        FreeLibrary(module);
        return TYPE_E_CANTLOADLIBRARY;
    }
    *typeLib = new (std::nothrow) lumarc::com::TypeLibrary(module, *description);
    if (!*typeLib) {
        FreeLibrary(module);
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Looks up the file registered for exactly this version; there is no fallback to another minor
// version. The caller owns the returned string.
HRESULT WINAPI QueryPathOfRegTypeLib(REFGUID libid, USHORT major, USHORT minor, LCID lcid,
                                     BSTR *path) {
    if (!path)
        return E_INVALIDARG;
    *path = nullptr;
    std::wstring version =
        L"TypeLib\\" + FormatGuid(libid) + L"\\" + lumarc::com::VersionText(major, minor) + L"\\";
    // The requested locale is tried before the neutral "0", and win64 before win32 within each.
    // For lcid 1033 the order is 409\win64, 409\win32, 0\win64, 0\win32.
    for (const std::wstring &locale : {lumarc::com::Hex(lcid), std::wstring(L"0")})
        for (const wchar_t *platform : {L"win64", L"win32"}) {
            auto registered =
                lumarc::com::detail::ReadClassesRootString(version + locale + L"\\" + platform);
            // An empty value counts as not registered, and the search goes on.
            if (registered && !registered->empty()) {
                *path = SysAllocString(registered->c_str());
                return *path ? S_OK : E_OUTOFMEMORY;
            }
        }
    return TYPE_E_LIBNOTREGISTERED;
}

// Finds the registered path, loads that file and then checks what it got. On failure `typeLib` is
// left null and holds no reference.
HRESULT WINAPI LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid,
                              ITypeLib **typeLib) {
    if (!typeLib)
        return E_INVALIDARG;
    *typeLib = nullptr;
    BSTR path = nullptr;
    HRESULT hr = QueryPathOfRegTypeLib(libid, major, minor, lcid, &path);
    if (FAILED(hr))
        return hr;
    hr = LoadTypeLib(path, typeLib);
    SysFreeString(path);
    if (FAILED(hr))
        return hr;
    // The file registered may carry another library than the one asked for.
    const auto &loaded = static_cast<lumarc::com::TypeLibrary *>(*typeLib)->description();
    // Releasing the wrong library also gives up its module load. Only the id is compared; the
    // version is taken as the registry gave it.
    if (loaded.libid != libid) {
        (*typeLib)->Release();
        *typeLib = nullptr;
        return TYPE_E_LIBNOTREGISTERED;
    }
    return S_OK;
}

// The dynamic_cast turns away null and any ITypeLib not implemented here, since the full
// description is needed and the interface alone does not offer it.
HRESULT WINAPI RegisterTypeLib(ITypeLib *typeLib, LPCOLESTR path, LPCOLESTR helpDir) {
    auto *library = dynamic_cast<lumarc::com::TypeLibrary *>(typeLib);
    if (!library || !path)
        return E_INVALIDARG;
    const auto &description = library->description();
    std::wstring libid = FormatGuid(description.libid);
    std::wstring version = lumarc::com::VersionText(description.major, description.minor);
    std::wstring key = L"TypeLib\\" + libid + L"\\" + version;
    // The writes are chained with &&, so the first failure skips the rest, including those in the
    // loop below. The default value of the version key is the help text, or the name if there is
    // none.
    bool written = lumarc::com::WriteClassesRoot(
                       key, description.help.empty() ? description.name : description.help) &&
                   lumarc::com::WriteClassesRoot(
                       key + L"\\" + lumarc::com::Hex(description.lcid) + L"\\win64", path) &&
                   lumarc::com::WriteClassesRoot(key + L"\\FLAGS", L"0") &&
                   lumarc::com::WriteClassesRoot(key + L"\\HELPDIR",
                                                 helpDir ? helpDir : lumarc::com::FolderOf(path));
    // Each interface points back to this library by id and version. UnRegisterTypeLib reads that
    // pair to decide which interface keys belong to it.
    for (const auto &described : description.interfaces) {
        std::wstring interfaceKey = L"Interface\\" + FormatGuid(described.iid);
        written =
            written && lumarc::com::WriteClassesRoot(interfaceKey, described.name) &&
            lumarc::com::WriteClassesRoot(interfaceKey + L"\\ProxyStubClsid32",
                                          lumarc::com::kAutomationProxy) &&
            lumarc::com::WriteClassesRoot(interfaceKey + L"\\TypeLib", libid, L"Version", version);
    }
    return written ? S_OK : TYPE_E_REGISTRYACCESS;
}

// Removes the interface keys first, then the version, and last the library key if no version is
// left. The locale and system kind are ignored: the version goes as a whole.
HRESULT WINAPI UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID, SYSKIND) {
    std::wstring libidText = FormatGuid(libid);
    std::wstring version = lumarc::com::VersionText(major, minor);
    RegistryKey library;
    RegistryKey versionKey;
    // Opening the version key only proves that it exists, so an unregistered version fails before
    // anything has been deleted.
    if (library.Open(HKEY_CLASSES_ROOT, L"TypeLib\\" + libidText, KEY_ALL_ACCESS) !=
            ERROR_SUCCESS ||
        versionKey.Open(library.get(), version) != ERROR_SUCCESS)
        return TYPE_E_REGISTRYACCESS;
    // Lets go of the version key, which is deleted further down.
    versionKey = RegistryKey();

    RegistryKey interfaces;
    if (interfaces.Open(HKEY_CLASSES_ROOT, L"Interface", KEY_ALL_ACCESS) == ERROR_SUCCESS)
        for (const auto &name : interfaces.SubkeyNames()) {
            RegistryKey owner;
            if (owner.Open(interfaces.get(), name + L"\\TypeLib") != ERROR_SUCCESS)
                continue;
            auto ownerLibid = owner.ReadString(nullptr);
            auto ownerVersion = owner.ReadString(L"Version");
            owner = RegistryKey();
            // Both id and version must match. An interface since registered by version 2.0 of the
            // same library names "2.0" and survives the removal of 1.0.
            if (ownerLibid && lumarc::com::ParseGuid(*ownerLibid) == libid && ownerVersion &&
                *ownerVersion == version)
                RegDeleteTreeW(interfaces.get(), name.c_str());
        }

    if (RegDeleteTreeW(library.get(), version.c_str()) != ERROR_SUCCESS)
        return TYPE_E_REGISTRYACCESS;
    // Other versions share this parent key, so it goes only when nothing is left beneath it; our
    // own handle is dropped first.
    if (library.IsEmpty()) {
        library = RegistryKey();
        RegDeleteKeyW(HKEY_CLASSES_ROOT, (L"TypeLib\\" + libidText).c_str());
    }
    return S_OK;
}

// Loads the registered library and searches its records for `typeGuid`. The caller owns the
// returned record info.
HRESULT WINAPI GetRecordInfoFromGuids(REFGUID libid, ULONG major, ULONG minor, LCID lcid,
                                      REFGUID typeGuid, IRecordInfo **recordInfo) {
    if (!recordInfo)
        return E_INVALIDARG;
    *recordInfo = nullptr;
    ITypeLib *typeLib = nullptr;
    HRESULT hr =
        LoadRegTypeLib(libid, static_cast<WORD>(major), static_cast<WORD>(minor), lcid, &typeLib);
    if (FAILED(hr))
        return hr;
    // Stands as the result if the loop ends without a match.
    hr = TYPE_E_ELEMENTNOTFOUND;
    for (const auto &record :
         static_cast<lumarc::com::TypeLibrary *>(typeLib)->description().records)
        if (record.guid == typeGuid) {
            hr = lumarc::com::detail::CreateRecordInfo(record, typeLib, recordInfo);
            break;
        }
    // Gives back this function's own reference, whether or not a record was found.
    typeLib->Release();
    return hr;
}

} // extern "C"
