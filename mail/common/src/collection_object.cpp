// The collection as an automation object. Its IDispatch is written by hand (no type library to
// register): four members, named without letter case, failures as DISP_E_EXCEPTION carrying the
// collection's error, so a late-bound caller sees 457 or 5 with the runtime's text.
#include "mail/collection_object.h"

#include "mail/basic_strings.h"

#include <atomic>

namespace lumarc::mail {
namespace {

// The private face through which CollectionOf finds the C++ collection.
// {6F0A2C51-93B4-4E0B-9C1D-2B8E57A41C03}
const IID kIidCollectionAccess = {
    0x6F0A2C51, 0x93B4, 0x4E0B, {0x9C, 0x1D, 0x2B, 0x8E, 0x57, 0xA4, 0x1C, 0x03}};

// A foreign object does not know this identifier and refuses the query, which is how CollectionOf
// tells its own objects from others without a cast that could go wrong.
struct ICollectionAccess : IUnknown {
    virtual VariantCollection *Collection() = 0;
};

// DISPID_VALUE marks Item as the default member, the one automation callers reach when they name
// no member.
enum : DISPID { kDispItem = DISPID_VALUE, kDispCount = 1, kDispAdd = 2, kDispRemove = 3 };

// A key or a position, as the runtime tells them apart: text is a key, anything else a number.
bool IsKey(const VARIANT &value) { return (value.vt & ~VT_BYREF) == VT_BSTR; }

// One object with two COM faces, IDispatch for late-bound callers and ICollectionAccess for C++
// code, sharing one reference count and one set of members. What either side adds or removes, the
// other sees at once.
class CollectionObject final : public IDispatch, public ICollectionAccess {
public:
    // The object may outlive the component object that made it (a session keeps it as a named
    // value), so it keeps the library that holds its code loaded until it goes.
    CollectionObject() { lumarc::com::detail::LockThisModule(); }
    CollectionObject(const CollectionObject &) = delete;
    CollectionObject &operator=(const CollectionObject &) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
        if (!object)
            return E_POINTER;
        // Both bases derive from IUnknown, so the cast must name one of them. IUnknown is always
        // answered through IDispatch, because COM compares IUnknown pointers to decide whether two
        // interfaces belong to the same object.
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *object = static_cast<IDispatch *>(this);
        } else if (iid == kIidCollectionAccess) {
            *object = static_cast<ICollectionAccess *>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() override {
        // The new count is kept in a local variable because references_ no longer exists after the
        // delete.
        ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    VariantCollection *Collection() override { return &members_; }

    // Zero tells callers that there is no type information, so they must resolve names through
    // GetIDsOfNames.
    STDMETHODIMP GetTypeInfoCount(UINT *count) override {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo **info) override {
        if (info)
            *info = nullptr;
        return E_NOTIMPL;
    }
    // The first name is the member and the others are names of its arguments. Argument names are
    // not supported: each gets DISPID_UNKNOWN, and the call as a whole fails even if the member
    // was found.
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) override {
        if (!names || !ids || count == 0)
            return E_INVALIDARG;
        static const struct {
            const wchar_t *name;
            DISPID id;
        } kMembers[] = {{L"item", kDispItem},
                        {L"count", kDispCount},
                        {L"add", kDispAdd},
                        {L"remove", kDispRemove}};
        HRESULT result = DISP_E_UNKNOWNNAME;
        ids[0] = DISPID_UNKNOWN;
        for (const auto &member : kMembers)
            if (StrComp(names[0], member.name, Compare::kText) == 0) {
                ids[0] = member.id;
                result = S_OK;
            }
        for (UINT i = 1; i < count; ++i)
            ids[i] = DISPID_UNKNOWN;
        return count > 1 && result == S_OK ? DISP_E_UNKNOWNNAME : result;
    }
    // The flags are ignored, so Count and Item answer alike whether called as a method or read as
    // a property. A BasicError is caught here, since a C++ exception must not cross a COM call.
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *result,
                        EXCEPINFO *exception, UINT *) override {
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        if (!params)
            params = &none;
        // Arguments arrive last first.
        auto arg = [&](UINT i) -> const VARIANT & { return params->rgvarg[params->cArgs - 1 - i]; };
        // An optional argument can be left out by passing fewer, or by passing the automation
        // marker for a missing one. The count is tested first, because arg would otherwise read
        // outside the array. With two arguments, arg(0) is rgvarg[1] and arg(1) is rgvarg[0].
        auto missing = [&](UINT i) {
            return i >= params->cArgs ||
                   (arg(i).vt == VT_ERROR && arg(i).scode == DISP_E_PARAMNOTFOUND);
        };
        try {
            CComVariant answer;
            switch (id) {
            case kDispCount:
                if (params->cArgs != 0)
                    return DISP_E_BADPARAMCOUNT;
                answer = CComVariant(static_cast<int>(members_.Count()), VT_I4);
                break;
            case kDispItem:
                if (params->cArgs != 1)
                    return DISP_E_BADPARAMCOUNT;
                // The argument's type picks the overload, not its content: the text "2" is looked
                // up as a key, the number 2 as a position.
                answer = IsKey(arg(0)) ? members_.Item(KeyOf(arg(0)))
                                       : members_.Item(PositionOf(arg(0)));
                break;
            case kDispAdd: {
                if (params->cArgs < 1 || params->cArgs > 2)
                    return DISP_E_BADPARAMCOUNT;
                // A member holds the value, never a reference to the caller's variable.
                CComVariant item;
                if (FAILED(VariantCopyInd(&item, &arg(0))))
                    Raise(kErrTypeMismatch);
                // An omitted key is passed on as an empty string, so leaving it out and giving ""
                // reach the collection alike.
                members_.Add(item, missing(1) ? std::wstring() : KeyOf(arg(1)));
                break;
            }
            case kDispRemove:
                if (params->cArgs != 1)
                    return DISP_E_BADPARAMCOUNT;
                if (IsKey(arg(0)))
                    members_.Remove(KeyOf(arg(0)));
                else
                    members_.Remove(PositionOf(arg(0)));
                break;
            default:
                return DISP_E_MEMBERNOTFOUND;
            }
            // The caller may pass no result when it wants none. After Add and Remove the answer is
            // still empty, so VT_EMPTY is what gets copied.
            if (result)
                return VariantCopy(result, &answer);
            return S_OK;
        } catch (const BasicError &error) {
            if (exception) {
                *exception = EXCEPINFO{};
                // Both strings become the caller's, who frees them with the filled EXCEPINFO.
                exception->bstrSource = SysAllocString(L"Collection");
                exception->bstrDescription = SysAllocString(error.Description().c_str());
                exception->scode = error.Hresult();
            }
            return DISP_E_EXCEPTION;
        }
    }

private:
    // Private, so the object cannot live on the stack or be deleted from outside; Release is the
    // way it ends.
    ~CollectionObject() { lumarc::com::detail::UnlockThisModule(); }

