// The set-up operations of AdMasterdataMgr (InstallX*): each reports by its integer result and
// an error text, through the one helper below.
#include "AdMetadataFunctions.h"
#include "AdMetadataMgr.h"

#include <windows.h>

#include "lumarc/metadata/SessionState.h"
#include "lumarc/metadata/StoreCall.h"
#include "lumarc/store/Setup.h"

#include "lumarc/text.h"

using lumarc::metadata::Text;
using lumarc::metadata::Wide;
namespace store = lumarc::store;
namespace install = lumarc::store::install;

namespace {

// 0 with `error` empty when the work succeeds; 1 with the failure's text otherwise.
template <typename Body> int InstallResult(CString &error, Body &&body) {
    // A message id of 0 after the body has run is the only test for success, so a body that
    // returns early without a failure counts as having succeeded.
    KeMessage failure;
    AdStoreReport(failure, body);
    if (failure.GetID() == 0) {
        // Emptied on success as well, so text left from an earlier call cannot be taken for a
        // failure of this one.
        error.Empty();
        return 0;
    }
    error = failure.GetFullMsg();
    return 1;
}

std::filesystem::path PathOf(const wchar_t *db) {
    return std::filesystem::path(lumarc::text::ToUtf8(Wide(db)));
}

// Replaces what the array held and keeps the order of the source.
void CopyList(const std::vector<std::wstring> &from, CStringArray &to) {
    to.RemoveAll();
    for (const std::wstring &item : from)
        to.Add(Text(item));
}

} // namespace

// The return value tells only whether the inspection worked; whether an upgrade is needed is
// reported through status. Of the inputs, only the vendor and the database path are used.
int AdMasterdataMgr::InstallXIsSystemUpgradeRequired(AdDbVendor_t vendor, const wchar_t *,
                                                     const wchar_t *db, const wchar_t *,
                                                     const wchar_t *, const wchar_t *,
                                                     AdUpgradeStatus_t &status,
                                                     CStringArray &databases, CWordArray &flags,
                                                     CString &error) {
    return InstallResult(error, [&] {
        // The results land in locals first, so a failure in DescribeUpgrades leaves the caller's
        // status, databases and flags as they were.
        int found = 0;
        std::vector<std::wstring> names;
        std::vector<int> marks;
        install::DescribeUpgrades(vendor, PathOf(db), found, names, marks);
        status = found;
        CopyList(names, databases);
        flags.RemoveAll();
        for (int mark : marks)
            flags.Add(static_cast<WORD>(mark));
    });
}

// The vendor arrives as text here, not as an AdDbVendor_t as in InstallXIsSystemUpgradeRequired,
// so it goes through AdStringToDbVendor first. The unnamed argument is accepted and ignored.
int AdMasterdataMgr::InstallXClientRegisterSchemaRepo(const wchar_t *dbSet, const wchar_t *vendor,
                                                      const wchar_t *server, const wchar_t *db,
                                                      const wchar_t *readOnlyUser, const wchar_t *,
                                                      const wchar_t *connectOptions,
                                                      CString &error) {
    return InstallResult(error, [&] {
        install::RegisterRepository(Wide(dbSet), AdStringToDbVendor(vendor), Wide(server),
                                    PathOf(db), Wide(readOnlyUser), Wide(connectOptions));
    });
}

int AdMasterdataMgr::InstallXConvertSchemaRepo(const wchar_t *dbSet, const wchar_t *lmAdmin,
                                               const wchar_t *lmAdminPassword,
                                               const wchar_t *vendor, const wchar_t *server,
                                               const wchar_t *db, const wchar_t *, const wchar_t *,
                                               const wchar_t *, const wchar_t *, const wchar_t *,
                                               const wchar_t *, const wchar_t *connectOptions,
                                               const CStringArray &, const CStringArray &, void *,
                                               void *, CString &error) {
    return InstallResult(error, [&] {
        // The check must stay ahead of the move: when it reports a failure, the body ends there
        // and MoveRepository is not reached. A failure of either step gives 1 with that step's
        // text.
        install::CheckAdministrator(Wide(dbSet), Wide(lmAdmin), Wide(lmAdminPassword));
        install::MoveRepository(Wide(dbSet), AdStringToDbVendor(vendor), Wide(server), PathOf(db),
                                Wide(connectOptions));
    });
}

