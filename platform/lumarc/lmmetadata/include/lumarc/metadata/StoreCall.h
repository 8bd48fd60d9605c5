// How the record-store libraries report the engine's failures: one conversion, used by every
// entry of lmmetadata and lmuserdata.
//
//   AdStoreCall([&] { ... })          entries that throw: a failure becomes KeMsgException*
//   AdStoreReport(message, [&] { ... }) entries that report by message or text: a failure
//                                     becomes the message (number != 0), nothing is thrown
//
// MFC exceptions thrown inside (a KeMsgException of another platform call, for instance) pass
// through AdStoreCall unchanged, and AdStoreReport takes their text.
#pragma once

#include <KeMessage.h>
#include <afx.h>

#include "lumarc/store/StoreError.h"

#include <vector>

namespace lumarc::metadata {

// The message of a store failure or problem: the store's text with its parameters, type 3.
KeMessage StoreMessage(int number, const store::MessageParams &params);
KeMessage StoreMessage(const store::Problem &problem);
// One message for the problems of a check: the problem itself when there is one, else the
// "validation failed" message listing every problem's text on its own line.
KeMessage ProblemsMessage(const std::wstring &subject, const std::vector<store::Problem> &problems);
CString ProblemText(const store::Problem &problem);

// Called inside a catch handler: rethrows the exception in flight as the platform's failure.
[[noreturn]] void RethrowAsPlatformFailure();
// Called inside a catch handler: the exception in flight as a message (it is freed if it was an
// MFC exception).
KeMessage CurrentFailureMessage();

} // namespace lumarc::metadata

template <typename Body> decltype(auto) AdStoreCall(Body &&body) {
    try {
        return body();
    } catch (...) {
        lumarc::metadata::RethrowAsPlatformFailure();
    }
}

template <typename Body> void AdStoreReport(KeMessage &message, Body &&body) {
    try {
        body();
    } catch (...) {
        message = lumarc::metadata::CurrentFailureMessage();
    }
}
