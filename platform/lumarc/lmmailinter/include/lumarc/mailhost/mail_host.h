// The host's driver: it creates a mailbox's handler by ProgID, calls Initialize(name, user),
// HandleMessage(mail handle) for each mail of an inbox folder and Finalize, as the mail reader
// does. Used by the tests and by the program lmmailhost.
#pragma once

#include "lumarc/mailhost/mime_message.h"

#include "atlbase.h"

#include <string>
#include <vector>

namespace lumarc::mailhost {

struct HandledMail {
    std::string file;
    std::wstring result;     // HandleMessage's answer ("" = handled), or the failure's text
    bool callFailed = false; // the call itself failed (the text is then the error's)
    std::vector<std::string> answers; // outbox files its answers wrote
};

class MailHost {
public:
    MailHost() = default;
    ~MailHost(); // finalizes a started handler
    MailHost(const MailHost &) = delete;
    MailHost &operator=(const MailHost &) = delete;

    // Creates the handler and initializes it: "" or the reason it could not start. The caller
    // has initialized COM on this thread.
    std::wstring Start(const std::wstring &progId, const std::wstring &mailboxName,
                       const MailAddress &mailboxUser);
    HandledMail Handle(const std::string &path);
    // Every file of the folder whose name does not start with ".", in name order.
    std::vector<HandledMail> HandleFolder(const std::string &folder);
    // Calls Finalize and releases the handler (nothing when none was started).
    void Finish();

    IDispatch *Handler() const { return handler_; }

private:
    CComPtr<IDispatch> handler_;
    MailAddress mailboxUser_;
};

} // namespace lumarc::mailhost
