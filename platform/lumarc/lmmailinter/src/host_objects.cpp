// The host's objects over one mail: the mail handle, messages (incoming and answers), users,
// the attachment collection and attachments, and the answer that sends through the outbox.
#include "lumarc/mailhost/host_objects.h"

#include "dispatch_object.h"

#include "lumarc/ReplacingFile.h"
#include "lumarc/inet/outbox.h"
#include "lumarc/text.h"

namespace lumarc::mailhost {

const wchar_t kAnswerSubjectPrefix[] = L"LMHandler Mail: ";

namespace {

// The kinds of object share one set of ids, and each lists only its own in its table. Item has
// DISPID_VALUE, which makes it the default member of the attachment collection.
enum : DISPID {
    kDispMessage = 1,
    kDispAnswer = 2,
    kDispSender = 3,
    kDispSubject = 4,
    kDispBody = 5,
    kDispAttachments = 6,
    kDispAppendText = 7,
    kDispAddress = 8,
    kDispName = 9,
    kDispSend = 10,
    kDispCount = 11,
    kDispItem = DISPID_VALUE,
    kDispFileName = 12,
    kDispSaveToPath = 13,
};

// This throws instead of returning a code, so through Invoke the caller sees DISP_E_EXCEPTION,
// with DISP_E_BADPARAMCOUNT in scode.
void RequireArguments(const std::vector<CComVariant> &args, size_t count) {
    if (args.size() != count)
        throw HostError{DISP_E_BADPARAMCOUNT, L"Wrong number of arguments"};
}

// The variant owns the new BSTR and frees it. The length is passed along, so a zero inside the
// text does not cut it short.
CComVariant Text(const std::wstring &text) {
    CComVariant value;
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return value;
}

// Hands a new object (reference 1) to a variant without a second reference.
CComVariant Object(IDispatch *object) {
    CComVariant value;
    value.vt = VT_DISPATCH;
    // The pointer is stored directly because CComVariant's constructor would call AddRef; the one
    // reference from the object's creation would then never be released.
    value.pdispVal = object;
    return value;
}

// Holds its own copy of the address, so a handler may keep the user after the mail is gone.
class UserObject final : public DispatchObject {
public:
    explicit UserObject(MailAddress user)
        : DispatchObject({{L"Address", kDispAddress}, {L"Name", kDispName}}),
          user_(std::move(user)) {}

private:
    HRESULT Call(DISPID id, const std::vector<CComVariant> &args, CComVariant *result) override {
        // Neither member takes arguments, and Invoke lets only these two ids through, so whatever
        // is not Address is Name.
        RequireArguments(args, 0);
        *result = Text(id == kDispAddress ? user_.address : user_.name);
        return S_OK;
    }
    MailAddress user_;
};

// Shares ownership of the attachment, so the content stays available even after the handler has
// released the collection and the message.
class AttachmentObject final : public DispatchObject {
public:
    explicit AttachmentObject(std::shared_ptr<const MailAttachment> attachment)
        : DispatchObject({{L"FileName", kDispFileName}, {L"SaveToPath", kDispSaveToPath}}),
          attachment_(std::move(attachment)) {}

private:
    HRESULT Call(DISPID id, const std::vector<CComVariant> &args, CComVariant *result) override {
        if (id == kDispFileName) {
            RequireArguments(args, 0);
            *result = Text(attachment_->fileName);
            return S_OK;
        }
        // Only SaveToPath is left here. It leaves the result empty, and a failure comes out of
        // Save as a HostError.
        RequireArguments(args, 1);
        Save(TextArgument(args[0]));
        return S_OK;
    }

    // The path is taken by value because the separators are rewritten in place: "out\a.txt"
    // becomes "out/a.txt", and an error text shows the rewritten form.
    void Save(std::wstring path) const {
        // Handlers build Windows paths; "\" separates folders here too.
        for (wchar_t &c : path)
            if (c == L'\\')
                c = L'/';
        // Through the one writer: the file is whole under its name or not replaced at all.
        const std::string file = lumarc::text::ToUtf8(path);
        const std::string &content = attachment_->content;
        // ReplaceFile returns 0 on success, so the branch is entered only with an error number,
        // which FailureReason turns into the text the handler sees.
        if (const int error = lumarc::files::ReplaceFile(file, content.data(), content.size()))
            throw HostError{E_FAIL,
                            L"Cannot save the attachment to " + path + L": " +
                                lumarc::text::FromUtf8(lumarc::files::FailureReason(file, error))};
    }

