// Type libraries as data compiled into a module. Each interface is ONE table: per member its
// name, dispatch id, kind (method, property get/put/putref), help string and typed parameters
// with their IDL attributes, bound to the C++ member it calls. The same table answers
// IDispatch (GetIDsOfNames, Invoke) through the module's type library and produces the IDL
// text (lumarc/com/idl_writer.h). A module makes its library known with
// LUMARC_TYPE_LIBRARY(describe) (lumarc/com/module_resources.h).
//
//   using namespace lumarc::com;
//   InterfaceBuilder<ICalc>(L"ICalc", IID_ICalc, L"ICalc Interface")
//       .Method(L"Add", 1, &ICalc::Add, L"method Add", In<VT_INT>(L"a"), In<VT_INT>(L"b"),
//               Retval<VT_INT>(L"sum"))
//       .PropertyGet(L"Total", 2, &ICalc::get_Total, L"property Total", Retval<VT_I4>(L"pVal"))
//       .Build();
//
// Each parameter's VARTYPE must match the C++ parameter (checked at compile time): the type
// itself for a value, a pointer to it for "T*" (required for [out]). The C++ types are SHORT
// (VT_I2), LONG (VT_I4), INT (VT_INT), BYTE (VT_UI1), VARIANT_BOOL (VT_BOOL), DOUBLE (VT_R8),
// DATE (VT_DATE), BSTR, IDispatch*, IUnknown*, VARIANT, SCODE (VT_ERROR) and SAFEARRAY*
// (VT_ARRAY | element).
#pragma once

#include "oleauto.h"

#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace lumarc::com {

enum ParamFlag : unsigned {
    kParamNone = 0, // no direction written; passed as [in]
    kParamIn = 1,
    kParamOut = 2,
    kParamRetval = 4,
    kParamOptional = 8,
};

struct ParamDescription {
    std::wstring name;
    VARTYPE type;
    bool byPointer; // "T*": the member receives the address of the value
    unsigned flags;
};

enum class MemberKind { kMethod, kPropertyGet, kPropertyPut, kPropertyPutRef };

// Calls the bound C++ member on `instance` (the interface pointer) with one prepared argument
// slot per parameter (see SlotArgument).
using MemberCall = std::function<HRESULT(void *instance, VARIANT *slots)>;

struct MemberDescription {
    std::wstring name;
    DISPID id;
    MemberKind kind;
    std::wstring help;
    std::vector<ParamDescription> params;
    MemberCall call;
};

// A dual, automation-compatible interface deriving from IDispatch; members in v-table order.
struct InterfaceDescription {
    std::wstring name;
    IID iid;
    std::wstring help;
    std::vector<MemberDescription> members;
};

struct CoclassDescription {
    std::wstring name;
    CLSID clsid;
    std::wstring help;
    std::vector<IID> interfaces; // the first is the default interface
};

struct RecordFieldDescription {
    std::wstring name;
    VARTYPE type; // a by-value kind other than VT_RECORD and arrays
};

struct RecordDescription {
    std::wstring name;
    GUID guid;
    std::wstring help;
    std::vector<RecordFieldDescription> fields;
};

struct TypeLibraryDescription {
    std::wstring name;
    GUID libid;
    WORD major = 1;
    WORD minor = 0;
    LCID lcid = 0;
    std::wstring help;
    std::vector<InterfaceDescription> interfaces;
    std::vector<CoclassDescription> coclasses;
    std::vector<RecordDescription> records;
};

// ---- parameters ----
template <VARTYPE Type, unsigned Flags> struct Param { const wchar_t *name; };
template <VARTYPE Type> constexpr Param<Type, kParamIn> In(const wchar_t *name) { return {name}; }
template <VARTYPE Type> constexpr Param<Type, kParamOut> Out(const wchar_t *name) { return {name}; }
template <VARTYPE Type> constexpr Param<Type, kParamIn | kParamOut> InOut(const wchar_t *name) {
    return {name};
}
template <VARTYPE Type>
constexpr Param<Type, kParamOut | kParamRetval> Retval(const wchar_t *name) {
    return {name};
}
template <VARTYPE Type>
constexpr Param<Type, kParamIn | kParamOptional> Optional(const wchar_t *name) {
    return {name};
}
template <VARTYPE Type> constexpr Param<Type, kParamNone> Unmarked(const wchar_t *name) {
    return {name};
}