// Ends in the same RegisterRepository call as InstallXClientRegisterSchemaRepo, but the arguments
// sit in other positions: dbSet comes first there and after error here. The unnamed arguments,
// among them both string arrays, have no effect.
int AdMasterdataMgr::InstallXRelocateSchemaRepo(
    const wchar_t *vendor, const wchar_t *server, const wchar_t *db, const wchar_t *,
    const wchar_t *, const wchar_t *, const wchar_t *, const wchar_t *readOnlyUser, const wchar_t *,
    const wchar_t *connectOptions, const CStringArray &, const CStringArray &, CString &error,
    const wchar_t *dbSet, int, void *, void *, AdFeatureLevel_t) {
    return InstallResult(error, [&] {
        install::RegisterRepository(Wide(dbSet), AdStringToDbVendor(vendor), Wide(server),
                                    PathOf(db), Wide(readOnlyUser), Wide(connectOptions));
    });
}

// Calls RelocateDatabase where InstallXConvertDb calls MoveDatabase with the same values. The
// leading parameters differ in order: dbSet is first here and fourth there. They all have the type
// const wchar_t *, so the compiler does not notice a mix-up.
int AdMasterdataMgr::InstallXRelocateDb(const wchar_t *dbSet, const wchar_t *lmAdmin,
                                        const wchar_t *lmAdminPassword, const wchar_t *userDb,
                                        const wchar_t *vendor, const wchar_t *server,
                                        const wchar_t *db, const wchar_t *, const wchar_t *,
                                        const wchar_t *, const wchar_t *,
                                        const wchar_t *connectOptions, const CStringArray &,
                                        const CStringArray &, CString &error, AdFeatureLevel_t) {
    return InstallResult(error, [&] {
        // Checked before the database is touched; a failure here keeps RelocateDatabase from
        // running.
        install::CheckAdministrator(Wide(dbSet), Wide(lmAdmin), Wide(lmAdminPassword));
        install::RelocateDatabase(Wide(dbSet), Wide(userDb), AdStringToDbVendor(vendor),
                                  Wide(server), PathOf(db), Wide(connectOptions));
    });
}

int AdMasterdataMgr::InstallXConvertDb(const wchar_t *lmAdmin, const wchar_t *lmAdminPassword,
                                       const wchar_t *userDb, const wchar_t *dbSet,
                                       const wchar_t *vendor, const wchar_t *server,
                                       const wchar_t *db, const wchar_t *, const wchar_t *,
                                       const wchar_t *, const wchar_t *,
                                       const wchar_t *connectOptions, const CStringArray &,
                                       const CStringArray &, void *, void *, CString &error) {
    return InstallResult(error, [&] {
        // As in InstallXConvertSchemaRepo, the administrator check comes first and a failure in it
        // stops the move.
        install::CheckAdministrator(Wide(dbSet), Wide(lmAdmin), Wide(lmAdminPassword));
        install::MoveDatabase(Wide(dbSet), Wide(userDb), AdStringToDbVendor(vendor), Wide(server),
                              PathOf(db), Wide(connectOptions));
    });
}

// Works from the vendor and the path alone. No connection set is passed, so the repository is
// named directly by db.
int AdMasterdataMgr::InstallXUnlockSchemaRepo(const wchar_t *vendor, const wchar_t *,
                                              const wchar_t *db, const wchar_t *, const wchar_t *,
                                              const wchar_t *, CString &error) {
    return InstallResult(
        error, [&] { install::UnlockRepository(AdStringToDbVendor(vendor), PathOf(db)); });
}

// The counterpart of InstallXUnlockSchemaRepo for a user database, with the same parameter order;
// choosing the wrong one of the two is not caught by the compiler.
int AdMasterdataMgr::InstallXUnlockUserDb(const wchar_t *vendor, const wchar_t *, const wchar_t *db,
                                          const wchar_t *, const wchar_t *, const wchar_t *,
                                          CString &error) {
    return InstallResult(
        error, [&] { install::UnlockUserDatabase(AdStringToDbVendor(vendor), PathOf(db)); });
}

