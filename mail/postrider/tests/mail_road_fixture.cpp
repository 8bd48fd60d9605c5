// The mail-road fixture.
#include "mail_road_fixture.h"

#include "DefaultTypes.h"
#include "MRegistry.h"
#include "MailboxPassword.h"

#include "lumarc/com/late_binding.h"
#include "lumarc/com/server_library.h"
#include "lumarc/mailhost/host_objects.h"
#include "lumarc/metadata/testing/PlatformTestSupport.h"
#include "lumarc/objectmodel/ObjectModelRegistration.h"
#include "lumarc/store/testing/StoreTestSupport.h"
#include "lumarc/text.h"
#include "testing/test_support.h"

#include <AdBucketMgr.h>
#include <AdQueryFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <lmcrdoc.h>
#include <lmmetadata.h>

#include <cwctype>
#include <memory>
#include <optional>

#include "objbase.h"
#include "windows.h"

namespace postrider_test {

namespace {

namespace sample = lumarc::store::sample;

// Builds the JSON string literals that WriteMail sends to the Python mail writer: quotes,
// backslashes and bytes below 0x20 are escaped, while every other byte passes through as it is, so
// UTF-8 text stays UTF-8.
std::string JsonText(const std::string &text) {
    std::string out = "\"";
    // The bytes are taken unsigned: where char is signed, 0xC3 of a UTF-8 sequence would be
    // negative, pass the test for c < 0x20 and be escaped as a control character.
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// A public report over `query` whose format lays the defects out by severity, as the desktop
// client stores one. Without `keepFormat` its format item is deleted again.
void MakeReport(AdSessionPtr admin, AdBucketPtr top, AdBucketPtr query, const wchar_t *name,
                bool keepFormat) {
    AdEntityDef *defects = GetEntityDef(admin, L"Defect");
    std::unique_ptr<CReportFormat> format(BuildReportFormat(defects, L""));
    format->AddField(L"headline", AD_FIELD_TEXT, 0, L"");
    format->AddField(L"severity", AD_FIELD_TEXT, 0, L"Severity");
    format->AddGroupField(L"severity");
    format->SetTitle(L"Weekly defects");
    AdBucketMgr items(admin);
    const CString formatName = CString(name) + L" Format";
    // The format is stored before the report, which needs its database id.
    AdBucketPtr stored =
        items.BuildRptFmtBucket(top->GetDbId(), formatName, defects, format.get(), 0);
    CCReport report;
    report.Initialize(name, stored->GetDbId(), query->GetDbId());
    report.SetEntityDefName(L"Defect");
    // The report names its format by path as well as by id; this path is what the answer about a
    // broken report is expected to quote.
    report.SetReportFormatPath(L"Public Queries/" + formatName);
    // The path is fixed, so the item passed as `query` has to be "All Defects"; with another one
    // the id and the path would disagree.
    report.SetQueryDefPath(L"Public Queries/All Defects");
    items.BuildReportBucket(top->GetDbId(), name, defects, &report, 0);
    // Deleted only after the report is stored, so the report keeps an id and a path that lead to
    // nothing.
    if (!keepFormat)
        items.DeleteBucket(stored);
}

// The public items the request mails name.
void MakeWorkspaceItems() {
    AdSessionPtr admin = lumarc::metadata::testing::LogOn(sample::kAdmin);
    AdBucketPtr top = GetPublicTopFolder(admin);
    CDWordArray existing;
    // SetUp comes here before each test. A query found under the public folder counts as the whole
    // set being there, so nothing is built twice; an item added below does not reach a store
    // filled before.
    GetBucketIds(admin, 0, top, AD_BUCKET_TYPE_QUERY, nullptr, existing);
    if (existing.GetSize() > 0)
        return;
    AdEntityDef *defects = GetEntityDef(admin, L"Defect");
    // Gives a new definition at each call, so that declared SQL set on one item does not show up
    // in the next. `chart` is 1 for the chart item and 0 for the queries.
    auto definition = [&](int chart) {
        AdQueryDefPtr query = BuildQueryDef(admin, defects, chart);
        query->BuildField(L"headline");
        query->BuildField(L"severity");
        return query;
    };
    // Built before the reports, since both of them take its database id.
    AdBucketPtr all =
        BuildBucket(admin, 0, L"All Defects", AD_BUCKET_TYPE_QUERY, 0, top, defects, definition(0));
    MakeReport(admin, top, all, L"Weekly", true);
    MakeReport(admin, top, all, L"Broken Weekly", false);
    BuildBucket(admin, 0, L"Severity Chart", AD_BUCKET_TYPE_CHART, 0, top, defects, definition(1));
    // Hand-written queries: one that never ends; fifty short rows; a hundred thousand rows of
    // 2000 characters (200 MB of answer); one value of 100 MB; a row of 1,999 values each just
    // under the hostile bound, every one a value of its own; endless rows of 200 empty cells; one
    // call that takes minutes (a 1 MB text looked for in a 2 MB one that nearly holds it at
    // every place); a thousand values of 4,000 quotes, six times as long on a page. The large
    // ones are made by the query as it runs, nothing of them is stored.
    std::wstring manyColumns = L"SELECT ";
    // hex() writes two characters for a byte, hence half the bound. Column 1 asks for 1572863
    // bytes and gives 3145726 characters, two below the bound of 3145728; column 1999 gives
    // 3141730. Each length differs, so no two expressions are the same.
    for (int column = 1; column <= 1999; ++column)
        manyColumns += (column > 1 ? L", hex(zeroblob(" : L"hex(zeroblob(") +
                       std::to_wstring(kHostileBound / 2 - column) + L")) AS c" +
                       std::to_wstring(column);
    std::wstring emptyCells =
        L"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT ";
    for (int column = 1; column <= 200; ++column)
        emptyCells += (column > 1 ? L", NULL AS e" : L"NULL AS e") + std::to_wstring(column);
    // The recursion has no end condition, so a run of this query ends only when something outside
    // the SQL stops it.
    emptyCells += L" FROM n";
    // In "Slow Function" the text searched is 2,000,000 times 'a' and the text looked for is
    // 1,000,000 times 'a' and then a 'b'. At each of about a million places a million characters
    // agree before the 'b' differs, and instr finds nothing. "One Large Value" doubles 50,000,000
    // bytes to 100,000,000 hex digits.
    const struct {
        const wchar_t *name;
        std::wstring sql;
    } declared[] = {
        {L"Many Columns", manyColumns},
        {L"Endless Nulls", emptyCells},
        {L"Slow Function", L"SELECT instr(replace(hex(zeroblob(1000000)), '0', 'a'), "
                           L"replace(hex(zeroblob(500000)), '0', 'a') || 'b') AS found"},
        {L"Quotes", L"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < "
                    L"1000) SELECT x, printf('%.*c', 4000, '\"') AS quotes FROM n"},
        {L"Endless", L"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) "
                     L"SELECT x FROM n"},
        {L"Fifty", L"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 50) "
                   L"SELECT x FROM n"},
        {L"Wide Rows", L"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < "
                       L"100000) SELECT x, printf('%.*c', 2000, 'w') AS filler FROM n"},
        {L"One Large Value", L"SELECT 'first' AS label, hex(zeroblob(50000000)) AS large"},
    };
    for (const auto &query : declared) {
        // The definition still carries the headline and severity fields, but the answers are
        // expected to show the columns of the declared SQL, such as the single "x" of "Fifty".
        AdQueryDefPtr made = definition(0);
        made->SetDeclaredSQL(query.sql.c_str());
        BuildBucket(admin, 0, query.name, AD_BUCKET_TYPE_QUERY, 0, top, defects, made);
    }
}

// A host object seen through a stand-in: every call passes on to it, but a call of the member
// the hook names first runs the hook; the objects the calls give are seen through stand-ins too.
struct Hook {
    // Compared without regard to letter case, as Automation member names are.
    std::wstring member;
    // Runs inside Invoke ahead of the real call. If it throws, the real call is not made and the
    // exception goes on to the caller of Invoke.
    std::function<void()> before;
};

// True only when both texts end together: "appendtext" matches "AppendText", but "Append" does
// not.
bool SameName(const wchar_t *a, const std::wstring &b) {
    size_t i = 0;
    for (; a[i] && i < b.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return !a[i] && i == b.size();
}

class HookedObject final : public IDispatch {
public:
    // Takes over the reference to `inner`.
    HookedObject(IDispatch *inner, std::shared_ptr<const Hook> hook)
        : inner_(inner), hook_(std::move(hook)) {}
    // Gives back the one reference the constructor took over.
    ~HookedObject() { inner_->Release(); }

    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // No other interface is offered, not even one the inner object has, so a caller has to go
        // through Invoke, where the hook sits.
        if (iid != IID_IUnknown && iid != IID_IDispatch)
            return E_NOINTERFACE;
        *out = static_cast<IDispatch *>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() override {
        // The count is copied first because the member is gone once the object has deleted itself.
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }
    STDMETHODIMP GetTypeInfoCount(UINT *count) override { return inner_->GetTypeInfoCount(count); }
    STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo **info) override {
        return inner_->GetTypeInfo(index, lcid, info);
    }
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR *names, UINT count, LCID lcid,
                               DISPID *ids) override {
        const HRESULT hr = inner_->GetIDsOfNames(iid, names, count, lcid, ids);
        if (SUCCEEDED(hr) && count > 0 && SameName(names[0], hook_->member))
            hooked_ = ids[0];
        return hr;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS *params,
                        VARIANT *result, EXCEPINFO *exception, UINT *argumentError) override {
        // An empty optional equals no id, so nothing is hooked before the name has been looked up.
        if (hooked_ == id)
            hook_->before();
        const HRESULT hr =
            inner_->Invoke(id, iid, lcid, flags, params, result, exception, argumentError);
        if (SUCCEEDED(hr) && result && result->vt == VT_DISPATCH && result->pdispVal)
            result->pdispVal = new HookedObject(result->pdispVal, hook_);
        return hr;
    }

private:
    IDispatch *inner_;
    std::shared_ptr<const Hook> hook_;
    std::optional<DISPID> hooked_;
    ULONG references_ = 1;
};

} // namespace

std::string Utf8(const std::wstring &text) { return lumarc::text::ToUtf8(text); }

PublicQueries::PublicQueries(const wchar_t *folder,
                             const std::vector<std::pair<std::wstring, std::wstring>> &queries)
    : admin_(lumarc::metadata::testing::LogOn(sample::kAdmin)) {
    AdEntityDef *defects = GetEntityDef(admin_, L"Defect");
    // The folder comes first because the queries are stored in it; a mail then names one as
    // "Public Queries/<folder>/<name>".
    folder_ = BuildBucket(admin_, 0, folder, AD_BUCKET_TYPE_FOLDER, 0, GetPublicTopFolder(admin_),
                          nullptr, nullptr, 0);
    for (const auto &[name, sql] : queries) {
        AdQueryDefPtr query = BuildQueryDef(admin_, defects);
        query->SetDeclaredSQL(sql.c_str());
        BuildBucket(admin_, 0, name.c_str(), AD_BUCKET_TYPE_QUERY, 0, folder_, defects, query);
    }
}

// The queries are not removed one by one: they go with the folder. The session that built it is a
// member and still open while this body runs.
PublicQueries::~PublicQueries() { UnbuildBucket(admin_, folder_); }

// Creates the key when it is missing. A failed ASSERT leaves only this function: the test is
// marked as failed, but its caller runs on.
void SetReaderText(const wchar_t *key, const wchar_t *name, const std::wstring &text) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &handle, nullptr),
              ERROR_SUCCESS);
    // The registry counts a string in bytes with its terminator: "FALSE" is six wide characters.
    RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
}

