// The error of a report run (see LMReportErrorInfo.h).
#include "LMReportErrorInfo.h"

// The context and the details are independent parts, so a reset has to empty both as well as zero
// the number.
void LMReportErrorInfo::Clear() {
    m_number = 0;
    m_context.Empty();
    m_details.Empty();
}

void LMReportErrorInfo::SetContextMessage(UINT id) {
    if (!m_context.LoadString(id))
        m_context.Empty();
}

// Both parts set are joined with a blank line between them; both empty gives an empty text.
CString LMReportErrorInfo::GetText() const {
    if (m_context.IsEmpty())
        return m_details;
    if (m_details.IsEmpty())
        return m_context;
    return m_context + L"\n\n" + m_details;
}
