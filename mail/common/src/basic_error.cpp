// The error object of the mail components and its crossing into automation errors.
#include "mail/basic_error.h"

#include "atlcom.h"
#include "lumarc/com/late_binding.h"
#include "lumarc/text.h"

namespace lumarc::mail {

// Carries a numbered error through C++ code and across the automation boundary. Raise throws a
// BasicError, filling in the standard text when none is given; ReportAutomationError turns a
// caught one into an HRESULT plus thread error information, and FromAutomationError rebuilds one
// from a failed call. Small run-time numbers gain the 0x800A0000 base on the way out and lose it
// on the way in.
BasicError::BasicError(long number, std::wstring source, std::wstring description)
    : number_(number), source_(std::move(source)), description_(std::move(description)) {}

HRESULT BasicError::Hresult() const {
    // Type mismatch, 13, leaves as 0x800A000D.
    if (number_ > 0 && number_ < 65536)
        return static_cast<HRESULT>(0x800A0000u | static_cast<unsigned long>(number_));
    return static_cast<HRESULT>(number_);
}

const char *BasicError::what() const noexcept {
    // The converted text is kept in the object so that the returned pointer stays valid after the
    // call.
    if (narrow_.empty())
        narrow_ = lumarc::text::ToUtf8(description_.empty() ? L"error" : description_);
    return narrow_.c_str();
}

std::wstring BasicErrorText(long number) {
    switch (number) {
    case 5:
        return L"Invalid procedure call or argument";
    case 6:
        return L"Overflow";
    case 9:
        return L"Subscript out of range";
    case 13:
        return L"Type mismatch";
    case 91:
        return L"Object variable or With block variable not set";
    case 429:
        return L"ActiveX component can't create object";
    case 438:
        return L"Object doesn't support this property or method";
    case 457:
        return L"This key is already associated with an element of this collection";
    default:
        return L"";
    }
}

void Raise(long number, const std::wstring &source, const std::wstring &description) {
    throw BasicError(number, source, description.empty() ? BasicErrorText(number) : description);
}

BasicError FromAutomationError(const lumarc::com::AutomationError &error) {
    long number = static_cast<long>(error.number);
    // The runtime reports its own numbers with the 0x800A0000 base; scripts see them small.
    if ((static_cast<unsigned long>(error.number) & 0xFFFF0000u) == 0x800A0000u)
        number = static_cast<long>(static_cast<unsigned long>(error.number) & 0xFFFFu);
    std::wstring description = error.description;
    // Looked up with the reduced number: 0x800A01C9 has become 457 by now, which has a text.
    if (description.empty())
        description = BasicErrorText(number);
    return BasicError(number, error.source, description);
}

HRESULT ReportAutomationError(const BasicError &error, const IID &iid) {
    CComPtr<ICreateErrorInfo> create;
    // If the error object can't be created, the details are lost but the HRESULT is still
    // returned.
    if (SUCCEEDED(CreateErrorInfo(&create))) {
        create->SetGUID(iid);
        create->SetSource(const_cast<LPOLESTR>(error.Source().c_str()));
        create->SetDescription(const_cast<LPOLESTR>(error.Description().c_str()));
        CComPtr<IErrorInfo> info;
        if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void **>(&info))))
            SetErrorInfo(0, info);
    }
    HRESULT result = error.Hresult();
    // Numbers such as 0 or 65536 would read as success, so they become E_FAIL and the caller still
    // sees a failure.
    return SUCCEEDED(result) ? E_FAIL : result;
}

ErrObject &Err() {
    // Built on a thread's first call; the reference is valid until that thread ends.
    thread_local ErrObject err;
    return err;
}

} // namespace lumarc::mail
