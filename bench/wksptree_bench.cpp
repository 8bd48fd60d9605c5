// Opening one folder of the workspace pane's tree (a person's click on its expand button) in a
// workspace of 10,000 items and in one of 100,000 (100 grid queries per folder, the folders in
// alice's personal folder), two sample installations side by side in one run. The client logs
// alice on to each in turn and opens one folder there (Turns: the logon before the clock, the
// opening timed), each opening a first read of a folder not opened before; the median time per
// opening for each, and the median of the rounds' ratios as the last line (goal: within 15%,
// since the tree reads only the folder it opens). The items are written straight into each
// sample database in one transaction; only the opening is measured.
#include "CWkspTree.h"
#include "DeskClientApp.h"

#include "lumarc/metadata/SessionState.h"
#include "lumarc/store/SampleInstallation.h"
#include "lumarc/store/Session.h"

#include "BenchSupport.h"
#include "DeskClient.h"
#include "SampleSession.h"

#include <AdWorkspaceFunctions.h>
#include <CPRegistry.h>
#include <lmmetadata.h>
#include <winreg.h>

#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/ui_driver.h>

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
namespace sample = lumarc::store::sample;

constexpr long kItemsPerFolder = 100;
// Folders opened per workspace, one a round (and as many before the clock: at most half the small
// workspace's 100 folders); each is opened once, so each opening is a first read.
constexpr long kOpenings = 41;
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

[[noreturn]] void Refuse(const std::string &why) {
    lumarc::bench::Refuse("wksptree_bench", {{"wksptree_open_folder_ratio", "<=1.15"}}, why);
}

// A workspace of one size: its installation with alice's folders, and one opening of one of them
// in the client at a time.
class Workspace {
public:
    Workspace(const wchar_t *connectionSet, long folders) : m_connectionSet(connectionSet) {
        lumarc::bench::BuildSample(lumarc::bench::SampleRecords::Without, connectionSet);
        AdSessionPtr session = lumarc::bench::LogOnToSample(connectionSet);
        const fs::path database = lumarc::metadata::EngineOf(session.get()).Data().Path();
        const long owner = session->GetSessionUserId();
        const long personal =
            BuildBucket(session, owner, GetPersonalFolderNameFromResource(), AD_BUCKET_TYPE_FOLDER,
                        0, AdBucketPtr(), nullptr, nullptr, 0)
                ->GetDbId();
        AdSessionMgr::UserLogoff(session);
        AddFolders(database, owner, personal, 0, folders);
    }

    // A side of the turns: in round r, folder r opened in a client just logged on to this
    // workspace.
    size_t AddTo(lumarc::bench::Turns &turns, CDeskClientApp &app) {
        return turns.Add(
            1, [this](int) { Open(); }, [this, &app](int round) { LogOnAndFind(app, round); },
            [this](int) { CheckShown(); });
    }

private:
    // Each logon starts from the default view: no remembered open folders.
    void LogOnAndFind(CDeskClientApp &app, long folder) {
        const std::wstring key = std::wstring(CPRegistry::SettingsRoot()) + L"\\Workspace";
        RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
        if (!app.LogOn(sample::kAlice.login.c_str(), sample::kAlice.password.c_str(),
                       sample::kDatabase, m_connectionSet))
            Refuse("alice could not log on");
        lumarc::mfc::PumpMessages();
        m_tree = &app.GetMainFrame()->GetTree();
        // A logon's first opening also pays for its connection's first reads of the tables: a
        // folder opened before the clock takes them, as any opening but a session's first finds.
        m_entry = Find(kOpenings + folder);
        Open();
        m_entry = Find(folder);
    }

    HTREEITEM Find(long folder) {
        const CString wanted(FolderName(folder).c_str());
        HTREEITEM entry = m_tree->GetChildItem(m_tree->GetPersonalFolderEntry());
        while (entry != nullptr && m_tree->GetItemText(entry) != wanted)
            entry = m_tree->GetNextSiblingItem(entry);
        if (entry == nullptr)
            Refuse("no folder " + FolderName(folder) + " in the tree");
        m_tree->EnsureVisible(entry);
        return entry;
    }

    void Open() {
        lumarc::mfc::ClickTreeButton(m_tree->GetSafeHwnd(), m_entry);
        lumarc::mfc::PumpMessages();
    }

    void CheckShown() {
        long shown = 0;
        for (HTREEITEM child = m_tree->GetChildItem(m_entry); child != nullptr;
             child = m_tree->GetNextSiblingItem(child))
            ++shown;
        if (shown != kItemsPerFolder)
            Refuse("an opened folder showed " + std::to_string(shown) + " items, not " +
                   std::to_string(kItemsPerFolder));
    }

    const wchar_t *m_connectionSet;
    CWkspTree *m_tree = nullptr;
    HTREEITEM m_entry = nullptr;
};

} // namespace

int main() {
    lumarc::bench::PrivateHome home;
    Workspace small(L"SMALL", 10000 / kItemsPerFolder);
    Workspace large(L"LARGE", 100000 / kItemsPerFolder);

    lumarc::mfc::RecordingUiDriver driver;
    lumarc::mfc::ScopedUiDriver installed(&driver);
    CDeskClientApp app;
    if (!lumarc::bench::StartDeskClient(app))
        Refuse("the client did not start");
    lumarc::bench::Turns turns;
    const size_t smallOpening = small.AddTo(turns, app);
    const size_t largeOpening = large.AddTo(turns, app);
    turns.Run(kOpenings);
    app.LogOff();
    app.GetMainFrame()->DestroyWindow();
    app.ExitInstance();

    std::printf("open one folder of %ld items, median of %ld openings:\n", kItemsPerFolder,
                kOpenings);
    std::printf("  in 10,000 items:  %.3f ms\n", turns.Times(smallOpening).Wall() / 1000);
    std::printf("  in 100,000 items: %.3f ms\n", turns.Times(largeOpening).Wall() / 1000);
    const double ratio = turns.Ratio(largeOpening, smallOpening);
    std::printf("100,000 / 10,000, the median of the rounds' ratios: %.3f (goal <= 1.15)\n", ratio);
    lumarc::bench::PrintResult("wksptree_open_folder_ratio", ratio, "<=1.15");
    return std::isnan(ratio) ? 1 : 0;
}
