// Argument binding for dispatch calls: DISPPARAMS to one prepared slot per parameter, the call,
// then by-reference write-back and the [retval] result.
#include "member_invoke.h"

#include "variant_internal.h"

#include <climits>
#include <cstring>
#include <vector>

namespace lumarc::com::detail {
namespace {

// Owns the slots: each holds a converted copy (freed here) or a by-reference view (not owned).
class Slots {
public:
    explicit Slots(size_t count) : slots_(count) {
        for (auto &slot : slots_)
            VariantInit(&slot);
    }
    ~Slots() {
        for (auto &slot : slots_)
            VariantClear(&slot);
    }
    Slots(const Slots &) = delete;
    Slots &operator=(const Slots &) = delete;

    VARIANT &operator[](size_t i) { return slots_[i]; }
    VARIANT *data() { return slots_.data(); }

private:
    std::vector<VARIANT> slots_;
};

size_t TargetSize(VARTYPE type) {
    return (type & VT_ARRAY) ? sizeof(SAFEARRAY *) : StoredSize(type);
}

// Frees what the caller's storage of `type` holds, before new content replaces it.
void ClearTarget(VARTYPE type, void *target) {
    if (type & VT_ARRAY) {
        SAFEARRAY *array;
        std::memcpy(&array, target, sizeof array);
        SafeArrayDestroy(array);
        array = nullptr;
        std::memcpy(target, &array, sizeof array);
    } else {
        ClearStored(type, nullptr, target);
    }
}

// The caller's own storage for the parameter, when the argument refers to storage of exactly
// the parameter's kind.
void *DirectTarget(const ParamDescription &param, const VARIANT &argument) {
    if (!(argument.vt & VT_BYREF) || !argument.byref)
        return nullptr;
    VARTYPE referred = argument.vt & ~VT_BYREF;
    if (param.type == VT_VARIANT)
        return referred == VT_VARIANT ? argument.pvarVal : nullptr;
    if (referred == param.type)
        return argument.byref;
    if (referred == VT_VARIANT && argument.pvarVal->vt == param.type)
        return &argument.pvarVal->llVal;
    return nullptr;
}

// Stores the member's result for a by-reference argument that could not be handed over
// directly: a variant reference takes the value as it is, a typed one converted to its kind.
HRESULT WriteBack(const VARIANT &slot, VARIANT &argument) {
    VARTYPE referred = argument.vt & ~VT_BYREF;
    if (referred == VT_VARIANT)
        return VariantCopy(argument.pvarVal, &slot);
    VARIANT converted;
    VariantInit(&converted);
    HRESULT hr = VariantChangeType(&converted, &slot, 0, referred);
    if (FAILED(hr))
        return DISP_E_TYPEMISMATCH;
    ClearTarget(referred, argument.byref);
    std::memcpy(argument.byref, &converted.llVal, TargetSize(referred));
    return S_OK;
}

bool IsMissing(const VARIANT &value) {
    return value.vt == VT_ERROR && value.scode == DISP_E_PARAMNOTFOUND;
}

// Prepares the slot of a parameter that receives an argument. `writeBack` is set when the
// member's result must be copied back to the argument after the call.
HRESULT PrepareSlot(const ParamDescription &param, VARIANT &argument, VARIANT &slot,
                    bool *writeBack) {
    *writeBack = false;
    VARIANT view = ReadThrough(argument);
    if (IsMissing(view)) {
        if (!(param.flags & kParamOptional))
            return DISP_E_PARAMNOTOPTIONAL;
        slot = view;
        return S_OK;
    }
    bool output = (param.flags & kParamOut) != 0;
    if (param.byPointer) {
        if (void *target = DirectTarget(param, argument)) {
            if (output && !(param.flags & kParamIn))
                ClearTarget(param.type, target);
            slot.vt = VT_BYREF | param.type;
            slot.byref = target;
            return S_OK;
        }
        *writeBack = output && (argument.vt & VT_BYREF);
    }
    if (output && !(param.flags & kParamIn)) {
        slot.vt = param.type == VT_VARIANT ? static_cast<VARTYPE>(VT_EMPTY) : param.type;
        return S_OK;
    }
    if (param.type == VT_VARIANT)
        return VariantCopyInd(&slot, &argument);
    HRESULT hr = VariantChangeType(&slot, &view, 0, param.type);
    if (FAILED(hr))
        return hr == DISP_E_OVERFLOW ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
    return S_OK;
}

} // namespace

InvokeOutcome InvokeMember(const MemberDescription &member, void *instance, DISPPARAMS *params,
                           VARIANT *result, UINT *argumentError) {
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    if (!params)
        params = &none;
    const auto &descriptions = member.params;
    size_t count = descriptions.size();
    bool hasRetval = count > 0 && (descriptions.back().flags & kParamRetval);
    size_t inputs = count - (hasRetval ? 1 : 0);
    bool isPut =
        member.kind == MemberKind::kPropertyPut || member.kind == MemberKind::kPropertyPutRef;

    // The value of a property put is the one named argument, DISPID_PROPERTYPUT; any other
    // call takes positional arguments only.
    UINT named = params->cNamedArgs;
    if (isPut) {
        if (named != 1 || !params->rgdispidNamedArgs ||
            params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
            return {DISP_E_PARAMNOTFOUND, S_OK};
        if (inputs == 0)
            return {DISP_E_BADPARAMCOUNT, S_OK};
    } else if (named != 0) {
        return {DISP_E_NONAMEDARGS, S_OK};
    }
    if (params->cArgs < named)
        return {DISP_E_BADPARAMCOUNT, S_OK};
    UINT positional = params->cArgs - named;
    size_t positionalParams = isPut ? inputs - 1 : inputs;
    if (positional > positionalParams)
        return {DISP_E_BADPARAMCOUNT, S_OK};

    // Arguments in parameter order, with their DISPPARAMS indices.
    std::vector<UINT> argumentIndex(inputs, UINT_MAX);
    for (UINT i = 0; i < positional; ++i)
        argumentIndex[i] = params->cArgs - 1 - i;
    if (isPut)
        argumentIndex[inputs - 1] = 0;

    Slots slots(count);
    std::vector<bool> writeBack(inputs, false);
    for (size_t i = 0; i < inputs; ++i) {
        const ParamDescription &param = descriptions[i];
        if (argumentIndex[i] == UINT_MAX) {
            if (!(param.flags & kParamOptional))
                return {DISP_E_BADPARAMCOUNT, S_OK};
            slots[i].vt = VT_ERROR;
            slots[i].scode = DISP_E_PARAMNOTFOUND;
            continue;
        }
        bool back = false;
        HRESULT hr = PrepareSlot(param, params->rgvarg[argumentIndex[i]], slots[i], &back);
        if (FAILED(hr)) {
            if (argumentError)
                *argumentError = argumentIndex[i];
            return {hr, S_OK};
        }
        writeBack[i] = back;
    }
    if (hasRetval && descriptions.back().type != VT_VARIANT)
        slots[inputs].vt = descriptions.back().type;

    HRESULT hr = member.call(instance, slots.data());
    if (FAILED(hr))
        return {S_OK, hr};
    for (size_t i = 0; i < inputs; ++i) {
        if (!writeBack[i])
            continue;
        HRESULT written = WriteBack(slots[i], params->rgvarg[argumentIndex[i]]);
        if (FAILED(written)) {
            if (argumentError)
                *argumentError = argumentIndex[i];
            return {written, S_OK};
        }
    }
    if (hasRetval && result) {
        *result = slots[inputs];
        VariantInit(&slots[inputs]);
    }
    return {S_OK, hr};
}

} // namespace lumarc::com::detail
