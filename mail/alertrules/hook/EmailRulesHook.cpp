// The record hook that runs the e-mail rules after a record's action is written.
#include "EmailRulesHook.h"

#include "atlbase.h"
#include "lumarc/com/late_binding.h"
#include "lumarc/objectmodel/ObjectModelHost.h"

#include <AdCommitNotification.h>

#include <windows.h>

namespace alertrules {
namespace {

// One text per thread: a commit on another thread neither overwrites nor clears the error that
// this thread reads.
thread_local std::wstring lastError;

void Report(const std::wstring &text) {
    lastError = text;
    OutputDebugStringW((L"E-mail rules hook: " + text + L"\n").c_str());
}

// Runs on the committing thread with a fresh rules object each time. Failures end in Report and
// are not passed back to the commit.
void RunRules(AdSessionPtr session, AdEntityPtr record) {
    lastError.clear();
    CLSID clsid;
    CComPtr<IDispatch> rules;
    if (FAILED(CLSIDFromProgID(L"Lumarc_Email.Email_Rules", &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                reinterpret_cast<void **>(&rules)))) {
        Report(L"the rules object \"Lumarc_Email.Email_Rules\" cannot be created");
        return;
    }
    CComPtr<IDispatch> sessionObject;
    // Attach takes over the reference that the wrapper call returns without adding one, so the
    // smart pointer's release is the only one due.
    sessionObject.Attach(lumarc::objectmodel::WrapSession(session));
    CComPtr<IDispatch> recordObject;
    recordObject.Attach(lumarc::objectmodel::WrapRecord(record));
    CComVariant sessionValue(sessionObject.p), recordValue(recordObject.p);
    lumarc::com::AutomationError error;
    HRESULT hr = lumarc::com::CallByName(rules, L"SetSession", DISPATCH_METHOD, &sessionValue, 1,
                                         nullptr, &error);
    // The rules object needs its session before it can process a record, so a failed SetSession
    // skips the second call and its own error is the one reported.
    if (SUCCEEDED(hr))
        hr = lumarc::com::CallByName(rules, L"ProcessEmailRules", DISPATCH_METHOD, &recordValue, 1,
                                     nullptr, &error);
    if (FAILED(hr))
        Report(error.description.empty() ? L"the e-mail rules failed" : error.description);
}

} // namespace

void InstallEmailRulesHook() { AdSetCommitNotification(RunRules); }

// A null callback takes the hook out again.
void RemoveEmailRulesHook() { AdSetCommitNotification(nullptr); }

std::wstring LastHookError() { return lastError; }

} // namespace alertrules
