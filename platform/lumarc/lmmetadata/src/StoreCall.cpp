// The one conversion of store failures into the platform's messages and exceptions, and the
// registration of the store's message texts.
#include "lumarc/metadata/StoreCall.h"

#include <KeMsgException.h>
#include <lumarc/PlatformMessages.h>

#include "lumarc/text.h"

#include <new>

// Turns failures into platform messages. StoreMessage builds one from a number and parameters, and
// the other functions rely on it. Two functions handle an exception in flight, and both must be
// called from within a catch block: RethrowAsPlatformFailure throws it on in platform form, while
// CurrentFailureMessage consumes it and returns its message.
LUMARC_PLATFORM_MESSAGES()

namespace lumarc::metadata {
namespace {

// Counted in characters, not bytes; longer MFC error texts are cut to fit.
constexpr int kTextBuffer = 4096;

KeMessage FailureText(const CString &text) {
    return StoreMessage(store::msg::kPlatformFailure,
                        {{L"detail", std::wstring(text.GetString())}});
}

} // namespace

// Values are passed with their length, so one containing a null character isn't cut short there.
KeMessage StoreMessage(int number, const store::MessageParams &params) {
    KeMessage message(number);
    for (const auto &[name, value] : params)
        message.SetParam(CString(name.c_str()),
                         CString(value.c_str(), static_cast<int>(value.size())));
    message.SetType(KE_MSG_TYPE_ERROR);
    message.SetDest(KE_MSG_DEST_USER);
    return message;
}

KeMessage StoreMessage(const store::Problem &problem) {
    return StoreMessage(problem.message, problem.params);
}

CString ProblemText(const store::Problem &problem) { return StoreMessage(problem).GetFullMsg(); }

// A single problem keeps its own message. Otherwise the texts are joined by line breaks under one
// heading message, so problems A and B give "A\nB" as details.
KeMessage ProblemsMessage(const std::wstring &subject,
                          const std::vector<store::Problem> &problems) {
    if (problems.size() == 1)
        return StoreMessage(problems.front());
    std::wstring details;
    for (const store::Problem &problem : problems) {
        if (!details.empty())
            details += L"\n";
        details += ProblemText(problem).GetString();
    }
    return StoreMessage(store::msg::kValidationFailed,
                        {{L"record", subject}, {L"details", details}});
}

// A bare throw with no exception active would end the process. Types without a handler here pass
// through unchanged.
void RethrowAsPlatformFailure() {
    try {
        throw;
    } catch (const store::StoreError &error) {
        KeMessage message = StoreMessage(error.Message(), error.Params());
        ThrowKeMsgException(message);
    } catch (CException *) {
        // Already in platform form: the same pointer travels on, and whoever catches it must
        // delete it.
        throw;
    } catch (const std::bad_alloc &) {
        // Has to precede the std::exception handler, which would otherwise take it as a database
        // failure.
        AfxThrowMemoryException();
    } catch (const std::exception &error) {
        KeMessage message =
            StoreMessage(store::msg::kDatabaseFailure, {{L"detail", text::FromUtf8(error.what())}});
        ThrowKeMsgException(message);
    }
}

KeMessage CurrentFailureMessage() {
    try {
        throw;
    } catch (const store::StoreError &error) {
        return StoreMessage(error.Message(), error.Params());
    } catch (KeMsgException *exception) {
        KeMessage message;
        const ExcpMsg &messages = exception->GetExcpMsg();
        // The message is copied out before Delete, because the list belongs to the exception.
        if (POSITION first = messages.FirstPos())
            message = messages.GetAtPos(first);
        exception->Delete();
        // A message that only carries text still has to read as a failure.
        if (message.GetID() == 0)
            return FailureText(message.GetFullMsg());
        return message;
    } catch (CException *exception) {
        wchar_t buffer[kTextBuffer] = {};
        exception->GetErrorMessage(buffer, kTextBuffer);
        exception->Delete();
        return FailureText(CString(buffer));
    } catch (const std::exception &error) {
        return StoreMessage(store::msg::kDatabaseFailure,
                            {{L"detail", text::FromUtf8(error.what())}});
    } catch (...) {
        return FailureText(CString(L"unknown failure"));
    }
}

} // namespace lumarc::metadata
