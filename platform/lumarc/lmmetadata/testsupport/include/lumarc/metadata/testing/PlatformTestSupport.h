// Test support over the platform's record-store interface: logons to the sample installation,
// the text of the KeMsgException an operation throws and what that text holds.
#pragma once

#include <AdSession.h>

#include "lumarc/store/SampleInstallation.h"

#include <ostream>
#include <string>

// Lets test failures show a CString's text rather than its address.
void PrintTo(const CString &text, std::ostream *out);

namespace lumarc::metadata::testing {

// A user session of the sample account on a database of the sample installation.
AdSessionPtr LogOn(const store::sample::Account &account,
                   const wchar_t *database = store::sample::kDatabase,
                   const wchar_t *connectionSet = L"");
// A designer session of the account on the schema repository.
AdSessionPtr LogOnDesigner(const store::sample::Account &account,
                           const wchar_t *connectionSet = L"");

// Adds to the sample schema a record type `name` with a text field "name" and a field "parent"
// referring to the type itself (a field tree or list through it could go on for ever), and
// upgrades the sample database to it as the designer does. Answers the schema's first validation
// problem, empty when the type was added.
std::wstring AddSelfReferringType(const wchar_t *name);

// The full text of the KeMsgException `body` throws (freed here), or "" when it throws none.
template <typename Body> std::wstring FailureOf(Body &&body);

// The number of the first message of the KeMsgException `body` throws (freed here), or 0 when it
// throws none: a refusal is checked for being the right one, not only for happening.
template <typename Body> int MessageOf(Body &&body);

std::wstring TextOfCaught(void *exception);
int NumberOfCaught(void *exception);

// Whether a failure's or a message's text holds `part`.
inline bool Contains(const std::wstring &text, const wchar_t *part) {
    return text.find(part) != std::wstring::npos;
}
inline bool Contains(const wchar_t *text, const wchar_t *part) {
    return Contains(std::wstring(text), part);
}
inline bool Contains(const CString &text, const wchar_t *part) {
    return Contains(text.GetString(), part);
}

} // namespace lumarc::metadata::testing

#include <KeMsgException.h>

template <typename Body> std::wstring lumarc::metadata::testing::FailureOf(Body &&body) {
    try {
        body();
    } catch (KeMsgException *exception) {
        return TextOfCaught(exception);
    }
    return L"";
}

template <typename Body> int lumarc::metadata::testing::MessageOf(Body &&body) {
    try {
        body();
    } catch (KeMsgException *exception) {
        return NumberOfCaught(exception);
    }
    return 0;
}
