// Demo data for glyphaudit: the sample installation in the connection set named on the command
// line, with new records whose texts hold characters that code page 1252 cannot represent. The
// store refuses such text through its own interface, so the records are submitted with plain
// text and their texts then written straight into the database file, as data left behind by a
// client that ran with another code page would be.
#include "lumarc/store/SampleInstallation.h"

#include <AdEntity.h>
#include <AdEntityDef.h>
#include <AdMetadataFunctions.h>
#include <AdSession.h>
#include <AdUserDataFunctions.h>
#include <KeMsgException.h>

#include <lumarc/home.h>
#include <lumarc/text.h>

#include <sqlite3.h>

#include <filesystem>
#include <iostream>
#include <string>

namespace {

// Submits one Defect and gives its display id; a refusal is printed and gives "".
std::wstring Submit(AdSessionPtr session, const wchar_t *headline, const wchar_t *description) {
    AdEntityPtr record = BuildEntity(session, GetEntityDef(session, L"Defect"));
    CString error = record->SetFieldValue(L"headline", headline);
    if (error.IsEmpty())
        error = record->SetFieldValue(L"description", description);
    if (error.IsEmpty())
        error = record->Validate();
    if (error.IsEmpty())
        error = record->Commit();
    if (!error.IsEmpty()) {
        std::cout << "refused: " << lumarc::text::ToUtf8(static_cast<const wchar_t *>(error))
                  << "\n";
        record->Revert();
        return L"";
    }
    return static_cast<const wchar_t *>(record->GetDisplayName());
}

// Writes `text` into the column of the Defect whose display id is `id`.
bool WriteRaw(const std::filesystem::path &file, const char *column, const std::wstring &id,
              const std::wstring &text) {
    sqlite3 *db = nullptr;
    bool done = false;
    if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 30000);
        std::string sql = std::string("UPDATE Defect SET ") + column + " = ?1 WHERE id = ?2";
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
            std::string utf8 = lumarc::text::ToUtf8(text), key = lumarc::text::ToUtf8(id);
            sqlite3_bind_text(statement, 1, utf8.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(statement, 2, key.c_str(), -1, SQLITE_TRANSIENT);
            done = sqlite3_step(statement) == SQLITE_DONE && sqlite3_changes(db) == 1;
        }
        sqlite3_finalize(statement);
    }
    if (!done)
        std::cerr << "cannot write " << column << ": " << sqlite3_errmsg(db) << "\n";
    sqlite3_close(db);
    return done;
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc != 2) {
        std::cerr << "usage: glyphaudit_demo_data <connection set>\n";
        return 2;
    }
    using namespace lumarc::store::sample;
    try {
        SampleOptions options;
        options.connectionSet = lumarc::text::FromUtf8(argv[1]);
        BuildSampleInstallation(options);
        AdSessionPtr session =
            AdSessionMgr::UserLogon(kAdmin.login.c_str(), kAdmin.password.c_str(), kDatabase, 1,
                                    options.connectionSet.c_str(), 3, 0);
        std::filesystem::path file =
            std::filesystem::path(lumarc::win::HomeDirectory()) / argv[1] / "SAMPL.db";
        const wchar_t *headlines[] = {
            L"Greek \u03a9 in the title",
            L"\u6f22\u5b57 (kanji) in the headline",
            L"Smiley \U0001F600 from a mail",
        };
        for (const wchar_t *headline : headlines) {
            std::wstring id = Submit(session, L"placeholder", L"plain");
            if (id.empty() || !WriteRaw(file, "headline", id, headline))
                return 1;
            std::cout << "stored " << lumarc::text::ToUtf8(id) << ": headline \""
                      << lumarc::text::ToUtf8(headline) << "\"\n";
        }
    } catch (KeMsgException *e) {
        wchar_t text[1024];
        if (e->GetErrorMessage(text, 1024))
            std::cerr << lumarc::text::ToUtf8(text) << "\n";
        e->Delete();
        return 1;
    }
    return 0;
}
