// Demo host of recintake: builds the sample installation in its own connection set, then hands
// the importer a configuration packet and two data packets (new records with history and a
// duplicate link, then an update by original id) and shows each answer and what was stored.
#include "AdImporter.h"

#include "lumarc/store/SampleInstallation.h"

#include <AdEntity.h>
#include <AdEntityDef.h>
#include <AdMetadataFunctions.h>
#include <AdQueryDef.h>
#include <AdQueryFunctions.h>
#include <AdSession.h>
#include <KeMsgException.h>

#include <lumarc/text.h>

#include <iostream>
#include <string>

namespace {

const char kConfiguration[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<configuration>
  <record_type name="Defect"/>
  <original_id name="headline"/>
  <duplicate_id name="duplicate_of"/>
  <import_data name="record"/>
  <updateinsert name="TRUE"/>
</configuration>
)";

// A history line is seven values parted by tabs (&#x9;): number, time, user, action, old state,
// new state, comment. The second record names the first by its headline, the field the
// configuration makes the original id.
const char kRecords[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<records>
  <record>
    <field name="headline">LEGACY-101 Printer queue stalls</field>
    <field name="description">Imported from the old tracker &amp; checked.</field>
    <field name="severity">2-Major</field>
    <field name="history">1&#x9;2019-03-01 09:00:00&#x9;olduser&#x9;Submit&#x9;no_value&#x9;)"
                        R"(Submitted&#x9;filed</field>
  </record>
  <record>
    <field name="headline">LEGACY-102 Printer queue stalls again</field>
    <field name="duplicate_of">LEGACY-101 Printer queue stalls</field>
  </record>
</records>
)";

// Has to reach the importer before kPriority, which carries no settings of its own.
const char kUpdate[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<configuration>
  <record_type name="Defect"/>
  <original_id name="headline"/>
  <import_data name="record"/>
  <updaterecord name="TRUE"/>
</configuration>
)";

// The headline repeats the one in kRecords exactly, since it is what identifies the record to
// update; apart from it, only the changed field is sent.
const char kPriority[] = "<records><record>"
                         "<field name=\"headline\">LEGACY-101 Printer queue stalls</field>"
                         "<field name=\"priority\">1</field>"
                         "</record></records>";

// An empty answer means the packet was accepted; any other text is the reason for refusal. The
// answer is returned so that main can count it towards the exit code.
std::string Send(AdImporter &importer, const char *what, const char *packet) {
    std::wstring wide = lumarc::text::FromUtf8(packet);
    std::string answer = lumarc::text::ToUtf8(importer.Import(wide.c_str()).GetString());
    std::cout << what << ": " << (answer.empty() ? "imported" : "refused: " + answer) << "\n";
    return answer;
}

} // namespace

int main(int argc, char **argv) {
    // The same set name goes to the builder and to the logon, so the session opens the
    // installation just built.
    std::wstring set = lumarc::text::FromUtf8(argc > 1 ? argv[1] : "IMPORTDEMO");
    namespace sample = lumarc::store::sample;
    try {
        sample::SampleOptions options;
        options.connectionSet = set;
        sample::BuildSampleInstallation(options);
        AdSessionPtr session =
            AdSessionMgr::UserLogon(sample::kAlice.login.c_str(), sample::kAlice.password.c_str(),
                                    sample::kDatabase, 1, set.c_str(), 3, 0);
        AdImporter importer;
        importer.SetSession(session);
        bool ok = Send(importer, "configuration packet", kConfiguration).empty();
        // Send stands before "&& ok" so that the packet goes out even after an earlier refusal;
        // the other way round, short-circuiting would skip it and its answer would never be shown.
        ok =
            Send(importer, "two new records, one a duplicate of the other", kRecords).empty() && ok;
        ok = Send(importer, "configuration for updates", kUpdate).empty() && ok;
        ok = Send(importer, "priority of LEGACY-101 updated", kPriority).empty() && ok;

        AdEntityDef *defects = GetEntityDef(session, L"Defect");
        AdQueryDefPtr query = BuildQueryDef(session, defects, 0);
        // The order of these fields fixes the column numbers read below: 1 is id, 4 is priority.
        for (const wchar_t *field : {L"id", L"headline", L"State", L"priority"})
            query->BuildField(field);
        query->BuildFilter(nullptr, L"headline", AD_COMP_OP_LIKE, L"LEGACY-", 1);
        AdResultSetPtr rows = BuildResultSet(session, query);
        rows->Execute();
        int status = 0;
        std::cout << "\nimported records:\n";
        // MoveFirst and MoveNext report through status: 1 means there is a row to read, and any
        // other value ends the loop, so an empty result prints only the heading.
        for (rows->MoveFirst(status); status == 1; rows->MoveNext(status)) {
            std::string line;
            for (long column = 1; column <= 4; ++column) {
                CString text;
                rows->GetColumnText(column, text, 0);
                line += (column > 1 ? " | " : "  ") + lumarc::text::ToUtf8(text.GetString());
            }
            std::cout << line << "\n";
        }
        // The result set was built from the query, so it is released first.
        UnbuildResultSet(session, rows);
        UnbuildQueryDef(session, query);
        // A refused packet does not stop the listing, but it still makes the program exit with 1.
        return ok ? 0 : 1;
    } catch (KeMsgException *exception) {
        // The exception arrives as a pointer and is released with Delete, so its message is copied
        // into a local buffer first.
        wchar_t text[4096] = {0};
        exception->GetErrorMessage(text, 4096);
        exception->Delete();
        std::cerr << "failed: " << lumarc::text::ToUtf8(text) << "\n";
        return 1;
    }
}