void SetReaderDword(const wchar_t *key, const wchar_t *name, DWORD value) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &handle, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), 4);
    RegCloseKey(handle);
}

// The order matters: the object model and postrider are registered before a handler can be created
// by name, and the mailbox settings are written before the handler starts. A failed ASSERT ends
// the setup at that point.
void MailRoad::SetUp() {
    lumarc::store::testing::UseFastPasswordHashes();
    sample_ = &lumarc::store::testing::SampleStore();
    MakeWorkspaceItems();
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(lumarc::objectmodel::RegisterObjectModel(), S_OK);
    ASSERT_EQ(lumarc::com::RegisterServerLibrary(L"" POSTRIDER_LIBRARY), S_OK);

    // The reader's options of an earlier test in this process do not carry over.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, postrider::kReaderOptionsKey);
    HKEY boxes = nullptr;
    // Opened rather than created, since the key may not exist yet. Only the one value that a test
    // changes is removed; the rest of the key stays.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, postrider::kMailBoxesKey, 0, KEY_ALL_ACCESS, &boxes) ==
        ERROR_SUCCESS) {
        RegDeleteValueW(boxes, L"InternalUsage");
        RegCloseKey(boxes);
    }
    // Every setting below is stored under this name, and the handler is started with the same one.
    mailbox_ = sample_->connectionSet + L":SAMPL";
    postrider::WriteMailboxSetting(mailbox_, L"LMLogin", sample::kAdmin.login);
    ASSERT_TRUE(postrider::WriteMailboxPassword(mailbox_, sample::kAdmin.password));
    postrider::WriteMailboxSetting(mailbox_, L"LMDatabase", L"SAMPL");
    postrider::WriteMailboxSetting(mailbox_, L"LMMasterDb", L"MASTR");
    postrider::WriteMailboxSetting(mailbox_, L"LMDbSet", sample_->connectionSet);
    // Both flags, discussion and reply, are off, so a reply modifies the record and its free text
    // goes to problem_description. A test that wants responses saves another default type and
    // starts the handler again.
    postrider::DefaultType defect{L"Defect", L"modify", L"problem_description", false, false};
    defect.Save(mailbox_);
    inbox_ = lumarc::testing::MakeScratchDir("inbox");
    ASSERT_EQ(StartHandler(mailbox_), L"");
}

