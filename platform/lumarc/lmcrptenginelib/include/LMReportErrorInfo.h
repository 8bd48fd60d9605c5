// LMReportErrorInfo: what went wrong in the last run of a report - an error number, the context
// the caller gives it (what was being done) and the details the run found - kept until the
// caller asks for it to be shown.
#pragma once

#include <afx.h>

class LMReportErrorInfo {
public:
    // Forgets everything: a new run starts without an error.
    void Clear();

    long GetErrorNumber() const { return m_number; }
    void SetErrorNumber(long number) { m_number = number; }
    // The context from the string table (the id's text; empty when there is none).
    void SetContextMessage(UINT id);
    void SetContextMessage(const wchar_t *text) { m_context = text; }
    CString GetContextMessage() const { return m_context; }
    void SetDetails(const wchar_t *details) { m_details = details; }
    CString GetDetails() const { return m_details; }
    // The context and the details, a blank line between them when both are given.
    CString GetText() const;

private:
    long m_number = 0;
    CString m_context;
    CString m_details;
};