    std::shared_ptr<const MailAttachment> attachment_;
};

// Works on a copy of the list made when the collection was read, but the attachments themselves
// are shared, so reading Attachments again does not duplicate their content.
class AttachmentsObject final : public DispatchObject {
public:
    explicit AttachmentsObject(std::vector<std::shared_ptr<const MailAttachment>> items)
        : DispatchObject({{L"Count", kDispCount}, {L"Item", kDispItem}}), items_(std::move(items)) {
    }

private:
    HRESULT Call(DISPID id, const std::vector<CComVariant> &args, CComVariant *result) override {
        if (id == kDispCount) {
            RequireArguments(args, 0);
            *result = CComVariant(static_cast<int>(items_.size()), VT_I4);
            return S_OK;
        }
        RequireArguments(args, 1);
        // The position is converted first, so a handler may pass it as another number type or as
        // numeric text; what does not convert is a type mismatch, not Nothing.
        CComVariant position;
        if (FAILED(VariantChangeType(&position, &args[0], 0, VT_I4)))
            throw HostError{DISP_E_TYPEMISMATCH, L"Type mismatch"};
        // A position without an attachment gives Nothing.
        if (position.lVal < 1 || static_cast<size_t>(position.lVal) > items_.size()) {
            // Nothing is a null object reference, which is not the same as an empty variant, so
            // the type has to be set as well. With three attachments, 0 and 4 end here, while 3
            // reads items_[2].
            result->vt = VT_DISPATCH;
            result->pdispVal = nullptr;
            return S_OK;
        }
        *result = Object(new AttachmentObject(items_[static_cast<size_t>(position.lVal - 1)]));
        return S_OK;
    }

    std::vector<std::shared_ptr<const MailAttachment>> items_;
};

// A message's data; an answer's message grows through AppendText.
struct MessageData {
    // The From address for an incoming mail, the mailbox's user for an answer.
    MailAddress sender;
    std::wstring subject;
    std::wstring body;
    // Stays empty for an answer, so its Attachments collection has a Count of 0.
    std::vector<std::shared_ptr<const MailAttachment>> attachments;
    // Decides whether AppendText is accepted; AnswerObject sets it in its constructor.
    bool isAnswer = false;
};

// A view on data shared with the object that created it: two reads of Message on the same parent
// give two objects that show the same text. Sender and Attachments build a new object on each
// read.
class MessageObject final : public DispatchObject {
public:
    explicit MessageObject(std::shared_ptr<MessageData> data)
        : DispatchObject({{L"Sender", kDispSender},
                          {L"Subject", kDispSubject},
                          {L"Body", kDispBody},
                          {L"Attachments", kDispAttachments},
                          {L"AppendText", kDispAppendText}}),
          data_(std::move(data)) {}

private:
    HRESULT Call(DISPID id, const std::vector<CComVariant> &args, CComVariant *result) override {
        switch (id) {
        case kDispSender:
            RequireArguments(args, 0);
            *result = Object(new UserObject(data_->sender));
            return S_OK;
        case kDispSubject:
            RequireArguments(args, 0);
            *result = Text(data_->subject);
            return S_OK;
        case kDispBody:
            RequireArguments(args, 0);
            *result = Text(data_->body);
            return S_OK;
        case kDispAttachments:
            RequireArguments(args, 0);
            *result = Object(new AttachmentsObject(data_->attachments));
            return S_OK;
        // Invoke has already turned away ids outside the table, so this case is AppendText.
        default:
            RequireArguments(args, 1);
            if (!data_->isAnswer)
                throw HostError{E_FAIL, L"Text can only be appended to an answer"};
            // The text is added as it is, without a line end; a handler that wants separate lines
            // has to pass the line breaks itself.
            data_->body += TextArgument(args[0]);
            return S_OK;
        }
    }

