// The host's driver over a handler created by ProgID.
#include "lumarc/mailhost/mail_host.h"

#include "lumarc/mailhost/host_objects.h"

#include "lumarc/com/late_binding.h"
#include "lumarc/text.h"

#include <dirent.h>

#include <algorithm>

namespace lumarc::mailhost {
namespace {

// Prefers the handler's own description. Without one the code itself is shown, so E_FAIL gives
// "error 0x80004005".
std::wstring FailureText(HRESULT hr, const lumarc::com::AutomationError &error) {
    if (!error.description.empty())
        return error.description;
    wchar_t buffer[32];
    std::swprintf(buffer, 32, L"error 0x%08X", static_cast<unsigned>(hr));
    return buffer;
}

} // namespace

// Finalizes a handler that is still held, so the owner need not call Finish first.
MailHost::~MailHost() { Finish(); }

// Returns an empty string on success and an error text otherwise. The members are set only after
// Initialize has succeeded, so a failed start leaves no handler behind and Finish never finalizes
// one that was not initialized.
std::wstring MailHost::Start(const std::wstring &progId, const std::wstring &mailboxName,
                             const MailAddress &mailboxUser) {
    // A handler from an earlier start is finalized first, even if the new one then cannot be
    // created.
    Finish();
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(progId.c_str(), &clsid);
    if (FAILED(hr))
        return L"The handler " + progId + L" is not registered";
    CComPtr<IDispatch> handler;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                          reinterpret_cast<void **>(&handler));
    if (FAILED(hr) || !handler)
        return L"The handler " + progId + L" cannot be created";
    CComPtr<IDispatch> user;
    // Attach takes over the reference without adding one, so it is released together with user.
    user.Attach(CreateUserObject(mailboxUser));
    CComVariant args[2];
    args[0] = CComVariant(mailboxName.c_str());
    args[1] = CComVariant(static_cast<IDispatch *>(user));
    lumarc::com::AutomationError error;
    hr = lumarc::com::CallByName(handler, L"Initialize", DISPATCH_METHOD, args, 2, nullptr, &error);
    if (FAILED(hr))
        return L"Initialize failed: " + FailureText(hr, error);
    handler_ = handler;
    mailboxUser_ = mailboxUser;
    return L"";
}

// Failures are reported in the returned record. A handler can also refuse a mail with a text from
// a successful call; callFailed is then not set here, and result holds the refusal.
HandledMail MailHost::Handle(const std::string &path) {
    HandledMail handled;
    handled.file = path;
    std::optional<Mail> mail = ReadMailFile(path);
    if (!mail) {
        handled.callFailed = true;
        handled.result = L"The mail file cannot be read";
        return handled;
    }
    if (!handler_) {
        handled.callFailed = true;
        handled.result = L"No handler is started";
        return handled;
    }
    // The context is shared with the handle object, so what the handler's answers leave in it can
    // be read after the call.
    auto context = std::make_shared<MailContext>();
    context->mail = std::move(*mail);
    context->mailboxUser = mailboxUser_;
    CComVariant handle;
    // Setting the fields directly adds no reference; the variant owns the one it is given and
    // releases it on return.
    handle.vt = VT_DISPATCH;
    handle.pdispVal = CreateMailHandle(context);
    CComVariant result;
    lumarc::com::AutomationError error;
    HRESULT hr = lumarc::com::CallByName(handler_, L"HandleMessage", DISPATCH_METHOD, &handle, 1,
                                         &result, &error);
    if (FAILED(hr)) {
        handled.callFailed = true;
        handled.result = FailureText(hr, error);
    } else {
        CComVariant text;
        // A result that has no text form leaves handled.result untouched. The explicit length
        // keeps any embedded nulls.
        if (SUCCEEDED(VariantChangeType(&text, &result, 0, VT_BSTR)) && text.bstrVal)
            handled.result.assign(text.bstrVal, SysStringLen(text.bstrVal));
    }
    // Read after failed calls too, so answers sent before the failure still count.
    handled.answers = context->answersSent;
    return handled;
}

// A folder that cannot be opened gives an empty list, and names starting with a dot are skipped.
std::vector<HandledMail> MailHost::HandleFolder(const std::string &folder) {
    std::vector<std::string> files;
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *entry = readdir(dir))
            if (entry->d_name[0] != '.')
                files.push_back(folder + "/" + entry->d_name);
        closedir(dir);
    }
    // readdir promises no order, so sorting makes runs repeatable. The order is by bytes: "10.eml"
    // comes before "2.eml".
    std::sort(files.begin(), files.end());
    std::vector<HandledMail> results;
    for (const std::string &file : files)
        results.push_back(Handle(file));
    return results;
}

// Can be called repeatedly, since it does nothing once the handler is released. The outcome of
// Finalize is ignored and the handler is let go either way.
void MailHost::Finish() {
    if (!handler_)
        return;
    lumarc::com::CallByName(handler_, L"Finalize", DISPATCH_METHOD, nullptr, 0, nullptr, nullptr);
    handler_.Release();
}

} // namespace lumarc::mailhost
