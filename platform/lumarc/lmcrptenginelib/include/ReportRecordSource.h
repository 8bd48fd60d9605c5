// The automation face of a report's record source, which the authoring calls receive as an
// IDispatch*: the member names below, late bound. The record source of lmcrdoc answers them;
// DispatchRowSource reads any object that does.
//
//   FieldCount            property get -> I4
//   FieldName(I4 field)   method -> BSTR   (field 0-based)
//   FieldType(I4 field)   method -> I4     (AdFieldType_t)
//   NextRow()             method -> BOOL   (first call: the first row)
//   Value(I4 field)       method -> BSTR   (the current row's value as printed)
#pragma once

#include "ReportEngine.h"

#include <oleauto.h>

namespace lumarc::report {

inline constexpr wchar_t kFieldCountMember[] = L"FieldCount";
inline constexpr wchar_t kFieldNameMember[] = L"FieldName";
inline constexpr wchar_t kFieldTypeMember[] = L"FieldType";
inline constexpr wchar_t kNextRowMember[] = L"NextRow";
inline constexpr wchar_t kValueMember[] = L"Value";

// A RowSource over a record source's automation object (held with a reference while it lives).
// Throws CException* when the object does not answer the members above.
class DispatchRowSource : public RowSource {
public:
    explicit DispatchRowSource(IDispatch *source);
    ~DispatchRowSource() override;
    int GetFieldCount() const override;
    CString GetFieldName(int field) const override;
    AdFieldType_t GetFieldType(int field) const override;
    BOOL NextRow() override;
    CString GetValue(int field) const override;

private:
    enum Member { kFieldCount, kFieldName, kFieldType, kNextRow, kValue, kMemberCount };

    IDispatch *m_source;
    // Each member's dispatch id, asked for once: rows are read member call by member call.
    DISPID m_ids[kMemberCount] = {};
};

} // namespace lumarc::report