// Finishes the handler in use first, so a test can call this again after changing settings. SetUp
// comes here with none started yet.
std::wstring MailRoad::StartHandler(const std::wstring &mailbox) {
    host_.Finish();
    return host_.Start(L"postrider.MessageHandler", mailbox,
                       lumarc::mailhost::MailAddress{L"Mailbox", L"mailbox@example.com"});
}

// The handler is let go before its library may be unloaded, and COM is closed last.
void MailRoad::TearDown() {
    host_.Finish();
    CoFreeUnusedLibraries();
    CoUninitialize();
}

// Describes the mail as one JSON object on the script's standard input. The path is returned even
// when the script fails; the failure is recorded and the test goes on.
std::string MailRoad::WriteMail(const MailSpec &spec, const std::string &folder,
                                const std::string &name) {
    const std::string path = folder + "/" + name;
    std::string json = "{\"path\": " + JsonText(path) + ", \"subject\": " + JsonText(spec.subject) +
                       ", \"from\": " + JsonText(spec.from) + ", \"kind\": " + JsonText(spec.kind) +
                       ", \"text\": " + JsonText(spec.text) + ", \"html\": " + JsonText(spec.html);
    // The key is left out altogether when no encoding is asked for, which leaves the choice to the
    // script.
    if (!spec.encoding.empty())
        json += ", \"encoding\": " + JsonText(spec.encoding);
    json += ", \"attachments\": [";
    for (size_t i = 0; i < spec.attachments.size(); ++i)
        json += (i ? ", " : "") + std::string("{\"name\": ") + JsonText(spec.attachments[i].first) +
                ", \"content\": " + JsonText(spec.attachments[i].second) + "}";
    json += "]}";
    lumarc::testing::ProcessResult made = lumarc::testing::RunProcess(
        {lumarc::testing::Python(), POSTRIDER_TEST_DIR "/make_mail.py"}, json);
    EXPECT_EQ(made.status, 0) << made.err;
    return path;
}