int AdMasterdataMgr::InstallXSetDataCodePageToPlatformCP(const wchar_t *dbSet, int,
                                                         CString &error) {
    // GetACP returns the ANSI code page of the Windows system this runs on, for example 1252 on a
    // Western European one, so the stored value depends on the machine making the call. The int
    // argument is ignored.
    return InstallResult(
        error, [&] { install::SetDataCodePage(Wide(dbSet), static_cast<int>(GetACP())); });
}

int AdMasterdataMgr::InstallXDescribeLastInstalledSchemaRepo(
    const wchar_t *, CString *dbSet, AdDbVendor_t *vendor, CString *server, CString *db,
    CString *unused, CString *readOnlyUser, CString *readOnlyPassword, CString *admin,
    CString *adminPassword, CString *readWriteUser, CString *readWritePassword,
    CString *connectOptions, CStringArray *hostnames, CStringArray *protocols,
    AdUpgradeStatus_t *status, CStringArray *databases, CWordArray *flags, CString *error) {
    // Here error is a pointer that may be null, while InstallResult needs a reference, so the text
    // is collected in a local and handed over at the end.
    CString failure;
    int result = InstallResult(failure, [&] {
        // The last registered repository takes precedence, and the active connection set is
        // consulted only when there is none. Both lookups come before the outputs are reset, so a
        // failure in them leaves the caller's values untouched.
        std::optional<store::RepositoryLocation> location = store::LastRegisteredRepository();
        if (!location) {
            // Without a registration, the active set's own repository is the installed one.
            store::RepositoryLocation active =
                store::LocateRepository(store::ActiveConnectionSet(L""));
            // The active set counts as installed only if something exists at its path; otherwise
            // location stays empty.
            if (std::filesystem::exists(active.path))
                location = active;
        }
        // Every output is reset before any is filled, so those that get no value below, such as
        // the passwords, host names and protocols, come back empty instead of keeping old
        // contents. A null pointer means that the caller does not want that value.
        for (CString *text : {dbSet, server, db, unused, readOnlyUser, readOnlyPassword, admin,
                              adminPassword, readWriteUser, readWritePassword, connectOptions}) {
            if (text)
                text->Empty();
        }
        for (CStringArray *list : {hostnames, protocols, databases}) {
            if (list)
                list->RemoveAll();
        }
        if (flags)
            flags->RemoveAll();
        if (vendor)
            *vendor = AD_VENDOR_UNKNOWN;
        if (status)
            *status = AD_UPGRADE_STATUS_UNKNOWN;
        // Finding no repository is not a failure: the result is 0, and the caller recognizes the
        // case by the empty texts and the unknown vendor and status.
        if (!location)
            return;
        if (dbSet)
            *dbSet = Text(location->connectionSet);
        if (vendor)
            *vendor = location->vendor;
        if (server)
            *server = Text(location->server);
        if (db)
            *db = Text(lumarc::text::FromUtf8(location->path.string()));
        if (readOnlyUser)
            *readOnlyUser = Text(location->readOnlyUser);
        if (connectOptions)
            *connectOptions = Text(location->connectOptions);
        // Runs after the location has been written out. If DescribeUpgrades fails, the caller gets
        // 1 together with a filled location, while status stays unknown and the databases and
        // flags stay empty.
        int found = 0;
        std::vector<std::wstring> names;
        std::vector<int> marks;
        install::DescribeUpgrades(location->vendor, location->path, found, names, marks);
        if (status)
            *status = found;
        if (databases)
            CopyList(names, *databases);
        if (flags) {
            // The array was emptied with the other outputs above, so adding is enough here.
            for (int mark : marks)
                flags->Add(static_cast<WORD>(mark));
        }
    });
    // Copied on success too, which empties the caller's text just as the operations taking a
    // reference do.
    if (error)
        *error = failure;
    return result;
}

int AdMasterdataMgr::InstallXGetDefaultConnectOptions(AdDbVendor_t, CString &options) {
    // The embedded store needs no connect options; every vendor's default is empty.
    options.Empty();
    // Makes no store call and so does without InstallResult; 0 is the same success value that
    // helper returns.
    return 0;
}
