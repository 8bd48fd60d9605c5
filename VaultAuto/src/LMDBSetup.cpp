// The database set-up class. Every method but SetActiveDBSet and GetDefaultConnectOptions fills
// a fresh connection description from its arguments, lets it check the location and runs one
// set-up operation of the platform through it; whatever the platform throws is reported by the
// error convention and never leaves a method.
#include "LMDBSetup.h"

#include "DBInfo.h"
#include "ErrorReport.h"

#include <AdMetadataFunctions.h>
#include <AdMetadataMgr.h>
#include <AdPackageUtil.h>
#include <AdStringList.h>
#include <lmstreams.h>
#include <wincrt.h>

#include "lumarc/text.h"

#include <filesystem>
#include <sys/stat.h>
#include <vector>

namespace {

// Carries out database set-up requests from automation callers and answers each with an HRESULT.
// Location methods copy their arguments into a DBInfo, then AtLocation rejects an unknown vendor
// and runs the remaining steps as a lambda under Guarded, which turns exceptions into error
// information. Package methods build an argument list and run the package tool under Guarded
// directly. The set name stored by SetActiveDBSet is the one state shared between calls: it goes
// into each target description, so it has to be set before the method that needs it.
constexpr UINT kUpgradeRequired = 102;
constexpr UINT kActiveSetRefused = 103;
constexpr UINT kNoRepository = 108;
constexpr UINT kNeedFullPath = 109;
constexpr UINT kNoSuchDirectory = 110;
constexpr UINT kDirectoryExists = 111;
constexpr UINT kSameRepository = 112;
constexpr UINT kInvalidDatabase = 113;
constexpr UINT kRegisterFailed = 114;
constexpr UINT kInstallFailed = 115;
constexpr UINT kApplyFailed = 116;
constexpr UINT kSetupUnexpectedFailure = 121;
constexpr UINT kUnknownVendor = 122;

std::filesystem::path FilePath(const CString &path) {
    return std::filesystem::path(lumarc::text::ToUtf8(static_cast<LPCWSTR>(path)));
}

// stat follows links, so a link to a folder counts as one. A path that is missing or cannot be
// examined answers false.
bool IsDirectory(const CString &path) {
    struct stat info {};
    return stat(lumarc::text::ToUtf8(static_cast<LPCWSTR>(path)).c_str(), &info) == 0 &&
           S_ISDIR(info.st_mode);
}

// Two names of one file database: links, "..", and a file reached through another folder name
// all count as the same place.
bool SameDatabaseFile(const CString &a, const CString &b) {
    std::error_code error;
    std::filesystem::path first = FilePath(a);
    std::filesystem::path second = FilePath(b);
    // When both files exist they are compared by identity on disk, not by spelling, so two links
    // to one file match.
    if (std::filesystem::exists(first, error) && std::filesystem::exists(second, error))
        return std::filesystem::equivalent(first, second, error);
    // At least one file is missing, as a target usually is before a move. The part of the path
    // that exists is resolved and the rest tidied as text: with /data/tmp a real folder,
    // /data/tmp/../new.db equals /data/new.db.
    std::filesystem::path canonicalFirst = std::filesystem::weakly_canonical(first, error);
    // Tested before the second call, which would overwrite the error. A path that cannot be
    // resolved counts as different.
    if (error)
        return false;
    std::filesystem::path canonicalSecond = std::filesystem::weakly_canonical(second, error);
    return !error && canonicalFirst == canonicalSecond;
}

CString UnknownVendorText(const CString &vendor) { return ResourceText(kUnknownVendor, vendor); }

void SplitList(const CString &text, CStringArray &items) { AdSplitString(text, L",", items); }

// A location that exists already, reached with one account for administration and reading.
void DescribeExistingLocation(DBInfo &info, const CString &vendor, BSTR bsServerName, BSTR bsDbName,
                              const CString &user, const CString &password,
                              BSTR bsConnectionOptions, const CString &dbSet) {
    // A vendor text the platform does not know is stored as it converts; AtLocation refuses it
    // before the description is used.
    info.SetVendor(AdStringToDbVendor(vendor));
    info.SetDbName(ArgumentText(bsDbName));
    info.SetServer(ArgumentText(bsServerName));
    info.SetAdminName(user);
    info.SetAdminPass(password);
    // The same account fills both places because the operations differ in which they send:
    // registering and unlocking use the reading account, while the upgrade query prefers the
    // administration one.
    info.SetROUserName(user);
    info.SetROUserPass(password);
    info.SetConnectOptions(ArgumentText(bsConnectionOptions));
    info.SetDBSetName(dbSet);
    // With this flag CheckLocation insists that a database file is there and never asks about
    // overwriting.
    info.SetExistingLocation(1);
}

// What every move or relocation names of its target; a repository's also names a reading
// account, which its caller adds.
void DescribeNewLocation(DBInfo &info, const CString &vendor, BSTR bsDBServer, BSTR bsDbName,
                         BSTR bsAdminName, BSTR bsAdminPass, BSTR bsRWUserName, BSTR bsRWUserPass,
                         BSTR bsConnectionOptions, BSTR bsSqlProtocols, BSTR bsSqaHostnames,
                         const CString &dbSet) {
    // These lists may be local because the setters copy them.
    CStringArray protocols, hostnames;
    SplitList(ArgumentText(bsSqlProtocols), protocols);
    SplitList(ArgumentText(bsSqaHostnames), hostnames);
    info.SetVendor(AdStringToDbVendor(vendor));
    info.SetDbName(ArgumentText(bsDbName));
    info.SetServer(ArgumentText(bsDBServer));
    info.SetAdminName(ArgumentText(bsAdminName));
    info.SetAdminPass(ArgumentText(bsAdminPass));
    info.SetRWUserName(ArgumentText(bsRWUserName));
    info.SetRWUserPass(ArgumentText(bsRWUserPass));
    info.SetConnectOptions(ArgumentText(bsConnectionOptions));
    info.SetProtocols(protocols);
    info.SetHostnames(hostnames);
    // The existing-location flag is left at its default of 0, so for CheckLocation the target is a
    // new place.
    info.SetDBSetName(dbSet);
}

// The argument vector of the package tool: copies of the method's texts, alive until the tool
// returns.
class PackageArguments {
public:
    void Add(const CString &text) { texts_.push_back(text); }
    int Count() const { return static_cast<int>(texts_.size()); }
    // The pointers refer to the strings held in this object and the list is rebuilt on each call.
    // Ask for it after the last Add, and keep the object alive while the tool runs. No null
    // pointer marks the end, so Count must go with it.
    const wchar_t *const *Vector() {
        pointers_.clear();
        for (const CString &text : texts_)
            pointers_.push_back(text);
        return pointers_.data();
    }

private:
    std::vector<CString> texts_;
    std::vector<const wchar_t *> pointers_;
};

} // namespace