lumarc::mailhost::HandledMail MailRoad::Send(const MailSpec &spec) {
    // The counter is shared with SendThrough, so mails of one test get names of their own:
    // mail1.eml, mail2.eml.
    return host_.Handle(WriteMail(spec, inbox_, "mail" + std::to_string(++mails_) + ".eml"));
}

// Does the host's part itself instead of calling host_.Handle, because the mail handle has to be
// wrapped before the handler sees it. The handler is still the one StartHandler started.
lumarc::mailhost::HandledMail MailRoad::SendThrough(const MailSpec &spec,
                                                    const std::wstring &member,
                                                    const std::function<void()> &before) {
    lumarc::mailhost::HandledMail handled;
    handled.file = WriteMail(spec, inbox_, "mail" + std::to_string(++mails_) + ".eml");
    auto context = std::make_shared<lumarc::mailhost::MailContext>();
    context->mail = *lumarc::mailhost::ReadMailFile(handled.file);
    context->mailboxUser = {L"Mailbox", L"mailbox@example.com"};
    CComVariant mail(static_cast<IDispatch *>(nullptr));
    mail.pdispVal = new HookedObject(lumarc::mailhost::CreateMailHandle(context),
                                     std::make_shared<const Hook>(Hook{member, before}));
    CComVariant result;
    lumarc::com::AutomationError error;
    const HRESULT hr = lumarc::com::CallByName(host_.Handler(), L"HandleMessage", DISPATCH_METHOD,
                                               &mail, 1, &result, &error);
    // A failed call and an error answer are different things: the first reports the Automation
    // error's description, the second is the text the handler returned. A null BSTR leaves the
    // result empty, which means success.
    handled.callFailed = FAILED(hr);
    if (handled.callFailed)
        handled.result = error.description;
    else if (result.vt == VT_BSTR && result.bstrVal)
        handled.result.assign(result.bstrVal, SysStringLen(result.bstrVal));
    // The context is shared with the mail handle, so the answers sent during the call are found
    // here afterwards, also when the call failed.
    handled.answers = context->answersSent;
    return handled;
}

