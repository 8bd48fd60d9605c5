// The record store's demo step: builds the sample installation into $LUMARC_HOME (unless it is
// there already), then shows through the platform's interface what it holds and one record's
// life: submitted, opened and resolved by a user.
#include "lmmetadata.h"
#include "lmuserdata.h"

#include <KeMsgException.h>

#include "lumarc/metadata/SessionState.h"
#include "lumarc/store/Locations.h"
#include "lumarc/store/Record.h"
#include "lumarc/store/SampleInstallation.h"

#include "lumarc/text.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace sample = lumarc::store::sample;

// Returns a temporary. The callers take c_str() inside the printf call, where the string lives
// until the call ends; a pointer kept beyond that statement would dangle.
std::string Utf8(const CString &text) { return lumarc::text::ToUtf8(text.GetString()); }

std::string Value(const AdEntityPtr &record, const wchar_t *field) {
    return Utf8(record->GetFieldValue(field)->GetValue());
}

// Prints the session's database, then its sites, then its record types. Column widths such as
// %-18s count UTF-8 bytes, so a name with non-ASCII letters gets less padding.
void ShowInstallation(const AdSessionPtr &session) {
    std::printf("Connection set \"%s\", database %s (%s)\n",
                Utf8(session->GetSessionDbSetName()).c_str(),
                Utf8(session->GetSessionDatabase()->GetName()).c_str(),
                Utf8(session->GetSessionDatabase()->GetDescription()).c_str());
    AdReplicaSetPtr replicas = session->GetReplicas();
    for (int i = 0; i < replicas->GetLength(); ++i) {
        AdReplica *replica = replicas->GetItem(i);
        std::printf("  site %-6s %-18s%s%s\n", Utf8(replica->GetName()).c_str(),
                    Utf8(replica->GetDisplayName()).c_str(), replica->IsLocal() ? " local" : "",
                    replica->IsWorkingMaster() ? " working-master" : "");
    }
    AdEntityDefSetPtr types = GetEntityDefs(session);
    std::printf("Record types:\n");
    for (int i = 0; i < types->GetLength(); ++i) {
        AdEntityDef *type = types->GetItem(i);
        CStringArray key;
        type->GetUniqueKeyFieldDefLabels(key);
        // Only the first unique key label is shown. A type without one passes two empty strings,
        // which keeps the arguments in step with the format and leaves key[0] unread.
        std::printf("  %-11s %-11s %2d fields %2d states %2d actions%s%s\n",
                    Utf8(type->GetName()).c_str(),
                    type->GetType() == AD_STATE_BASED_TYPE ? "state-based" : "stateless",
                    type->NumFieldDefs(), type->GetStateDefs(0, nullptr)->GetLength(),
                    type->GetActionDefs()->GetLength(), key.GetSize() ? ", key " : "",
                    key.GetSize() ? Utf8(key[0]).c_str() : "");
    }
}

// Prints one summary line, then history, attachments and duplicate links indented below it. It
// reads fields by name, so the record's type must have State, severity, headline and attachments.
void ShowRecord(const AdSessionPtr &session, const AdEntityPtr &record) {
    std::printf("  %-14s %-10s %-11s %-6s %s\n", Utf8(record->GetDisplayName()).c_str(),
                Value(record, L"State").c_str(), Value(record, L"severity").c_str(),
                Utf8(record->GetMastership()->GetName()).c_str(),
                Value(record, L"headline").c_str());
    CStringArray history;
    record->GetHistoryList()->GetValue(history);
    for (INT_PTR i = 0; i < history.GetSize(); ++i) {
        std::string entry = Utf8(history[i]);
        // Tabs become spaces to keep the columns steady. Replacing single bytes is sound in UTF-8,
        // where an ASCII value never occurs inside a longer sequence.
        for (char &c : entry)
            c = c == '\t' ? ' ' : c;
        std::printf("      history %s\n", entry.c_str());
    }
    CStringArray attachments;
    record->GetFieldValue(L"attachments")->GetValue(attachments);
    for (INT_PTR i = 0; i < attachments.GetSize(); ++i) {
        std::string text = Utf8(attachments[i]);
        // A line break inside an attachment's text would split the listing, so "a\nb" prints as
        // "a|b".
        for (char &c : text)
            c = c == '\n' ? '|' : c;
        std::printf("      attachment %s\n", text.c_str());
    }
    if (record->IsDuplicate())
        std::printf("      duplicate of %s\n", Utf8(record->GetOriginalId()).c_str());
    // The opposite direction of the check above: there the record names its original, here it is
    // the parent and each child link leads to a record that duplicates it.
    AdLinkSetPtr duplicates = AdLinkMgr::Get(session)->GetChildLinks(record, AD_DUPLICATE_LINK);
    for (int i = 0; i < duplicates->GetLength(); ++i)
        std::printf(
            "      has duplicate %s\n",
            Utf8(AdMetadataMgr::DbIdToStringId(session, duplicates->GetItem(i)->GetChildEntityId()))
                .c_str());
}

