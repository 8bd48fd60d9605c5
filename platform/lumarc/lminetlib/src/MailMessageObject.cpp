// KEINET.MAILMSG's members. Nothing but delivery can fail; a failed delivery is an answer, not
// an error, so no member sets error information.
#include "MailMessageObject.h"

namespace {

// A null pointer and a null BSTR both become empty text. SysStringLen supplies the length, so
// characters after an embedded NUL are kept.
std::wstring TextOf(const BSTR *text) {
    if (!text || !*text)
        return std::wstring();
    return std::wstring(*text, SysStringLen(*text));
}

} // namespace

STDMETHODIMP CKeMailMessage::InterfaceSupportsErrorInfo(REFIID iid) {
    return iid == IID_IKeMailMessage ? S_OK : S_FALSE;
}

STDMETHODIMP CKeMailMessage::SetFrom(BSTR *address) {
    mail_.from = TextOf(address);
    return S_OK;
}

STDMETHODIMP CKeMailMessage::AddTo(BSTR *address) {
    // Blank entries are stored too; DeliverMail skips them when it looks for a recipient.
    mail_.to.push_back(TextOf(address));
    return S_OK;
}

STDMETHODIMP CKeMailMessage::AddCc(BSTR *address) {
    mail_.cc.push_back(TextOf(address));
    return S_OK;
}

STDMETHODIMP CKeMailMessage::SetSubject(BSTR *subject) {
    mail_.subject = TextOf(subject);
    return S_OK;
}

STDMETHODIMP CKeMailMessage::MoreBody(BSTR *text) {
    // Pieces are joined with nothing between them: "a" then "b" gives "ab", so callers supply
    // their own line breaks.
    mail_.body += TextOf(text);
    return S_OK;
}

STDMETHODIMP CKeMailMessage::DeliverWithStatus(BSTR *status) {
    if (!status)
        return E_POINTER;
    // An empty reason means the mail was written. mail_ is not cleared, so a second call delivers
    // the same mail again.
    std::wstring reason = lumarc::inet::DeliverMail(mail_);
    *status = SysAllocStringLen(reason.data(), static_cast<UINT>(reason.size()));
    SetErrorInfo(0, nullptr);
    return S_OK;
}