    std::shared_ptr<MessageData> data_;
};

// One answer in the making. Its message and Send share data_, so text appended through Message is
// what Send later writes. Each read of Answer on the mail handle creates another of these, with an
// empty body of its own.
class AnswerObject final : public DispatchObject {
public:
    explicit AnswerObject(std::shared_ptr<MailContext> context)
        : DispatchObject({{L"Message", kDispMessage}, {L"Send", kDispSend}}),
          context_(std::move(context)), data_(std::make_shared<MessageData>()) {
        data_->isAnswer = true;
        data_->sender = context_->mailboxUser;
        data_->subject = kAnswerSubjectPrefix + context_->mail.subject;
    }

private:
    HRESULT Call(DISPID id, const std::vector<CComVariant> &args, CComVariant *result) override {
        // Checked ahead of both members, so a Send called with arguments fails before anything is
        // written.
        RequireArguments(args, 0);
        if (id == kDispMessage) {
            *result = Object(new MessageObject(data_));
            return S_OK;
        }
        // A sender that is not one plain address would make the answer's To say whatever the
        // mail's From header said: a second recipient, a name, a header of its own.
        if (!IsMailAddress(context_->mail.sender.address))
            throw HostError{E_FAIL, L"The sender's address does not parse; no answer is sent"};
        // Built afresh on each Send from the current data, and the body is not cleared afterwards,
        // so a second Send delivers a second mail with whatever the body holds by then.
        lumarc::inet::OutgoingMail mail;
        const MailAddress &from = context_->mailboxUser;
        // With a display name the address follows it in angle brackets; without one it stands
        // alone, which avoids a leading blank and empty name.
        mail.from = from.name.empty() ? from.address : from.name + L" <" + from.address + L">";
        mail.to = {context_->mail.sender.address};
        mail.subject = data_->subject;
        mail.body = data_->body;
        std::string path;
        std::wstring reason = lumarc::inet::DeliverMail(mail, &path);
        // DeliverMail reports failure as text and success as an empty string. The reason becomes
        // the description of the automation error.
        if (!reason.empty())
            throw HostError{E_FAIL, reason};
        // Reached only after a successful delivery, so files of failed attempts are not listed.
        // The context is shared, so whoever created the mail handle sees the new entry.
        context_->answersSent.push_back(path);
        return S_OK;
    }

    std::shared_ptr<MailContext> context_;
    std::shared_ptr<MessageData> data_;
};

// The root object a handler receives. The incoming message's data is built once in the constructor
// and shared by every read of Message, while Answer starts a new answer each time.
class MailHandleObject final : public DispatchObject {
public:
    explicit MailHandleObject(std::shared_ptr<MailContext> context)
        : DispatchObject({{L"Message", kDispMessage}, {L"Answer", kDispAnswer}}),
          context_(std::move(context)), message_(std::make_shared<MessageData>()) {
        const Mail &mail = context_->mail;
        message_->sender = mail.sender;
        message_->subject = mail.subject;
        message_->body = mail.body;
        // Each attachment is copied once into shared ownership; collections and attachment objects
        // then pass pointers around, and can outlive the context without holding the whole mail.
        for (const MailAttachment &attachment : mail.attachments)
            message_->attachments.push_back(std::make_shared<const MailAttachment>(attachment));
    }

private:
    HRESULT Call(DISPID id, const std::vector<CComVariant> &args, CComVariant *result) override {
        RequireArguments(args, 0);
        // Message hands out a view on the stored data, whereas an answer gets the context, because
        // it needs the mailbox's user, the sender and the list of sent files.
        if (id == kDispMessage)
            *result = Object(new MessageObject(message_));
        else
            *result = Object(new AnswerObject(context_));
        return S_OK;
    }

    std::shared_ptr<MailContext> context_;
    std::shared_ptr<MessageData> message_;
};

} // namespace

IDispatch *CreateUserObject(const MailAddress &user) { return new UserObject(user); }

// The handle and its answers share ownership of the context, so it lives as long as the handler
// keeps one of them, even if the caller lets go first.
IDispatch *CreateMailHandle(const std::shared_ptr<MailContext> &context) {
    return new MailHandleObject(context);
}

} // namespace lumarc::mailhost
