// What the mail handler does for one mailbox: logs on with the mailbox's settings, and for
// each mail turns the subject into a command, the body into text and acts on it (a record
// submission, modification or discussion response, or a query, report or chart answer).
// A failure of any kind (an allocation failure included) becomes an error text that is returned
// and mailed back; nothing raises out, so one mail never keeps the handler from the next.
#pragma once

#include "AnswerLimits.h"
#include "BodyConversion.h"
#include "DefaultTypes.h"
#include "FieldDescs.h"
#include "TempFiles.h"

#include "atlcom.h"
#include "mail/basic_error.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace postrider {

constexpr wchar_t kMessageError[] = L"LM Error: There are errors in the message.";
constexpr wchar_t kSubjectError[] = L"LM Error: There are errors in the message subject.";
constexpr wchar_t kAttachmentError[] = L"Error adding attachments to record.";
constexpr wchar_t kNoPrivateFolder[] = L"The answer cannot be written: no private temporary file.";
// The runtime's text of its error 7.
constexpr long kErrOutOfMemory = 7;
constexpr wchar_t kOutOfMemory[] = L"Out of memory";

// How long a report may run before its answer gives up, and the pause between two asks.
struct ReportPolling {
    std::chrono::milliseconds limit{std::chrono::seconds(120)};
    std::chrono::milliseconds pause{20};
};

// Asks `status` until it answers something other than 2 (running); past the limit raises.
void WaitForReport(const std::function<long()> &status, const ReportPolling &polling);

class MailHandlerCore {
public:
    MailHandlerCore();
    ~MailHandlerCore();
    MailHandlerCore(const MailHandlerCore &) = delete;
    MailHandlerCore &operator=(const MailHandlerCore &) = delete;

    void Initialize(const std::wstring &name, IDispatch *mailboxUser);
    std::wstring HandleMessage(IDispatch *mail);
    void Finalize();

    void SetReportPolling(const ReportPolling &polling) { polling_ = polling; }

private:
    void LogonSession(const std::wstring &login, const std::wstring &password,
                      const std::wstring &database, const std::wstring &dbSet);
    void AttachWorkspace();

    // The road of the current mail; raises what fails.
    void HandleCurrentMail();
    std::wstring ParseSubjectOrAnswer(const std::wstring &subject);
    void DispatchCommand(const std::wstring &line, const std::wstring &text,
                         IDispatch *attachments);
    CComPtr<IDispatch> FindRecordType(std::wstring &word);
    bool IsActionName(IDispatch *type, std::wstring &word);
    void IsQueryName(std::wstring &name);

    // Record operations.
    std::wstring GetDefaultField(const std::wstring &typeName) const;
    std::wstring GetDefaultAction(const std::wstring &typeName) const;
    bool IsDiscussionType(const std::wstring &typeName) const;
    bool IsReplyType(const std::wstring &typeName) const;
    bool HasNoTypeFlags(const std::wstring &typeName) const;
    CComPtr<IDispatch> GetRecord(IDispatch *type, const std::wstring &id);
    bool IsMultiLineField(IDispatch *record, const std::wstring &field);
    void ModifyRecord(IDispatch *record, const std::wstring &action, const std::wstring &text,
                      IDispatch *attachments, bool multi, const std::wstring &field);
    void SubmitRecord(IDispatch *type, const std::wstring &text, IDispatch *attachments);
    // Deletes a committed response through a delete action of its type, when it has one.
    void RemoveResponse(IDispatch *response);
    void DefaultActionCommand(IDispatch *type, const std::wstring &id, const std::wstring &text,
                              IDispatch *attachments);
    void FillAndCommit(IDispatch *record, const FieldDescs &fields, IDispatch *attachments);
    void SetFieldValues(IDispatch *record, const std::wstring &field, const std::wstring &value);
    void AddAttachments(IDispatch *record, IDispatch *attachments,
                        lumarc::win::PrivateFolder &folder);
    // Where a report or chart answer of the current mail writes its file.
    std::wstring RequestOutputFile(const std::wstring &itemName);
    void ValidateAndCommit(IDispatch *record);

    // Request answers.
    void QueryAnswer(const std::wstring &name, AnswerLimits &limits);
    void RunReportToHtml(const std::wstring &name, AnswerLimits &limits);
    void RunChartToJpeg(const std::wstring &name, AnswerLimits &limits);

    // Answers.
    void AppendToAnswer(const std::wstring &text);
    // Appends a part of a request's answer within the answer's limits.
    void AppendWithin(const std::wstring &text, AnswerLimits &limits);
    void SendAnswer();
    void ImmediateErrorAnswer(const lumarc::mail::BasicError &error, const wchar_t *defaultText);
    std::wstring ErrorAnswer(const lumarc::mail::BasicError &error);

    CComPtr<IDispatch> session_;
    CComPtr<IDispatch> workspace_;
    std::optional<DefaultTypes> defaultTypes_;
    std::wstring mailboxKey_;
    std::wstring dbSet_, login_, password_, database_, masterDb_;
    // The database the subject rule looks for: the configured one, or in the semicolon form
    // of the mailbox name its third part.
    std::wstring subjectDatabase_;
    CComPtr<IDispatch> mailboxUser_;
    CComPtr<IDispatch> currentMail_;
    // The files of the current mail's answer, in a folder of its own that goes with the mail.
    std::unique_ptr<lumarc::win::PrivateFolder> requestFolder_;
    CComPtr<IDispatch> message_;
    CComPtr<IDispatch> answer_;
    BodyConverter converter_;
    ReportPolling polling_;
};

} // namespace postrider
