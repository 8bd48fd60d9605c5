// The BASIC-style error object of the mail components: a number, a source and a description,
// raised as a C++ exception inside a component and turned into an automation error (HRESULT
// plus the thread's error information) where a call leaves the component.
#pragma once

#include "oleauto.h"

#include <exception>
#include <string>

namespace lumarc::com {
struct AutomationError;
}

namespace lumarc::mail {

// The run-time error numbers of the BASIC runtime that the components raise themselves.
enum BasicErrorNumber : long {
    kErrInvalidArgument = 5, // "Invalid procedure call or argument"
    kErrOverflow = 6,
    kErrSubscriptOutOfRange = 9,
    kErrTypeMismatch = 13,
    kErrDuplicateKey = 457, // "This key is already associated with an element of this collection"
};

// The automation error base of user-defined errors (vbObjectError).
constexpr long kObjectErrorBase = static_cast<long>(0x80040000);

class BasicError : public std::exception {
public:
    BasicError() = default;
    BasicError(long number, std::wstring source, std::wstring description);

    long Number() const { return number_; }
    const std::wstring &Source() const { return source_; }
    const std::wstring &Description() const { return description_; }

    // The HRESULT the error leaves a component with: a small run-time number n (below 65536)
    // becomes 0x800A0000 + n, as the BASIC runtime reports it; any other number is kept.
    HRESULT Hresult() const;

    const char *what() const noexcept override;

private:
    long number_ = 0;
    std::wstring source_;
    std::wstring description_;
    mutable std::string narrow_;
};

// The runtime's own text of a run-time number ("" when it has none).
std::wstring BasicErrorText(long number);

// Raises `number` with the runtime's own text when `description` is empty.
[[noreturn]] void Raise(long number, const std::wstring &source = L"",
                        const std::wstring &description = L"");

// A failed late-bound call as the error it raises: the callee's number, source and description.
BasicError FromAutomationError(const lumarc::com::AutomationError &error);

// Leaves a component: sets the thread's error information (GUID `iid`, the error's source and
// description; no help) and returns the error's HRESULT. Automation clients that call the
// member late-bound receive number, source and description back.
HRESULT ReportAutomationError(const BasicError &error, const IID &iid);

// The "Err" object of one thread: the last error caught, cleared on demand.
class ErrObject {
public:
    long Number() const { return error_.Number(); }
    const std::wstring &Source() const { return error_.Source(); }
    const std::wstring &Description() const { return error_.Description(); }

    // Keeps a caught error (On Error ... handlers read it afterwards).
    void Capture(const BasicError &error) { error_ = error; }
    void Clear() { error_ = BasicError(); }
    // Raises the kept error again (Err.Raise Err.Number, ...).
    [[noreturn]] void Raise() const { throw error_; }
    const BasicError &Error() const { return error_; }

private:
    BasicError error_;
};

// The calling thread's error object.
ErrObject &Err();

} // namespace lumarc::mail
