// Opening one folder of the workspace pane's tree (a person's click on its expand button) in a
// workspace of 10,000 items and again in one of 100,000 (100 grid queries per folder, the folders
// in alice's personal folder): the median time per opening for each, and their ratio as the last
// line (goal: within 15%, since the tree reads only the folder it opens). The items are written
// straight into the sample database in one transaction; only the opening is measured.
#include "CWkspTree.h"
#include "DeskClientApp.h"

#include "lumarc/metadata/SessionState.h"
#include "lumarc/store/SampleInstallation.h"
#include "lumarc/store/Session.h"

#include "BenchSupport.h"
#include "SampleSession.h"

#include <AdWorkspaceFunctions.h>
#include <CPRegistry.h>
#include <lmmetadata.h>
#include <winreg.h>

#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/ui_driver.h>

#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
namespace sample = lumarc::store::sample;

constexpr long kItemsPerFolder = 100;
// Folders opened per workspace; each is opened once, so each opening is a first read.
constexpr long kOpenings = 25;
// Item ids far above what the store hands out itself.
constexpr long long kFirstId = 1LL << 30;

void Check(int rc, sqlite3 *db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

std::string FolderName(long folder) {
    char name[32];
    std::snprintf(name, sizeof name, "Folder %05ld", folder);
    return name;
}

// Folders [from, to) in the personal folder, each holding kItemsPerFolder grid queries.
void AddFolders(const fs::path &database, long owner, long personal, long from, long to) {
    sqlite3 *db = nullptr;
    Check(sqlite3_open(database.string().c_str(), &db), db);
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt *insert = nullptr;
    Check(sqlite3_prepare_v2(db,
                             "INSERT INTO buckets (dbid, type, owner_dbid, parent_dbid, name, "
                             "master_replica_dbid) VALUES (?1, ?2, ?3, ?4, ?5, "
                             "(SELECT dbid FROM replicas WHERE is_local = 1))",
                             -1, &insert, nullptr),
          db);
    auto add = [&](long long id, int type, long long parent, const std::string &name) {
        sqlite3_bind_int64(insert, 1, id);
        sqlite3_bind_int(insert, 2, type);
        sqlite3_bind_int64(insert, 3, owner);
        sqlite3_bind_int64(insert, 4, parent);
        sqlite3_bind_text(insert, 5, name.c_str(), -1, SQLITE_TRANSIENT);
        Check(sqlite3_step(insert), db);
        sqlite3_reset(insert);
    };
    for (long folder = from; folder < to; ++folder) {
        const long long folderId = kFirstId + folder * (kItemsPerFolder + 1);
        add(folderId, AD_BUCKET_TYPE_FOLDER, personal, FolderName(folder));
        for (long item = 0; item < kItemsPerFolder; ++item)
            add(folderId + 1 + item, AD_BUCKET_TYPE_QUERY, folderId,
                "Query " + std::to_string(item));
    }
    sqlite3_finalize(insert);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

// Starts the client, logs alice on and opens folders [from, from + kOpenings) one by one as a
// person does; the median milliseconds per opening (NaN when an opening showed no items).
double MedianOpening(long from) {
    // Each run starts from the default view: no remembered open folders.
    const std::wstring key = std::wstring(CPRegistry::SettingsRoot()) + L"\\Workspace";
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());

    lumarc::mfc::RecordingUiDriver driver;
    lumarc::mfc::ScopedUiDriver installed(&driver);
    CDeskClientApp app;
    static wchar_t commandLine[1] = {L'\0'};
    if (!AfxWinInit(GetModuleHandleW(nullptr), nullptr, commandLine, SW_SHOWNORMAL) ||
        !app.InitInstance()) {
        std::fprintf(stderr, "the client did not start\n");
        std::exit(2);
    }
    lumarc::mfc::PumpMessages();
    if (!app.LogOn(sample::kAlice.login.c_str(), sample::kAlice.password.c_str(), sample::kDatabase,
                   L"")) {
        std::fprintf(stderr, "alice could not log on\n");
        std::exit(2);
    }
    CWkspTree &tree = app.GetMainFrame()->GetTree();
    HTREEITEM personal = tree.GetPersonalFolderEntry();

    std::vector<double> times;
    for (long folder = from; folder < from + kOpenings; ++folder) {
        const CString wanted(FolderName(folder).c_str());
        HTREEITEM entry = tree.GetChildItem(personal);
        while (entry != nullptr && tree.GetItemText(entry) != wanted)
            entry = tree.GetNextSiblingItem(entry);
        if (entry == nullptr)
            return std::nan("");
        tree.EnsureVisible(entry);
        const auto start = std::chrono::steady_clock::now();
        lumarc::mfc::ClickTreeButton(tree.GetSafeHwnd(), entry);
        lumarc::mfc::PumpMessages();
        const auto end = std::chrono::steady_clock::now();
        long shown = 0;
        for (HTREEITEM child = tree.GetChildItem(entry); child != nullptr;
             child = tree.GetNextSiblingItem(child))
            ++shown;
        if (shown != kItemsPerFolder)
            return std::nan("");
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    app.GetMainFrame()->DestroyWindow();
    app.ExitInstance();
    return lumarc::bench::Median(times);
}

} // namespace

int main() {
    lumarc::bench::PrivateHome home;
    lumarc::bench::BuildSample(lumarc::bench::SampleRecords::Without);

    fs::path database;
    long owner = 0;
    long personal = 0;
    {
        AdSessionPtr session = lumarc::bench::LogOnToSample();
        database = lumarc::metadata::EngineOf(session.get()).Data().Path();
        owner = session->GetSessionUserId();
        personal = BuildBucket(session, owner, GetPersonalFolderNameFromResource(),
                               AD_BUCKET_TYPE_FOLDER, 0, AdBucketPtr(), nullptr, nullptr, 0)
                       ->GetDbId();
        AdSessionMgr::UserLogoff(session);
    }

    const long smallFolders = 10000 / kItemsPerFolder;
    const long largeFolders = 100000 / kItemsPerFolder;
    AddFolders(database, owner, personal, 0, smallFolders);
    const double small = MedianOpening(0);
    AddFolders(database, owner, personal, smallFolders, largeFolders);
    // Other folders than the first run's, so each opening is again a first read.
    const double large = MedianOpening(kOpenings);

    std::printf("open one folder of %ld items, median of %ld openings:\n", kItemsPerFolder,
                kOpenings);
    std::printf("  in 10,000 items:  %.3f ms\n", small);
    std::printf("  in 100,000 items: %.3f ms\n", large);
    const double ratio = small > 0 && large > 0 ? large / small : std::nan("");
    std::printf("100,000 / 10,000: %.3f (goal <= 1.15)\n", ratio);
    lumarc::bench::PrintResult("wksptree_open_folder_ratio", ratio, "<=1.15");
    return std::isnan(ratio) ? 1 : 0;
}