// The '|' between name and content is the sqlite3 shell's column separator, and each row ends with
// a line break. Without attachments the text is empty.
std::string MailRoad::StoredAttachments(const std::string &id) {
    return Stored("SELECT a.filename, a.content FROM attachments a JOIN Defect d ON "
                  "a.entity_dbid = d.dbid WHERE d.id = '" +
                  id + "' ORDER BY a.dbid;");
}

Answer MailRoad::Read(const std::string &file) {
    lumarc::testing::ProcessResult read = lumarc::testing::RunProcess(
        {lumarc::testing::Python(), POSTRIDER_TEST_DIR "/read_answer.py", file});
    EXPECT_EQ(read.status, 0) << read.err;
    Answer answer;
    // Splits at the first blank line, so blank lines within the body stay in it. Without one, the
    // body is empty.
    const size_t split = read.out.find("\n\n");
    const std::string head = read.out.substr(0, split);
    answer.body = split == std::string::npos ? "" : read.out.substr(split + 2);
    const size_t line = head.find('\n');
    // Skips a label of four characters, the length of "To: ", and on the next line one of nine,
    // the length of "Subject: ".
    answer.to = head.substr(4, line - 4);
    answer.subject = head.substr(line + 1 + 9);
    return answer;
}

// With no answer the check fails and an empty Answer comes back, so the caller's own checks still
// run; with several, the first is read.
Answer MailRoad::OnlyAnswer(const lumarc::mailhost::HandledMail &handled) {
    EXPECT_EQ(handled.answers.size(), 1u);
    return handled.answers.empty() ? Answer{} : Read(handled.answers.front());
}

// Asks the database file itself rather than the handler's session. Each row ends with a line
// break, which is why expected values read like "2\n"; no rows give "".
std::string MailRoad::Stored(const std::string &sql) {
    return lumarc::store::testing::Sqlite3(
        lumarc::store::testing::DatabaseFile(sample::kDatabase, sample_->connectionSet), sql);
}

} // namespace postrider_test
