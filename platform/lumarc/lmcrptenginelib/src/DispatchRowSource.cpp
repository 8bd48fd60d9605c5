// A row source over a record source's automation object (see ReportRecordSource.h).
#include "ReportRecordSource.h"

namespace lumarc::report {

// PLACEHOLDER: rpt-author replaces these bodies.
DispatchRowSource::DispatchRowSource(IDispatch *source) : m_source(source) {
    if (m_source != nullptr)
        m_source->AddRef();
}

DispatchRowSource::~DispatchRowSource() {
    if (m_source != nullptr)
        m_source->Release();
}

int DispatchRowSource::GetFieldCount() const { return 0; }
CString DispatchRowSource::GetFieldName(int) const { return CString(); }
AdFieldType_t DispatchRowSource::GetFieldType(int) const { return AD_FIELD_TEXT; }
BOOL DispatchRowSource::NextRow() { return FALSE; }
CString DispatchRowSource::GetValue(int) const { return CString(); }

} // namespace lumarc::report