CLMDBSetup::CLMDBSetup() = default;
CLMDBSetup::~CLMDBSetup() = default;

// S_OK tells a client that error information on the thread may be read after a failed ILMDBSetup
// call.
STDMETHODIMP CLMDBSetup::InterfaceSupportsErrorInfo(REFIID iid) {
    return iid == IID_ILMDBSetup ? S_OK : S_FALSE;
}

// Taken by value because ReportTextError wants a modifiable text, while callers often pass a
// temporary.
HRESULT CLMDBSetup::Fail(CString text) {
    return ReportTextError(text, CLSID_LMDBSetup, IID_ILMDBSetup);
}

// Bridges the two conventions: DBInfo's empty text becomes S_OK, anything else E_FAIL with that
// text.
HRESULT CLMDBSetup::FailIfAny(CString text) { return text.IsEmpty() ? S_OK : Fail(text); }

// Both callers run this last, so on failure the registration or relocation has already been done
// and is not undone here. The prefix lets the caller tell this step from the earlier ones.
HRESULT CLMDBSetup::SetPlatformCodePage(DBInfo &info) {
    CString text = info.SetDataCodePageToPlatformCP();
    return text.IsEmpty() ? S_OK : Fail(L"CodePage:" + text);
}

HRESULT CLMDBSetup::FailWith(UINT id) {
    CString text;
    LoadResourceText(text, id);
    return Fail(text);
}

HRESULT CLMDBSetup::FailWith(UINT id, const CString &argument) {
    CString text;
    FormatResourceText(text, id, argument);
    return Fail(text);
}

// The exception is freed while being reported, so a handler must not use it afterwards.
HRESULT CLMDBSetup::Report(CException *exception) {
    return ReportExceptionError(exception, CLSID_LMDBSetup, IID_ILMDBSetup);
}