    // Numbers are converted as well: a member added with the key 7 is stored under "7" and found
    // by the text "7", while Item with the number 7 asks for the seventh position.
    static std::wstring KeyOf(const VARIANT &value) {
        CComVariant text;
        if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR)))
            Raise(kErrTypeMismatch);
        return std::wstring(text.bstrVal ? text.bstrVal : L"", SysStringLen(text.bstrVal));
    }
    // Fractions are rounded by the conversion, so 2.6 asks for position 3. Every conversion
    // failure, a number too large included, is reported as a type mismatch.
    static long PositionOf(const VARIANT &value) {
        CComVariant number;
        if (FAILED(VariantChangeType(&number, &value, 0, VT_I4)))
            Raise(kErrTypeMismatch);
        return number.lVal;
    }

    // Starts at 1: the creator already holds the first reference.
    std::atomic<ULONG> references_{1};
    VariantCollection members_;
};

} // namespace

// The caller takes over that first reference and should attach it to a smart pointer; an extra
// AddRef would keep the object alive for good.
IDispatch *CreateCollectionObject() { return new CollectionObject(); }

// Gives null for a null object and for one that is not a collection made here. The pointer
// returned is not counted, so the caller must hold its own reference to the object for as long as
// it uses the collection.
VariantCollection *CollectionOf(IUnknown *object) {
    if (!object)
        return nullptr;
    ICollectionAccess *access = nullptr;
    if (FAILED(object->QueryInterface(kIidCollectionAccess, reinterpret_cast<void **>(&access))) ||
        !access)
        return nullptr;
    VariantCollection *collection = access->Collection();
    access->Release();
    return collection;
}

} // namespace lumarc::mail
