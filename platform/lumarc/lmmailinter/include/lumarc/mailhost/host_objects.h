// The objects the mail-reader host hands a mail handler, as automation objects (IDispatch,
// members by name without letter case):
//   mail handle  Message (object), Answer (object: a new answer mail on every read)
//   message      Sender (user), Subject, Body, Attachments (collection), AppendText(text)
//                (answers only; an incoming message refuses it)
//   user         Address, Name
//   answer       Message (its message), Send() (writes it to the outbox; a failure is an
//                automation error whose description is the reason)
//   attachments  Count (long), Item(position) 1-based; a missing position gives Nothing
//   attachment   FileName, SaveToPath(path) (writes the content; "\" separates folders too)
// An answer goes to the mail's sender, from the mailbox's user, with the subject
// "LMHandler Mail: " + the mail's subject, so the handler recognises it if it comes back.
#pragma once

#include "lumarc/mailhost/mime_message.h"

#include "oleauto.h"

#include <memory>
#include <string>
#include <vector>

namespace lumarc::mailhost {

// The prefix of every answer's subject.
extern const wchar_t kAnswerSubjectPrefix[];

// One incoming mail as the host holds it while a handler works on it.
struct MailContext {
    Mail mail;
    MailAddress mailboxUser;
    std::vector<std::string> answersSent; // outbox files written by answers' Send
};

// New objects, reference count 1, owned by the caller.
IDispatch *CreateUserObject(const MailAddress &user);
IDispatch *CreateMailHandle(const std::shared_ptr<MailContext> &context);

} // namespace lumarc::mailhost