// The vendor's text is passed beside the description because that holds just the converted value,
// and the message has to show what the caller typed. The work runs before this returns, which is
// why the lambdas may capture the method's locals by reference.
HRESULT CLMDBSetup::AtLocation(const DBInfo &info, const CString &vendor,
                               const std::function<HRESULT()> &work) {
    if (info.GetVendor() == AD_VENDOR_UNKNOWN)
        return Fail(UnknownVendorText(vendor));
    return Guarded(work);
}

// A result the body returns passes through unchanged. MFC exceptions arrive as pointers and keep
// their own text; anything else thrown, standard library exceptions included, is reduced to entry
// 121.
HRESULT CLMDBSetup::Guarded(const std::function<HRESULT()> &body) {
    try {
        return body();
    } catch (CException *exception) {
        return Report(exception);
    } catch (...) {
        return FailWith(kSetupUnexpectedFailure);
    }
}

STDMETHODIMP CLMDBSetup::SetActiveDBSet(BSTR bsDBSet) {
    CString dbSet = ArgumentText(bsDBSet);
    // Set name "main" gives "MK_TEST_DBSET_NAME=main". The environment belongs to the whole
    // process, so the change reaches beyond this object.
    CString assignment = L"MK_TEST_DBSET_NAME=" + dbSet;
    if (_wputenv(assignment) != 0)
        return FailWith(kActiveSetRefused, dbSet);
    // Stored only once the environment took the value, so a refused name leaves the earlier set
    // active for later calls.
    m_strActiveDBSet = dbSet;
    return S_OK;
}

STDMETHODIMP CLMDBSetup::GetDefaultConnectOptions(BSTR bsVendor, VARIANT *ConnectOptions) {
    CString vendor = ArgumentText(bsVendor);
    CString options;
    AdMasterdataMgr::InstallXGetDefaultConnectOptions(AdStringToDbVendor(vendor), options);
    SetVariantText(ConnectOptions, options);
    return S_OK;
}

// Two accounts are at work: the DBMS one reaches the database and is registered with it, while the
// login is the product user being checked. Registration comes after all the checks, so a refused
// location, a needed upgrade or a bad login leaves nothing registered.
STDMETHODIMP CLMDBSetup::ConnectToMaster(BSTR bsVendor, BSTR bsServerName, BSTR bsDbName,
                                         BSTR bsDBMSUserName, BSTR bsDBMSPassword,
                                         BSTR bsLoginUserName, BSTR bsLoginPassword,
                                         BSTR bsConnectionOptions) {
    CString vendor = ArgumentText(bsVendor);
    CString dbmsUser = ArgumentText(bsDBMSUserName);
    CString dbmsPassword = ArgumentText(bsDBMSPassword);
    CString login = ArgumentText(bsLoginUserName);
    CString loginPassword = ArgumentText(bsLoginPassword);
    DBInfo info;
    DescribeExistingLocation(info, vendor, bsServerName, bsDbName, dbmsUser, dbmsPassword,
                             bsConnectionOptions, m_strActiveDBSet);
    return AtLocation(info, vendor, [&] {
        // The location is described as existing, so for a file vendor a missing file brings a
        // message box and then this failure.
        if (!info.CheckLocation(0))
            return FailWith(kInvalidDatabase);
        // A query that fails throws instead of answering, and Guarded reports it; 0 therefore
        // means the query succeeded.
        if (info.IsSystemUpgradeRequired() == 1)
            return FailWith(kUpgradeRequired, info.GetDbName());
        // A client is pointed at a repository only by someone who may log on to it.
        CString text = info.CheckSchemaRepoLogin(login, loginPassword);
        if (!text.IsEmpty())
            return Fail(text);
        text = info.ClientRegisterSchemaRepo();
        if (!text.IsEmpty())
            return Fail(text);
        // Has to follow the registration, since it finds the set by its name alone.
        return SetPlatformCodePage(info);
    });
}

// Answers an empty text when the path can be used. For /data/repo/vault.db the last separator is
// at 10 and the folder is /data/repo/, separator included, so /vault.db gives / and not an empty
// folder. A bare vault.db has no separator and gets entry 109. A file that already exists is no
// objection here; CheckLocation asks about it.
CString CLMDBSetup::CheckTargetFilePath(const CString &path) {
    CString result;
    int separator = path.ReverseFind(L'/');
    CString directory = separator < 0 ? CString() : path.Left(separator + 1);
    if (directory.IsEmpty()) {
        LoadResourceText(result, kNeedFullPath);
        return result;
    }
    // Asked of the file system directly: the process's current directory belongs to the host
    // and to its other threads.
    if (IsDirectory(path))
        FormatResourceText(result, kDirectoryExists, path);
    else if (!IsDirectory(directory))
        FormatResourceText(result, kNoSuchDirectory, directory);
    return result;
}

