// Logons to the sample installation and failure texts for tests.
#include "lumarc/metadata/testing/PlatformTestSupport.h"

#include "lumarc/store/testing/StoreTestSupport.h"

#include "lumarc/text.h"

#include <AdEntityDef.h>
#include <AdFieldDef.h>
#include <AdMetadataFunctions.h>
#include <AdSchema.h>

// Opens sessions on the sample installation, adds a type to its schema through one of them, and
// turns a caught exception into a value that a test can compare. The FailureOf and MessageOf
// templates catch a KeMsgException and pass its pointer as void * to TextOfCaught or
// NumberOfCaught. Each of these reads the exception and then deletes it, so a pointer may go to
// just one of them, once.
void PrintTo(const CString &text, std::ostream *out) {
    *out << '"' << lumarc::text::ToUtf8(text.GetString()) << '"';
}

namespace lumarc::metadata::testing {

AdSessionPtr LogOn(const store::sample::Account &account, const wchar_t *database,
                   const wchar_t *connectionSet) {
    return AdSessionMgr::UserLogon(account.login.c_str(), account.password.c_str(), database, 1,
                                   connectionSet, 3, 0);
}

AdSessionPtr LogOnDesigner(const store::sample::Account &account, const wchar_t *connectionSet) {
    return AdSessionMgr::DesignerLogon(account.login.c_str(), account.password.c_str(), L"MASTR",
                                       connectionSet, 0, 1, 0);
}

std::wstring AddSelfReferringType(const wchar_t *name) {
    AdSessionPtr admin = LogOnDesigner(store::sample::kAdmin);
    AdSchema *schema = GetSchema(admin, L"sample");
    schema->CheckOut(name);
    AdEntityDef *type = BuildAuxEntityDef(admin, name, 1);
    type->BuildActionDef(L"Submit", 1);
    type->BuildFieldDef(L"name", AD_FIELD_TEXT, 1)->SetMaxLength(254);
    type->BuildFieldDef(L"parent", AD_FIELD_REFERENCE, 1)->SetReferenceEntityDef(type);
    schema->SaveWork(nullptr);
    CStringArray problems;
    // Any answer but 1 ends the function before CheckIn and Upgrade, so the database is not
    // upgraded. The fixed text keeps a failure with an empty problem list from reading as the
    // empty string of success.
    if (schema->Validate(problems) != 1)
        return problems.GetSize() ? problems[0].GetString() : L"the schema is not valid";
    schema->CheckIn(name);
    GetDatabase(admin, store::sample::kDatabase)->Upgrade(schema->GetSchemaRev(2));
    return L"";
}

std::wstring TextOfCaught(void *caught) {
    auto *exception = static_cast<KeMsgException *>(caught);
    wchar_t text[4096] = {};
    exception->GetErrorMessage(text, 4096);
    exception->Delete();
    return text;
}

int NumberOfCaught(void *caught) {
    auto *exception = static_cast<KeMsgException *>(caught);
    const ExcpMsg &messages = exception->GetExcpMsg();
    POSITION first = messages.FirstPos();
    // -1 marks an exception without messages, apart from the 0 that MessageOf answers when nothing
    // was thrown.
    int number = first ? messages.GetAtPos(first).GetID() : -1;
    exception->Delete();
    return number;
}

} // namespace lumarc::metadata::testing