namespace detail {

template <VARTYPE Type, class = void> struct CppTypeOf;
template <> struct CppTypeOf<VT_I2> { using type = SHORT; };
template <> struct CppTypeOf<VT_I4> { using type = LONG; };
template <> struct CppTypeOf<VT_INT> { using type = INT; };
template <> struct CppTypeOf<VT_UI1> { using type = BYTE; };
template <> struct CppTypeOf<VT_BOOL> { using type = VARIANT_BOOL; };
template <> struct CppTypeOf<VT_R8> { using type = DOUBLE; };
template <> struct CppTypeOf<VT_DATE> { using type = DATE; };
template <> struct CppTypeOf<VT_BSTR> { using type = BSTR; };
template <> struct CppTypeOf<VT_DISPATCH> { using type = IDispatch *; };
template <> struct CppTypeOf<VT_UNKNOWN> { using type = IUnknown *; };
template <> struct CppTypeOf<VT_VARIANT> { using type = VARIANT; };
template <> struct CppTypeOf<VT_ERROR> { using type = SCODE; };
template <VARTYPE Type> struct CppTypeOf<Type, std::enable_if_t<(Type & VT_ARRAY) != 0>> {
    using type = SAFEARRAY *;
};

template <VARTYPE Type, unsigned Flags, class Arg> constexpr bool IsPointerParam() {
    using Value = typename CppTypeOf<Type>::type;
    static_assert(std::is_same_v<Arg, Value> || std::is_same_v<Arg, Value *>,
                  "the C++ parameter does not match its VARTYPE");
    constexpr bool pointer = std::is_same_v<Arg, Value *>;
    static_assert(!(Flags & kParamOut) || pointer, "an [out] parameter must be a pointer");
    static_assert(!(Flags & kParamOptional) || Type == VT_VARIANT,
                  "only VARIANT parameters can be optional");
    return pointer;
}

// The C++ argument made from a prepared slot. A slot marked VT_BYREF points at the caller's own
// storage; any other slot holds the value itself (the slot is the VARIANT for VARIANT types).
template <class Arg, bool Pointer, VARTYPE Type> Arg SlotArgument(VARIANT &slot) {
    if constexpr (Pointer) {
        if (slot.vt & VT_BYREF)
            return static_cast<Arg>(slot.byref);
        if constexpr (Type == VT_VARIANT)
            return &slot;
        else
            return static_cast<Arg>(static_cast<void *>(&slot.llVal));
    } else if constexpr (Type == VT_VARIANT) {
        return slot;
    } else {
        Arg value;
        std::memcpy(&value, &slot.llVal, sizeof value);
        return value;
    }
}

template <class I, class C, class... Args, bool... Pointers, VARTYPE... Types, size_t... Is>
HRESULT CallBound(HRESULT (STDMETHODCALLTYPE C::*member)(Args...), void *instance, VARIANT *slots,
                  std::integer_sequence<bool, Pointers...>,
                  std::integer_sequence<VARTYPE, Types...>, std::index_sequence<Is...>) {
    C *object = static_cast<I *>(instance);
    return (object->*member)(SlotArgument<Args, Pointers, Types>(slots[Is])...);
}

} // namespace detail

template <class I> class InterfaceBuilder {
public:
    InterfaceBuilder(const wchar_t *name, const IID &iid, const wchar_t *help)
        : description_{name, iid, help ? help : L"", {}} {}

    template <class C, class... Args, VARTYPE... Types, unsigned... Flags>
    InterfaceBuilder &Method(const wchar_t *name, DISPID id,
                             HRESULT (STDMETHODCALLTYPE C::*member)(Args...), const wchar_t *help,
                             Param<Types, Flags>... params) {
        return Add(MemberKind::kMethod, name, id, member, help, params...);
    }
    template <class C, class... Args, VARTYPE... Types, unsigned... Flags>
    InterfaceBuilder &PropertyGet(const wchar_t *name, DISPID id,
                                  HRESULT (STDMETHODCALLTYPE C::*member)(Args...),
                                  const wchar_t *help, Param<Types, Flags>... params) {
        return Add(MemberKind::kPropertyGet, name, id, member, help, params...);
    }
    // The last parameter receives the value assigned.
    template <class C, class... Args, VARTYPE... Types, unsigned... Flags>
    InterfaceBuilder &PropertyPut(const wchar_t *name, DISPID id,
                                  HRESULT (STDMETHODCALLTYPE C::*member)(Args...),
                                  const wchar_t *help, Param<Types, Flags>... params) {
        return Add(MemberKind::kPropertyPut, name, id, member, help, params...);
    }
    template <class C, class... Args, VARTYPE... Types, unsigned... Flags>
    InterfaceBuilder &PropertyPutRef(const wchar_t *name, DISPID id,
                                     HRESULT (STDMETHODCALLTYPE C::*member)(Args...),
                                     const wchar_t *help, Param<Types, Flags>... params) {
        return Add(MemberKind::kPropertyPutRef, name, id, member, help, params...);
    }

    InterfaceDescription Build() const { return description_; }

private:
    template <class C, class... Args, VARTYPE... Types, unsigned... Flags>
    InterfaceBuilder &Add(MemberKind kind, const wchar_t *name, DISPID id,
                          HRESULT (STDMETHODCALLTYPE C::*member)(Args...), const wchar_t *help,
                          Param<Types, Flags>... params) {
        static_assert(std::is_base_of_v<C, I>, "the member belongs to another interface");
        static_assert(sizeof...(Args) == sizeof...(Types), "give one Param per parameter");
        MemberDescription entry;
        entry.name = name;
        entry.id = id;
        entry.kind = kind;
        entry.help = help ? help : L"";
        entry.params = {ParamDescription{params.name, Types,
                                         detail::IsPointerParam<Types, Flags, Args>(), Flags}...};
        entry.call = [member](void *instance, VARIANT *slots) {
            return detail::CallBound<I>(
                member, instance, slots,
                std::integer_sequence<bool, detail::IsPointerParam<Types, Flags, Args>()...>{},
                std::integer_sequence<VARTYPE, Types...>{}, std::index_sequence_for<Args...>{});
        };
        description_.members.push_back(std::move(entry));
        return *this;
    }

    InterfaceDescription description_;
};

} // namespace lumarc::com