// Moves the last installed repository to the described target. The first two arguments are the
// product login for the conversion; the other accounts belong to the target database.
STDMETHODIMP CLMDBSetup::MoveMasterDb(BSTR bsLMAdminName, BSTR bsLMAdminPass, BSTR bsDBVendor,
                                      BSTR bsDBServer, BSTR bsDbName, BSTR bsAdminName,
                                      BSTR bsAdminPass, BSTR bsRWUserName, BSTR bsRWUserPass,
                                      BSTR bsROUserName, BSTR bsROUserPass,
                                      BSTR bsConnectionOptions, BSTR bsSqlProtocols,
                                      BSTR bsSqaHostnames) {
    CString lmAdmin = ArgumentText(bsLMAdminName);
    CString lmAdminPass = ArgumentText(bsLMAdminPass);
    CString vendor = ArgumentText(bsDBVendor);
    DBInfo target;
    DescribeNewLocation(target, vendor, bsDBServer, bsDbName, bsAdminName, bsAdminPass,
                        bsRWUserName, bsRWUserPass, bsConnectionOptions, bsSqlProtocols,
                        bsSqaHostnames, m_strActiveDBSet);
    target.SetROUserName(ArgumentText(bsROUserName));
    target.SetROUserPass(ArgumentText(bsROUserPass));
    target.SetExistingLocation(0);
    return AtLocation(target, vendor, [&] {
        DBInfo source;
        // Looked up first, so that without a repository to move the person is not asked about
        // overwriting anything.
        if (!source.DescribeLastInstalledSchemaRepo())
            return FailWith(kNoRepository);
        if (target.GetVendor() == AD_VENDOR_SQLITE) {
            // Runs before CheckLocation so that an impossible path is refused with its own reason
            // before any overwrite question.
            CString text = CheckTargetFilePath(target.GetDbName());
            if (!text.IsEmpty())
                return Fail(text);
        }
        // An occupied file target brings the overwrite question, and No ends here with entry 113.
        if (!target.CheckLocation(0))
            return FailWith(kInvalidDatabase);
        bool same;
        // Two file databases are compared by file and their vendors ignored, so one file opened
        // alone and shared is still one place. Otherwise vendor, server and name must all match,
        // and case does not count: servers DB1 and db1 are equal.
        if (IsFileVendor(source.GetVendor()) && IsFileVendor(target.GetVendor()))
            same = SameDatabaseFile(source.GetDbName(), target.GetDbName());
        else
            same = source.GetVendor() == target.GetVendor() &&
                   source.GetServer().CompareNoCase(target.GetServer()) == 0 &&
                   source.GetDbName().CompareNoCase(target.GetDbName()) == 0;
        // Must stand before the conversion, which would otherwise have the same database as source
        // and target.
        if (same)
            return FailWith(kSameRepository);
        return FailIfAny(target.ConvertSchemaRepo(lmAdmin, lmAdminPass));
    });
}

STDMETHODIMP CLMDBSetup::RelocateMasterDB(BSTR bsDBVendor, BSTR bsDBServer, BSTR bsDbName,
                                          BSTR bsAdminName, BSTR bsAdminPass, BSTR bsRWUserName,
                                          BSTR bsRWUserPass, BSTR bsROUserName, BSTR bsROUserPass,
                                          BSTR bsConnectionOptions, BSTR bsSqlProtocols,
                                          BSTR bsSqaHostnames) {
    CString vendor = ArgumentText(bsDBVendor);
    DBInfo info;
    DescribeNewLocation(info, vendor, bsDBServer, bsDbName, bsAdminName, bsAdminPass, bsRWUserName,
                        bsRWUserPass, bsConnectionOptions, bsSqlProtocols, bsSqaHostnames,
                        m_strActiveDBSet);
    info.SetROUserName(ArgumentText(bsROUserName));
    info.SetROUserPass(ArgumentText(bsROUserPass));
    return AtLocation(info, vendor, [&] {
        // The answer can be ignored: with no question allowed and the existing-location flag at 0
        // it is always 1. The call matters for the enterprise vendors, whose reading account it
        // replaces with the administration account before the relocation sends it.
        info.CheckLocation(1);
        // Relocation is refused while an upgrade is due, and nothing has been changed at this
        // point.
        if (info.IsSystemUpgradeRequired() == 1)
            return FailWith(kUpgradeRequired, info.GetDbName());
        CString text = info.RelocateSchemaRepo();
        if (!text.IsEmpty())
            return Fail(text);
        return SetPlatformCodePage(info);
    });
}