// Takes the record keys from the store session beneath the platform session, then loads each
// record through the platform by its database id. The result of FindType is dereferenced directly,
// so the schema must contain a Defect type.
void ShowDefects(const AdSessionPtr &session) {
    AdEntityDef *defects = GetEntityDef(session, L"Defect");
    std::printf("Defect records:\n");
    lumarc::store::Session &engine = lumarc::metadata::EngineOf(session.get());
    for (const auto &[dbid, id] :
         lumarc::store::RecordKeys(engine, *engine.Model().FindType(L"Defect")))
        ShowRecord(session, GetEntityById(session, defects, dbid));
}

// Takes one record through submit, Open and Resolve. Each action is started with BuildEntity or
// EditEntity and written by Commit, which returns an empty text on success. The result is the
// process exit code: 0 when the final commit reports no error.
int LifeOfARecord(const AdSessionPtr &session) {
    AdEntityDef *defects = GetEntityDef(session, L"Defect");
    std::printf("A record's life (bob):\n");
    AdEntityPtr record = BuildEntity(session, defects);
    record->SetFieldValue(L"headline", L"Toolbar icons are blurry");
    record->SetFieldValue(L"severity", L"4-Minor");
    std::printf("  submitted: %s\n", Utf8(record->Commit()).empty() ? "ok" : "failed");
    EditEntity(session, record, defects->LookupActionDef(L"Open"));
    record->Commit();
    EditEntity(session, record, defects->LookupActionDef(L"Resolve"));
    // Validate returns the complaint as text while the Resolve action stays open. That is why the
    // resolution can be filled in next and committed without a second EditEntity.
    std::printf("  resolve without a resolution: %s\n", Utf8(record->Validate()).c_str());
    record->SetFieldValue(L"resolution", L"Icons redrawn");
    CString error = record->Commit();
    std::printf("  resolve with one: %s\n", error.IsEmpty() ? "ok" : Utf8(error).c_str());
    ShowRecord(session, record);
    return error.IsEmpty() ? 0 : 1;
}

} // namespace

int main() {
    try {
        // Building only when the repository is absent lets records survive between runs. Every
        // successful run therefore adds another "Toolbar icons are blurry" defect.
        if (!std::filesystem::exists(lumarc::store::LocateRepository(L"default").path)) {
            std::printf("Building the sample installation into %s\n",
                        lumarc::store::StoreHome().string().c_str());
            sample::BuildSampleInstallation();
        }
        AdSessionPtr alice =
            AdSessionMgr::UserLogon(sample::kAlice.login.c_str(), sample::kAlice.password.c_str(),
                                    sample::kDatabase, 1, L"default");
        ShowInstallation(alice);
        // Listed before bob's part, so the defect he submits in this run first appears here in the
        // next one.
        ShowDefects(alice);
        AdSessionPtr bob =
            AdSessionMgr::UserLogon(sample::kBob.login.c_str(), sample::kBob.password.c_str(),
                                    sample::kDatabase, 1, L"default");
        return LifeOfARecord(bob);
    } catch (KeMsgException *exception) {
        // Zeroed so that the text is an empty string even if no message is written into it.
        wchar_t text[1024] = {};
        exception->GetErrorMessage(text, 1024);
        // The exception arrives by pointer, in the MFC manner, and must be released with Delete.
        // The message was copied into the local buffer first, so it can still be printed
        // afterwards.
        exception->Delete();
        std::fprintf(stderr, "store_demo: %s\n", lumarc::text::ToUtf8(text).c_str());
        return 1;
    }
}
