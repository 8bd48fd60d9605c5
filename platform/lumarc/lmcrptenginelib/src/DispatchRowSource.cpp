// A row source over a record source's automation object (see ReportRecordSource.h): each member
// is looked up by name once, and every answer is checked for its kind before it is used, so an
// object that answers something else fails with a text saying which member, not with a garbage
// value.
#include "ReportRecordSource.h"

#include <KeMessage.h>
#include <KeMsgException.h>
#include <lumarc/com/atl_variant.h>
#include <lumarc/com/late_binding.h>

namespace lumarc::report {
namespace {

enum Message : int {
    kMissingMember = 24007,
    kWrongAnswer = 24008,
};

[[noreturn]] void Fail(int number, const wchar_t *member) {
    KeMessage message(number);
    message.Param(L"member", member);
    message.Type(3);
    ThrowKeMsgException(message);
}

DISPID MemberId(IDispatch *source, const wchar_t *name) {
    DISPID id = DISPID_UNKNOWN;
    if (source == nullptr || FAILED(com::GetDispatchId(source, name, &id)))
        Fail(kMissingMember, name);
    return id;
}

// Calls a member with at most one I4 argument; the answer must be of `kind` (whole numbers of
// any width count as VT_I4).
CComVariant Call(IDispatch *source, DISPID id, const wchar_t *name, WORD flags, const int *argument,
                 VARTYPE kind) {
    CComVariant answer;
    CComVariant given(argument != nullptr ? *argument : 0);
    if (FAILED(com::CallById(source, id, flags, argument != nullptr ? &given : nullptr,
                             argument != nullptr ? 1 : 0, &answer, nullptr)))
        Fail(kWrongAnswer, name);
    VARTYPE got = answer.vt;
    bool whole = got == VT_I2 || got == VT_I4 || got == VT_UI1 || got == VT_INT;
    if (kind == VT_I4 && whole && SUCCEEDED(answer.ChangeType(VT_I4)))
        return answer;
    // A value may be missing: no value prints as "".
    if (kind == VT_BSTR && (got == VT_EMPTY || got == VT_NULL) && name == kValueMember)
        return CComVariant(L"");
    if (got != kind)
        Fail(kWrongAnswer, name);
    return answer;
}

CString TextOf(const CComVariant &answer) {
    return answer.bstrVal != nullptr ? CString(answer.bstrVal) : CString();
}

} // namespace

DispatchRowSource::DispatchRowSource(IDispatch *source) : m_source(source) {
    // Every member is asked for now, so a wrong object fails here and not halfway through a run.
    const wchar_t *const names[kMemberCount] = {kFieldCountMember, kFieldNameMember,
                                                kFieldTypeMember, kNextRowMember, kValueMember};
    for (int member = 0; member < kMemberCount; ++member)
        m_ids[member] = MemberId(source, names[member]);
    m_source->AddRef();
}

DispatchRowSource::~DispatchRowSource() { m_source->Release(); }

int DispatchRowSource::GetFieldCount() const {
    CComVariant answer =
        Call(m_source, m_ids[kFieldCount], kFieldCountMember, DISPATCH_PROPERTYGET, nullptr, VT_I4);
    if (answer.lVal < 0)
        Fail(kWrongAnswer, kFieldCountMember);
    return answer.lVal;
}

CString DispatchRowSource::GetFieldName(int field) const {
    return TextOf(
        Call(m_source, m_ids[kFieldName], kFieldNameMember, DISPATCH_METHOD, &field, VT_BSTR));
}

AdFieldType_t DispatchRowSource::GetFieldType(int field) const {
    CComVariant answer =
        Call(m_source, m_ids[kFieldType], kFieldTypeMember, DISPATCH_METHOD, &field, VT_I4);
    if (answer.lVal < AD_FIELD_TEXT || answer.lVal > AD_FIELD_MASTERSHIP)
        Fail(kWrongAnswer, kFieldTypeMember);
    return static_cast<AdFieldType_t>(answer.lVal);
}

BOOL DispatchRowSource::NextRow() {
    CComVariant answer =
        Call(m_source, m_ids[kNextRow], kNextRowMember, DISPATCH_METHOD, nullptr, VT_BOOL);
    return answer.boolVal != VARIANT_FALSE ? TRUE : FALSE;
}

CString DispatchRowSource::GetValue(int field) const {
    return TextOf(Call(m_source, m_ids[kValue], kValueMember, DISPATCH_METHOD, &field, VT_BSTR));
}

} // namespace lumarc::report