// Serves both user database methods, which differ just in the operation chosen at the end. The
// arguments share one type, so the compiler will not notice two swapped ones; keep the order the
// same in all three signatures.
HRESULT CLMDBSetup::MoveOrRelocateUserDb(bool move, BSTR bsLMAdminName, BSTR bsLMAdminPass,
                                         BSTR bsUserDBName, BSTR bsDBVendor, BSTR bsDBServer,
                                         BSTR bsDbName, BSTR bsAdminName, BSTR bsAdminPass,
                                         BSTR bsRWUserName, BSTR bsRWUserPass,
                                         BSTR bsConnectionOptions, BSTR bsSqlProtocols,
                                         BSTR bsSqaHostnames) {
    CString lmAdmin = ArgumentText(bsLMAdminName);
    CString lmAdminPass = ArgumentText(bsLMAdminPass);
    CString userDbName = ArgumentText(bsUserDBName);
    CString vendor = ArgumentText(bsDBVendor);
    DBInfo info;
    DescribeNewLocation(info, vendor, bsDBServer, bsDbName, bsAdminName, bsAdminPass, bsRWUserName,
                        bsRWUserPass, bsConnectionOptions, bsSqlProtocols, bsSqaHostnames,
                        m_strActiveDBSet);
    // No location check runs here, so no message box appears and an occupied file target is not
    // questioned.
    return AtLocation(info, vendor, [&] {
        return FailIfAny(move ? info.ConvertDb(lmAdmin, lmAdminPass, userDbName)
                              : info.RelocateDb(lmAdmin, lmAdminPass, userDbName));
    });
}

STDMETHODIMP CLMDBSetup::RelocateUserDB(BSTR bsLMAdminName, BSTR bsLMAdminPass, BSTR bsUserDBName,
                                        BSTR bsDBVendor, BSTR bsDBServer, BSTR bsDbName,
                                        BSTR bsAdminName, BSTR bsAdminPass, BSTR bsRWUserName,
                                        BSTR bsRWUserPass, BSTR bsConnectionOptions,
                                        BSTR bsSqlProtocols, BSTR bsSqaHostnames) {
    return MoveOrRelocateUserDb(false, bsLMAdminName, bsLMAdminPass, bsUserDBName, bsDBVendor,
                                bsDBServer, bsDbName, bsAdminName, bsAdminPass, bsRWUserName,
                                bsRWUserPass, bsConnectionOptions, bsSqlProtocols, bsSqaHostnames);
}

STDMETHODIMP CLMDBSetup::MoveUserDB(BSTR bsLMAdminName, BSTR bsLMAdminPass, BSTR bsUserDBName,
                                    BSTR bsDBVendor, BSTR bsDBServer, BSTR bsDbName,
                                    BSTR bsAdminName, BSTR bsAdminPass, BSTR bsRWUserName,
                                    BSTR bsRWUserPass, BSTR bsConnectionOptions,
                                    BSTR bsSqlProtocols, BSTR bsSqaHostnames) {
    return MoveOrRelocateUserDb(true, bsLMAdminName, bsLMAdminPass, bsUserDBName, bsDBVendor,
                                bsDBServer, bsDbName, bsAdminName, bsAdminPass, bsRWUserName,
                                bsRWUserPass, bsConnectionOptions, bsSqlProtocols, bsSqaHostnames);
}

// The account given is stored for both administration and reading; the unlock operations send the
// reading one.
HRESULT CLMDBSetup::UnlockDatabase(bool repository, BSTR bsVendor, BSTR bsServerName, BSTR bsDbName,
                                   BSTR bsUserName, BSTR bsPassword, BSTR bsConnectionOptions) {
    CString vendor = ArgumentText(bsVendor);
    CString user = ArgumentText(bsUserName);
    CString password = ArgumentText(bsPassword);
    DBInfo info;
    DescribeExistingLocation(info, vendor, bsServerName, bsDbName, user, password,
                             bsConnectionOptions, m_strActiveDBSet);
    return AtLocation(info, vendor, [&] {
        if (!info.CheckLocation(0))
            return FailWith(kInvalidDatabase);
        // The order of the two tests keeps the upgrade query away from user databases, where only
        // the unlock itself runs.
        if (repository && info.IsSystemUpgradeRequired() == 1)
            return FailWith(kUpgradeRequired, info.GetDbName());
        return FailIfAny(repository ? info.UnlockSchemaRepo() : info.UnlockUserDb());
    });
}

