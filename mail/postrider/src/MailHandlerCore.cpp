// The road of one mail through the handler, the record operations and the request answers.
// Every platform and host object is reached late-bound by member name.
#include "MailHandlerCore.h"

#include "CommandLine.h"
#include "FieldParser.h"
#include "HandlerErrors.h"
#include "MRegistry.h"
#include "MailboxPassword.h"
#include "TextUtil.h"

#include "lumarc/store/RunBounds.h"
#include "lumarc/text.h"
#include "mail/basic_dates.h"
#include "mail/basic_strings.h"
#include "mail/late_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <thread>

namespace postrider {

namespace {

using lumarc::mail::AsBool;
using lumarc::mail::AsLong;
using lumarc::mail::AsObject;
using lumarc::mail::AsString;
using lumarc::mail::Call;
using lumarc::mail::StringsOfArray;

// Carries out the command in a mail's subject against the record platform and answers requests and
// failures by mail. HandleMessage runs one mail at a time: HandleCurrentMail derives the command
// line and the text, DispatchCommand chooses a query, report, chart or record operation, and
// errors rise until HandleMessage turns them into an answer. The current mail, its message, the
// begun answer and the request folder are members shared by these steps and dropped when the mail
// is done. Initialize must run first to open the session; Finalize releases it.
constexpr long kMultiLineText = 2;
constexpr long kDateTime = 4;
constexpr long kValueList = 6;
// Compared with a field's requiredness: SetFieldValues and AddAttachments pass over such a field
// without an error.
constexpr long kLeaveAlone = 3;
constexpr long kSubmitAction = 1;
constexpr long kDeleteAction = 7;
constexpr long kRunning = 2;

CComVariant Text(const std::wstring &text) { return CComVariant(text.c_str()); }
CComVariant Number(long value) { return CComVariant(static_cast<int>(value)); }

// Calls a member without arguments, whether it reads or acts: Member(record, L"Commit") performs
// the commit and returns its message.
std::wstring Member(IDispatch *object, const wchar_t *name) { return AsString(Call(object, name)); }

CComPtr<IDispatch> Object(IDispatch *object, const wchar_t *name,
                          std::initializer_list<CComVariant> args = {}) {
    return AsObject(Call(object, name, args));
}

// Error wrapping keeps the inner failure's description: that is what the sender reads.
[[noreturn]] void Wrap(long number, const BasicError &inner) {
    Raise(number, L"", inner.Description());
}

bool ContainsNoCase(const std::vector<std::wstring> &values, const std::wstring &value) {
    for (const std::wstring &v : values)
        if (EqualNoCase(v, value))
            return true;
    return false;
}

// A value may hold TAB, CR or LF of its own; the answer's layout uses them, so they go.
std::wstring Flatten(std::wstring value) {
    // Each such character becomes one blank, so "a\r\nb" keeps its length, with two blanks between
    // the letters.
    for (wchar_t &c : value)
        if (c == L'\t' || c == L'\r' || c == L'\n')
            c = L' ';
    return value;
}

} // namespace

void WaitForReport(const std::function<long()> &status, const ReportPolling &polling) {
    const auto deadline = std::chrono::steady_clock::now() + polling.limit;
    // A status other than kRunning ends the wait, whatever it means. The status is asked before
    // the deadline is tested, so a report that finishes during the last pause still counts.
    while (status() == kRunning) {
        if (std::chrono::steady_clock::now() >= deadline)
            Raise(kErrReportTimeout, L"",
                  L"The report did not finish within " +
                      std::to_wstring(
                          std::chrono::duration_cast<std::chrono::seconds>(polling.limit).count()) +
                      L" seconds.");
        std::this_thread::sleep_for(polling.pause);
    }
}

// The callback holds `this`, so the object must stay where it was built. ImmediateErrorAnswer
// catches its own BasicErrors, so a conversion problem reported through it does not by itself end
// the mail.
MailHandlerCore::MailHandlerCore()
    : converter_([this](const BasicError &error, const wchar_t *defaultText) {
          ImmediateErrorAnswer(error, defaultText);
      }) {}

MailHandlerCore::~MailHandlerCore() = default;

// ---- Lifecycle ---------------------------------------------------------------------------

void MailHandlerCore::Initialize(const std::wstring &name, IDispatch *mailboxUser) {
    try {
        // A name containing "Lumarc" is itself a logon list of login, password, database and set;
        // another name is the key of a mailbox whose logon values are stored in its settings.
        if (name.find(L"Lumarc") != std::wstring::npos) {
            const std::vector<std::wstring> parts = lumarc::mail::Split(name, L";");
            if (parts.size() < 4)
                return;
            LogonSession(parts[0], parts[1], parts[2], parts[3]);
            // With parts[2] "DB" and parts[3] "Lumarc" the key is "Lumarc:DB"; the reply defaults
            // are looked up under it.
            mailboxKey_ = parts[3] + L":" + parts[2];
            subjectDatabase_ = parts[2];
        } else {
            mailboxKey_ = name;
            login_ = GetMailboxSetting(mailboxKey_, L"LMLogin");
            password_ = ReadMailboxPassword(mailboxKey_);
            database_ = GetMailboxSetting(mailboxKey_, L"LMDatabase");
            masterDb_ = GetMailboxSetting(mailboxKey_, L"LMMasterDb");
            dbSet_ = GetMailboxSetting(mailboxKey_, L"LMDbSet");
            subjectDatabase_ = database_;
            LogonSession(login_, password_, database_, dbSet_);
        }
        AttachWorkspace();
        // Created only once session and workspace stand. While it is empty, GetDefaultField and
        // GetDefaultAction answer from their built-in names.
        defaultTypes_.emplace();
        for (const std::wstring &typeName : StringsOfArray(Call(session_, L"GetEntityDefNames"))) {
            DefaultType type;
            // A type without stored settings still gets its entry, so a later Item(typeName) finds
            // one with empty texts and false flags.
            type.Load(mailboxKey_, typeName);
            defaultTypes_->Add(std::move(type), typeName);
        }
        mailboxUser_ = mailboxUser;
    } catch (const BasicError &) {
        // Quietly: each later mail fails at its first platform call and is answered with it.
    }
    lumarc::mail::Err().Clear();
}

void MailHandlerCore::LogonSession(const std::wstring &login, const std::wstring &password,
                                   const std::wstring &database, const std::wstring &dbSet) {
    session_ = lumarc::mail::CreateObject(L"LUMARC.SESSION");
    Call(session_, L"SetBasicReturnStringMode", {Number(2)});
    Call(session_, L"UserLogon",
         {Text(login), Text(password), Text(database), CComVariant(static_cast<SHORT>(2)),
          Text(dbSet)});
}

void MailHandlerCore::AttachWorkspace() {
    workspace_ = lumarc::mail::CreateObject(L"LUMARC.WORKSPACE");
    Call(workspace_, L"SetSession", {CComVariant(static_cast<IDispatch *>(session_))});
}

void MailHandlerCore::Finalize() {
    if (session_) {
        // The call needs a live session; a BasicError from it is swallowed so that the releases
        // below still happen.
        try {
            Call(session_, L"ClearNameValues");
        } catch (const BasicError &) {
        }
    }
    session_.Release();
    defaultTypes_.reset();
    workspace_.Release();
    mailboxUser_.Release();
}

// ---- One mail ----------------------------------------------------------------------------

std::wstring MailHandlerCore::HandleMessage(IDispatch *mail) {
    // Stays empty when the mail was handled without an error reaching this method; after a failure
    // it holds the error text for the host.
    std::wstring result;
    currentMail_ = mail;
    try {
        HandleCurrentMail();
    } catch (const BasicError &error) {
        // answer_ is kept on this road: a query that fails after some rows sends those rows with
        // the error text below them.
        result = ErrorAnswer(error);
    } catch (const std::bad_alloc &) {
        // The answer begun goes first: it may hold what took the memory, and the sender is told
        // in a fresh one.
        answer_.Release();
        result = ErrorAnswer(BasicError(kErrOutOfMemory, L"", kOutOfMemory));
    } catch (...) {
        answer_.Release();
        result = ErrorAnswer(BasicError());
    }
    // The object serves mail after mail, so nothing of this one may stay for the next, on success
    // or failure.
    answer_.Release();
    message_.Release();
    currentMail_.Release();
    requestFolder_.reset();
    lumarc::mail::Err().Clear();
    return result;
}

void MailHandlerCore::HandleCurrentMail() {
    requestFolder_ = std::make_unique<lumarc::win::PrivateFolder>("postrider");
    message_ = Object(currentMail_, L"Message");
    const std::wstring subject = Member(message_, L"Subject");
    // Without this return an answer that came back would be taken for a command and answered
    // again.
    if (IsOwnMail(subject))
        return;
    CComPtr<IDispatch> attachments = Object(message_, L"Attachments");
    // A missing setting reads as empty text, so the subject rule and the body conversion are on
    // unless the value is "false" in some letter case.
    if (Lower(GetInternalUsage()) != L"false") {
        const std::wstring line = ParseSubjectOrAnswer(subject);
        std::wstring header;
        // A rewritten subject no longer shows what the sender wrote, so the text gets it back as a
        // header. ParseFields skips these two lines, while a discussion response stores them in
        // its text.
        if (line != subject) {
            CComPtr<IDispatch> sender = Object(message_, L"Sender");
            header = L"From: " + Member(sender, L"Address") + L" ( " + Member(sender, L"Name") +
                     L" ) \r\nSubject: " + subject + L"\r\n\r\n";
        }
        std::wstring text = converter_.GetMessageBody(Member(message_, L"Body"));
        if (!header.empty())
            text = header + text;
        DispatchCommand(line, text, attachments);
    } else {
        DispatchCommand(subject, Member(message_, L"Body"), attachments);
    }
    // A begun answer exists after a query; a record command that succeeds leaves answer_ empty and
    // sends nothing here.
    if (answer_)
        SendAnswer();
}

std::wstring MailHandlerCore::ParseSubjectOrAnswer(const std::wstring &subject) {
    try {
        return ParseSubject(subject, subjectDatabase_);
    } catch (const BasicError &error) {
        // The sender is told at once and the mail goes on with the subject as written.
        ImmediateErrorAnswer(error, kSubjectError);
        return subject;
    }
}

void MailHandlerCore::DispatchCommand(const std::wstring &line, const std::wstring &text,
                                      IDispatch *attachments) {
    // The index moves past each word read, so the next call picks up where the last one stopped.
    long index = 1;
    std::wstring word;
    GetNextToken(index, line, word);
    // One reply prefix is passed over; the next word then takes its place.
    if (Lower(word) == L"re:")
        GetNextToken(index, line, word);
    // These three words are compared with letter case, unlike record types and actions; "RunQuery"
    // goes on as a record type.
    if (word == L"runreport" || word == L"runquery" || word == L"runchart") {
        // The queries of the request run on the mail's own time and within its answer's size
        // (the store's mail limits); building the answer shares both.
        lumarc::store::MailQueryScope mailTime;
        AnswerLimits limits(mailTime);
        std::wstring name;
        // The whole rest is the name, so it may hold blanks: "runquery Open Items" leaves index 9
        // after the first word and gives "Open Items".
        GetRest(index, line, name);
        // Outside the try, so an unknown name keeps its own error. On a match `name` takes the
        // platform's spelling, which the calls below use.
        IsQueryName(name);
        try {
            if (word == L"runquery")
                QueryAnswer(name, limits);
            else if (word == L"runreport")
                RunReportToHtml(name, limits);
            else
                RunChartToJpeg(name, limits);
        } catch (const BasicError &) {
            // What failed once the mail's time was over, or after the answer was cut at its size,
            // failed for that: the sender hears it in the handler's own words.
            limits.CheckTime();
            limits.CheckCut();
            throw;
        }
        return;
    }
    CComPtr<IDispatch> type = FindRecordType(word);
    std::wstring second;
    GetNextToken(index, line, second);
    // Three forms are told apart here: "type action" submits, "type action id" modifies with that
    // action, and "type id" uses the type's default action. "Defect abc00000012" from ParseSubject
    // is the third, unless an action has that name.
    if (IsActionName(type, second)) {
        std::wstring third;
        GetNextToken(index, line, third);
        if (third.empty()) {
            SubmitRecord(type, text, attachments);
            return;
        }
        CComPtr<IDispatch> record = GetRecord(type, third);
        const std::wstring field = GetDefaultField(Member(type, L"GetName"));
        ModifyRecord(record, second, text, attachments, IsMultiLineField(record, field), field);
        return;
    }
    DefaultActionCommand(type, second, text, attachments);
}

CComPtr<IDispatch> MailHandlerCore::FindRecordType(std::wstring &word) {
    // Accepts "Defect:" as "Defect"; one colon is taken off.
    if (!word.empty() && word.back() == L':')
        word.pop_back();
    try {
        for (const std::wstring &name : StringsOfArray(Call(session_, L"GetEntityDefNames"))) {
            if (EqualNoCase(name, word)) {
                word = name;
                return Object(session_, L"GetEntityDef", {Text(word)});
            }
        }
    } catch (const BasicError &error) {
        Wrap(kErrRecordType, error);
    }
    Raise(kErrRecordType, L"", L"");
}

bool MailHandlerCore::IsActionName(IDispatch *type, std::wstring &word) {
    for (const std::wstring &name : StringsOfArray(Call(type, L"GetActionDefNames"))) {
        if (EqualNoCase(name, word)) {
            // The matched spelling goes back to the caller, because EditEntity and
            // GetActionDefType are given this text.
            word = name;
            return true;
        }
    }
    return false;
}

void MailHandlerCore::IsQueryName(std::wstring &name) {
    // Reports and charts are checked against this same list, since DispatchCommand calls this for
    // all three requests.
    for (const std::wstring &query :
         StringsOfArray(Call(workspace_, L"GetQueryList", {Number(3)}))) {
        if (EqualNoCase(query, name)) {
            name = query;
            return;
        }
    }
    Raise(kErrQueryName, L"", L"Invalid Query Name");
}

// ---- Record operations -------------------------------------------------------------------

std::wstring MailHandlerCore::GetDefaultField(const std::wstring &typeName) const {
    if (!defaultTypes_)
        return L"problem_description";
    return defaultTypes_->Item(typeName).Field;
}

std::wstring MailHandlerCore::GetDefaultAction(const std::wstring &typeName) const {
    if (!defaultTypes_) {
        const std::wstring lower = Lower(typeName);
        if (lower == L"defect")
            return L"modify";
        if (lower == L"discussion" || lower == L"response")
            return L"addresponse";
        // With an empty action IsActionName finds no match and DefaultActionCommand raises
        // kErrDefaultAction.
        return {};
    }
    return defaultTypes_->Item(typeName).Action;
}

bool MailHandlerCore::IsDiscussionType(const std::wstring &typeName) const {
    return defaultTypes_ && defaultTypes_->Item(typeName).IsDiscussion;
}

bool MailHandlerCore::IsReplyType(const std::wstring &typeName) const {
    return defaultTypes_ && defaultTypes_->Item(typeName).IsReply;
}

bool MailHandlerCore::HasNoTypeFlags(const std::wstring &typeName) const {
    // Not the plain negation of the two tests above: without loaded defaults all three return
    // false.
    return defaultTypes_ && !IsDiscussionType(typeName) && !IsReplyType(typeName);
}

CComPtr<IDispatch> MailHandlerCore::GetRecord(IDispatch *type, const std::wstring &id) {
    try {
        return Object(session_, L"GetEntity", {Text(Member(type, L"GetName")), Text(id)});
    } catch (const BasicError &error) {
        Wrap(kErrGetRecord, error);
    }
}

bool MailHandlerCore::IsMultiLineField(IDispatch *record, const std::wstring &field) {
    // An empty field name counts as single-line without a platform call, and the parser then
    // admits one free line.
    return !field.empty() && AsLong(Call(record, L"GetFieldType", {Text(field)})) == kMultiLineText;
}

void MailHandlerCore::ModifyRecord(IDispatch *record, const std::wstring &action,
                                   const std::wstring &text, IDispatch *attachments, bool multi,
                                   const std::wstring &field) {
    try {
        // Parsed before EditEntity, so a syntax error leaves the record unopened.
        const FieldDescs fields = ParseFields(text, multi, field);
        Call(session_, L"EditEntity", {CComVariant(record), Text(action)});
        FillAndCommit(record, fields, attachments);
    } catch (const BasicError &error) {
        // Undoes what was begun. A BasicError in here is swallowed because the sender should read
        // the first error, which Wrap passes on.
        try {
            if (record && AsBool(Call(record, L"IsEditable")))
                Call(record, L"Revert");
        } catch (const BasicError &) {
        }
        Wrap(kErrRecordOperation, error);
    }
}

void MailHandlerCore::SubmitRecord(IDispatch *type, const std::wstring &text,
                                   IDispatch *attachments) {
    CComPtr<IDispatch> record;
    try {
        const std::wstring typeName = Member(type, L"GetName");
        record = Object(session_, L"BuildEntity", {Text(typeName)});
        // The record must exist before the parse, since IsMultiLineField asks it for the field's
        // type; after a syntax error the revert below undoes it.
        const std::wstring field = GetDefaultField(typeName);
        const FieldDescs fields = ParseFields(text, IsMultiLineField(record, field), field);
        FillAndCommit(record, fields, attachments);
    } catch (const BasicError &error) {
        try {
            if (record && AsBool(Call(record, L"IsEditable")))
                Call(record, L"Revert");
        } catch (const BasicError &) {
        }
        Wrap(kErrRecordOperation, error);
    }
}

void MailHandlerCore::FillAndCommit(IDispatch *record, const FieldDescs &fields,
                                    IDispatch *attachments) {
    for (const FieldDesc &field : fields) {
        if (field.Command == kFieldMultiLine) {
            // Read anew for each block, so a second block for the same field is added to what the
            // first one left there.
            const std::wstring current =
                Member(Object(record, L"GetFieldValue", {Text(field.Name)}), L"GetValue");
            SetFieldValues(record, field.Name, current + field.Value);
        } else {
            SetFieldValues(record, field.Name, field.Value);
        }
    }
    // The copies live in a folder of this mail alone and go with it on every road out.
    lumarc::win::PrivateFolder copies("postrider");
    AddAttachments(record, attachments, copies);
    ValidateAndCommit(record);
}

void MailHandlerCore::DefaultActionCommand(IDispatch *type, const std::wstring &id,
                                           const std::wstring &text, IDispatch *attachments) {
    CComPtr<IDispatch> record;
    CComPtr<IDispatch> response;
    bool responseCommitted = false;
    try {
        const std::wstring name = Member(type, L"GetName");
        std::wstring action = GetDefaultAction(name);
        const bool known = IsActionName(type, action);
        // No id and a default action of submit type means a new record; otherwise the action needs
        // a target, which GetRecord looks up by id.
        if (id.empty() && known &&
            AsLong(Call(type, L"GetActionDefType", {Text(action)})) == kSubmitAction) {
            SubmitRecord(type, text, attachments);
            return;
        }
        if (!known)
            Raise(kErrDefaultAction);
        record = GetRecord(type, id);
        // A type with neither flag has the target itself changed; a flagged type gets a new record
        // of that type, linked to the target.
        if (HasNoTypeFlags(name)) {
            const std::wstring field = GetDefaultField(name);
            ModifyRecord(record, action, text, attachments, IsMultiLineField(record, field), field);
            return;
        }
        if (!IsDiscussionType(name) && !IsReplyType(name))
            Raise(kErrDefaultAction);
        // The response takes the mail's text whole, not parsed into fields.
        response = Object(session_, L"BuildEntity", {Text(name)});
        SetFieldValues(response, L"Text", text);
        ValidateAndCommit(response);
        // Marks the turning point for the undo below: before it the response is reverted, after it
        // RemoveResponse has to delete it.
        responseCommitted = true;
        // The target is opened only now, so a response that cannot be committed leaves it
        // untouched.
        Call(session_, L"EditEntity",
             {CComVariant(static_cast<IDispatch *>(record)), Text(L"Modify")});
        const std::wstring linked =
            AsString(Call(record, L"AddFieldValue",
                          {Text(L"responses"), Text(Member(response, L"GetDisplayName"))}));
        // A link the target refuses would leave the response unreachable with no word to the
        // sender.
        if (!linked.empty())
            Raise(kErrSetField, L"", linked);
        ValidateAndCommit(record);
    } catch (const BasicError &error) {
        try {
            if (response && !responseCommitted && !Member(response, L"GetActionName").empty())
                Call(response, L"Revert");
            if (record && AsBool(Call(record, L"IsEditable")) &&
                !Member(record, L"GetActionName").empty())
                Call(record, L"Revert");
        } catch (const BasicError &) {
        }
        // A response whose target could not take it would answer nothing: it goes again.
        if (response && responseCommitted)
            RemoveResponse(response);
        Wrap(kErrRecordOperation, error);
    }
}

void MailHandlerCore::RemoveResponse(IDispatch *response) {
    try {
        CComPtr<IDispatch> type =
            Object(session_, L"GetEntityDef", {Text(Member(response, L"GetEntityDefName"))});
        CComVariant names = Call(type, L"GetActionDefNames");
        for (const std::wstring &action : lumarc::mail::StringsOfArray(names)) {
            // A type may have several delete actions; they are tried in turn until one returns no
            // refusal text.
            if (AsLong(Call(type, L"GetActionDefType", {Text(action)})) != kDeleteAction)
                continue;
            const std::wstring refused =
                AsString(Call(session_, L"DeleteEntity", {CComVariant(response), Text(action)}));
            if (refused.empty())
                return;
        }
    } catch (const BasicError &) {
        // The sender still hears why the target failed; the response is left unlinked.
    }
}

void MailHandlerCore::SetFieldValues(IDispatch *record, const std::wstring &field,
                                     const std::wstring &value) {
    CComPtr<IDispatch> fieldValue = Object(record, L"GetFieldValue", {Text(field)});
    const std::wstring current = Member(fieldValue, L"GetValue");
    // A field marked to be left alone and a value already in place are passed over without an
    // error.
    if (AsLong(Call(record, L"GetFieldRequiredness", {Text(field)})) == kLeaveAlone ||
        value == current)
        return;
    const long type = AsLong(Call(fieldValue, L"GetType"));
    std::wstring kept;
    // Later pieces are still tried after a refusal, but the first message is the one raised at the
    // end.
    auto keepFirst = [&kept](const std::wstring &error) {
        if (kept.empty())
            kept = error;
    };
    if (type == kValueList) {
        std::vector<std::wstring> present = StringsOfArray(Call(fieldValue, L"GetValueAsList"));
        // Pieces are added, never taken away. With "A" present, "a, B,,b" calls AddFieldValue
        // once, for "B": the comparison ignores letter case, and each piece tried joins `present`.
        for (const std::wstring &piece : lumarc::mail::Split(value, L",")) {
            const std::wstring part = TrimBlanks(piece);
            if (part.empty() || ContainsNoCase(present, part))
                continue;
            keepFirst(AsString(Call(record, L"AddFieldValue", {Text(field), Text(part)})));
            present.push_back(part);
        }
    } else if (!value.empty() && value.back() == L'\n' && type == kMultiLineText) {
        // One closing break is dropped: a braced block read as "a\nb\n" is stored as "a\nb".
        keepFirst(AsString(Call(record, L"SetFieldValue",
                                {Text(field), Text(value.substr(0, value.size() - 1))})));
    } else if (!value.empty() && type == kDateTime) {
        lumarc::mail::DateParts parts = lumarc::mail::SplitDate(lumarc::mail::CDate(value));
        // A time without a date lands on day zero, 1899-12-30; it is moved to 1970-01-01, so
        // "14:30" becomes "1970-1-1 14:30:0".
        if (parts.year == 1899 && parts.month == 12 && parts.day == 30) {
            parts.year = 1970;
            parts.month = 1;
            parts.day = 1;
        }
        const std::wstring text =
            std::to_wstring(parts.year) + L"-" + std::to_wstring(parts.month) + L"-" +
            std::to_wstring(parts.day) + L" " + std::to_wstring(parts.hour) + L":" +
            std::to_wstring(parts.minute) + L":" + std::to_wstring(parts.second);
        keepFirst(AsString(Call(record, L"SetFieldValue", {Text(field), Text(text)})));
    } else {
        keepFirst(AsString(Call(record, L"SetFieldValue", {Text(field), Text(value)})));
    }
    if (!kept.empty())
        Raise(kErrSetField, L"", kept);
}

void MailHandlerCore::AddAttachments(IDispatch *record, IDispatch *attachments,
                                     lumarc::win::PrivateFolder &folder) {
    // Attachments are on unless a 0 is stored: a missing value or one of another type leaves this
    // 1.
    DWORD support = 1;
    ReadRegistryDword(HKEY_LOCAL_MACHINE, kReaderOptionsKey, L"AttachmentsSupport", support);
    if (support == 0 || !attachments)
        return;
    const long count = AsLong(Call(attachments, L"Count"));
    if (count == 0)
        return;
    CComPtr<IDispatch> fields = Object(record, L"AttachmentFields");
    if (!fields || AsLong(Call(fields, L"Count")) == 0)
        return;
    // Copies go into the record's first attachment field; further ones are not used.
    CComPtr<IDispatch> target = Object(fields, L"Item", {Number(1)});
    if (AsLong(Call(record, L"GetFieldRequiredness", {Text(Member(target, L"fieldname"))})) ==
        kLeaveAlone)
        return;
    bool failed = false;
    for (long position = 1; position <= count; ++position) {
        CComPtr<IDispatch> attachment =
            Object(attachments, L"Item", {CComVariant(static_cast<SHORT>(position))});
        if (!attachment)
            continue;
        if (folder.Path().empty())
            continue;
        // Each copy in a folder of its own keeps the sender's base name, even when two
        // attachments share it; nothing of the name can lead out of the folder.
        const std::string slot = folder.Path() + "/" + std::to_string(position);
        if (mkdir(slot.c_str(), 0700) != 0)
            continue;
        const std::wstring leaf = SafeFileName(Member(attachment, L"FileName"),
                                               L"attachment" + std::to_wstring(position));
        const std::wstring path = lumarc::text::FromUtf8(slot) + L"/" + leaf;
        Call(attachment, L"SaveToPath", {Text(path)});
        // A refusal is noted and the rest still tried; the raise after the loop then keeps
        // FillAndCommit from reaching its commit.
        if (!AsBool(Call(Object(target, L"Attachments"), L"Add", {Text(path), Text(L"")})))
            failed = true;
    }
    if (failed)
        Raise(kErrSetField, L"", kAttachmentError);
}

void MailHandlerCore::ValidateAndCommit(IDispatch *record) {
    // Both members report a refusal as text: empty means accepted, and Commit runs only after an
    // empty Validate.
    std::wstring text = Member(record, L"Validate");
    if (!text.empty())
        Raise(kErrRecordOperation, L"", text);
    text = Member(record, L"Commit");
    if (!text.empty())
        Raise(kErrRecordOperation, L"", text);
}

// ---- Request answers ---------------------------------------------------------------------

void MailHandlerCore::QueryAnswer(const std::wstring &name, AnswerLimits &limits) {
    CComPtr<IDispatch> definition = Object(workspace_, L"GetQueryDef", {Text(name)});
    // Opened before the query runs, so a failing query has its error written into this answer.
    answer_ = Object(currentMail_, L"Answer");
    CComPtr<IDispatch> rows =
        Object(session_, L"BuildResultSet", {CComVariant(static_cast<IDispatch *>(definition))});
    Call(rows, L"Execute");
    AppendWithin(L"Running query: " + name + L"\r\n", limits);
    const long columns = AsLong(Call(rows, L"GetNumberOfColumns"));
    // Columns count from 1, so 0 means there is no such column. Labels "dbid", "id", "Title" give
    // idColumn 1 and the heading "id", TAB, "Title", TAB.
    long idColumn = 0;
    std::wstring line;
    for (long column = 1; column <= columns; ++column) {
        const std::wstring label = AsString(Call(rows, L"GetColumnLabel", {Number(column)}));
        if (label == L"dbid")
            idColumn = column;
        else
            line += Flatten(label) + L"\t";
    }
    AppendWithin(line + L"\r\n", limits);
    while (AsLong(Call(rows, L"MoveNext")) == 1) {
        // Tested once per row, so a long result stops when the mail's time is over.
        limits.CheckTime();
        line.clear();
        for (long column = 1; column <= columns; ++column)
            if (column != idColumn)
                line += Flatten(AsString(Call(rows, L"GetColumnValue", {Number(column)}))) + L"\t";
        AppendWithin(line + L"\r\n", limits);
    }
    // A cut result has to end in an error, or the rows would pass for the complete answer.
    limits.CheckCut();
}

void MailHandlerCore::RunReportToHtml(const std::wstring &name, AnswerLimits &limits) {
    CComPtr<IDispatch> manager = Object(workspace_, L"GetReportMgr", {Text(name)});
    Call(manager, L"SetHTMLFileName", {Text(RequestOutputFile(name))});
    Call(manager, L"ExecuteReport");
    WaitForReport([&manager] { return AsLong(Call(manager, L"GetReportPrintJobStatus")); },
                  polling_);
    limits.CheckCut();
}

void MailHandlerCore::RunChartToJpeg(const std::wstring &name, AnswerLimits &limits) {
    CComPtr<IDispatch> manager = Object(workspace_, L"GetChartMgr");
    // The chart draws the rows of the named query, run as a query answer runs it.
    CComPtr<IDispatch> definition = Object(workspace_, L"GetQueryDef", {Text(name)});
    CComPtr<IDispatch> rows =
        Object(session_, L"BuildResultSet", {CComVariant(static_cast<IDispatch *>(definition))});
    Call(rows, L"Execute");
    Call(manager, L"SetResultSet", {CComVariant(static_cast<IDispatch *>(rows))});
    lumarc::mail::PutProperty(manager, L"Width", Number(600));
    lumarc::mail::PutProperty(manager, L"Height", Number(600));
    const bool made = AsBool(Call(manager, L"MakeJPEG", {Text(RequestOutputFile(name))}));
    limits.CheckCut();
    // A picture neither made nor cut was overtaken by the mail's time.
    if (!made)
        limits.CheckTime();
}

std::wstring MailHandlerCore::RequestOutputFile(const std::wstring &itemName) {
    // The conditional yields a temporary string whose life the reference extends; a mail without a
    // folder reads as an empty path.
    const std::string &folder = requestFolder_ ? requestFolder_->Path() : std::string();
    if (folder.empty())
        Raise(kErrRecordOperation, L"", kNoPrivateFolder);
    // The name is claimed here, exclusively and never through a link; the report or chart
    // then writes into this file of ours.
    const std::string file = OutputFileName(folder, itemName);
    const int claimed =
        open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (claimed < 0)
        Raise(kErrRecordOperation, L"", kNoPrivateFolder);
    // Only the claimed name is needed; the empty file remains, open to its owner alone.
    close(claimed);
    return lumarc::text::FromUtf8(file);
}

// ---- Answers -----------------------------------------------------------------------------

void MailHandlerCore::AppendToAnswer(const std::wstring &text) {
    // Later texts join an answer already begun, such as the one QueryAnswer opened.
    if (!answer_)
        answer_ = Object(currentMail_, L"Answer");
    Call(Object(answer_, L"Message"), L"AppendText", {Text(WithoutServerPaths(text))});
}

void MailHandlerCore::AppendWithin(const std::wstring &text, AnswerLimits &limits) {
    // Counted first: when Take raises, the text does not reach the answer.
    limits.Take(text);
    AppendToAnswer(text);
}

void MailHandlerCore::SendAnswer() {
    // The member is emptied before Send, so an error text after a failed Send starts a new answer
    // instead of reusing this one.
    CComPtr<IDispatch> answer = answer_;
    answer_.Release();
    Call(answer, L"Send");
}

void MailHandlerCore::ImmediateErrorAnswer(const BasicError &error, const wchar_t *defaultText) {
    try {
        AppendToAnswer(error.Description().empty() ? std::wstring(defaultText)
                                                   : error.Description());
        SendAnswer();
    } catch (const BasicError &) {
        // Dropped without a word to the caller, so half an answer cannot mix with the next one.
        answer_.Release();
    }
    lumarc::mail::Err().Clear();
}

std::wstring MailHandlerCore::ErrorAnswer(const BasicError &error) {
    const std::wstring result =
        error.Description().empty() ? std::wstring(kMessageError) : error.Description();
    try {
        const std::wstring admin =
            GetRegistryString(HKEY_LOCAL_MACHINE, kReaderOptionsKey, L"AdminEmail").value_or(L"");
        const std::wstring notify =
            GetRegistryString(HKEY_LOCAL_MACHINE, kReaderOptionsKey, L"NotifyAdmin").value_or(L"");
        // Set when the sender is the administrator, to whom nothing is then sent; the host gets
        // the text in both cases.
        bool quiet = false;
        // Character code 1, not the digit: GetRegistryString gives that for a stored number 1.
        if (!notify.empty() && !admin.empty() && notify[0] == 1 && message_) {
            const std::wstring sender = Member(Object(message_, L"Sender"), L"Address");
            quiet = EqualNoCase(TrimBlanks(admin), TrimBlanks(sender));
        }
        // Without a mail handle there is nobody to answer: the text alone tells the host.
        if (!quiet && currentMail_) {
            AppendToAnswer(result);
            SendAnswer();
        }
    } catch (...) {
        // The answer could not go (memory, the host refusing it): the host still has the text.
        answer_.Release();
    }
    lumarc::mail::Err().Clear();
    return result;
}

} // namespace postrider