STDMETHODIMP CLMDBSetup::UnlockMasterDB(BSTR bsVendor, BSTR bsServerName, BSTR bsDbName,
                                        BSTR bsUserName, BSTR bsPassword,
                                        BSTR bsConnectionOptions) {
    return UnlockDatabase(true, bsVendor, bsServerName, bsDbName, bsUserName, bsPassword,
                          bsConnectionOptions);
}

STDMETHODIMP CLMDBSetup::UnlockUserDB(BSTR bsVendor, BSTR bsServerName, BSTR bsDbName,
                                      BSTR bsUserName, BSTR bsPassword, BSTR bsConnectionOptions) {
    return UnlockDatabase(false, bsVendor, bsServerName, bsDbName, bsUserName, bsPassword,
                          bsConnectionOptions);
}

STDMETHODIMP CLMDBSetup::RegisterPackage(BSTR szPackageName, BSTR szPackageRev,
                                         BSTR szPackageFolder) {
    CString name = ArgumentText(szPackageName);
    CString rev = ArgumentText(szPackageRev);
    PackageArguments arguments;
    // The tool reads its arguments by position: name, revision, folder.
    arguments.Add(name);
    arguments.Add(rev);
    arguments.Add(ArgumentText(szPackageFolder));
    return Guarded([&] {
        AdPackageUtil tool;
        // The tool's own output goes to the stream from get_lmcout; the caller gets the failure
        // text with name and revision joined without a gap, so core and 1.2 show as core1.2.
        if (tool.RegisterPath(arguments.Count(), arguments.Vector(), get_lmcout()) != 0)
            return FailWith(kRegisterFailed, name + rev);
        return S_OK;
    });
}

STDMETHODIMP CLMDBSetup::InstallPackage(BSTR szDBSetName, BSTR szLogin, BSTR szPassword,
                                        BSTR szPackageName, BSTR szPackageRev, LONG bCheckin) {
    CString name = ArgumentText(szPackageName);
    CString rev = ArgumentText(szPackageRev);
    PackageArguments arguments;
    // The option and its set name lead, followed by login, password, package name and revision,
    // with the check-in choice last. The set comes from the argument, not from SetActiveDBSet.
    arguments.Add(L"-dbset");
    arguments.Add(ArgumentText(szDBSetName));
    arguments.Add(ArgumentText(szLogin));
    arguments.Add(ArgumentText(szPassword));
    arguments.Add(name);
    arguments.Add(rev);
    // Any non-zero value asks for check-in, so automation's True, which is -1, works as well as 1.
    arguments.Add(bCheckin ? L"-checkin" : L"-nocheckin");
    return Guarded([&] {
        AdPackageUtil tool;
        // Count and Vector may be evaluated in either order, since Vector does not change the
        // texts that Count counts.
        if (tool.InsertPackage(arguments.Count(), arguments.Vector(), get_lmcout()) != 0)
            return FailWith(kInstallFailed, name + rev);
        return S_OK;
    });
}

STDMETHODIMP CLMDBSetup::ApplyPackage(BSTR szDBSetName, BSTR szLogin, BSTR szPassword,
                                      BSTR szSchemaName, BSTR szPackageName, BSTR szPackageRev,
                                      LONG bCheckin) {
    CString schema = ArgumentText(szSchemaName);
    PackageArguments arguments;
    arguments.Add(L"-dbset");
    arguments.Add(ArgumentText(szDBSetName));
    arguments.Add(ArgumentText(szLogin));
    arguments.Add(ArgumentText(szPassword));
    // The schema goes between the password and the package name, the one difference from
    // InstallPackage's argument list.
    arguments.Add(schema);
    arguments.Add(ArgumentText(szPackageName));
    arguments.Add(ArgumentText(szPackageRev));
    arguments.Add(bCheckin ? L"-checkin" : L"-nocheckin");
    return Guarded([&] {
        AdPackageUtil tool;
        // A refusal the caller never hears of would leave an installer believing the schema
        // changed, so it is reported like the sister operations', naming the schema.
        if (tool.ApplyToSchema(arguments.Count(), arguments.Vector(), get_lmcout()) != 0)
            return FailWith(kApplyFailed, schema);
        return S_OK;
    });
}
