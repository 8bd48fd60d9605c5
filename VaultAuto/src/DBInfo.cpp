// The connection description. It is the one place that calls the platform's InstallX set-up
// operations (besides the default connect options), and it turns their integer-and-text
// convention into a text that is empty exactly when the operation succeeded.
#include "DBInfo.h"

#include "ErrorReport.h"

#include <AdInstallLogin.h>
#include <AdMetadataFunctions.h>
#include <AdMetadataMgr.h>
#include <KeMsgException.h>
#include <afxwin.h>

#include "lumarc/text.h"

#include <filesystem>

namespace {

// Holds one database location in member fields and hands those fields to the platform's set-up
// calls. Setters or DescribeLastInstalledSchemaRepo fill the fields; CheckLocation then tests a
// file location and may rewrite the reading account, so it has to run before an operation that
// sends that account. The wrappers that answer a text pass the platform's result through Outcome,
// and two of them also turn a thrown exception into a text. The location checks answer 0 instead,
// sometimes after a message box, and the upgrade query throws.
constexpr UINT kUpgradeQueryFailed = 101;
constexpr UINT kNoSuchRepository = 104;
constexpr UINT kOverwriteQuestion = 106;
constexpr UINT kLastRepositoryUnknown = 107;
constexpr UINT kNoReasonGiven = 123;

// A failure must explain itself: a platform that answers non-zero without a text still gives
// the caller something to show.
CString Outcome(int result, CString &error, const wchar_t *operation) {
    // The result decides, not the text: on 0 a note the platform may have left is dropped, because
    // callers take a non-empty text for a failure.
    if (result == 0) {
        error.Empty();
        return error;
    }
    // The platform's own text wins; the fallback puts the operation's name into entry 123, which
    // must therefore exist and not be blank for a failure to stay visible.
    if (error.IsEmpty())
        error = ResourceText(kNoReasonGiven, operation);
    return error;
}

// The text of an exception caught where the platform's operation must not let it pass, freed.
CString TextOfCaught(CException *exception, const wchar_t *operation) {
    WCHAR buffer[1024] = {};
    // The text has to be copied out before Delete, after which the exception must not be touched.
    // The buffer keeps at most 1023 characters and its terminator.
    exception->GetErrorMessage(buffer, 1024, nullptr);
    exception->Delete();
    CString text(buffer);
    if (text.IsEmpty())
        text = ResourceText(kNoReasonGiven, operation);
    return text;
}

} // namespace

DBInfo::DBInfo() = default;
DBInfo::~DBInfo() = default;

// Clears the vendor, server, database name, accounts and network lists. The connection set name,
// connect options, existing-location flag and last upgrade answer keep their values.
void DBInfo::Reset() {
    m_nVendor = 0;
    m_strServer.Empty();
    m_strDbName.Empty();
    m_strAdminName.Empty();
    m_strAdminPass.Empty();
    m_strRWUserName.Empty();
    m_strRWUserPass.Empty();
    m_strROUserName.Empty();
    m_strROUserPass.Empty();
    m_aProtocols.RemoveAll();
    m_aHostnames.RemoveAll();
}

int DBInfo::CheckLocation(int bNoQuestion) {
    // Only file databases can be tested here, since their name is a path. For a server vendor this
    // block is skipped and no message box appears.
    if (IsFileVendor(m_nVendor)) {
        // With an error code the test does not throw; a path that cannot be examined counts as not
        // existing.
        std::error_code error;
        bool exists =
            std::filesystem::exists(lumarc::text::ToUtf8(static_cast<LPCWSTR>(m_strDbName)), error);
        // A new location that is already occupied needs consent, with No as the default button.
        // With the flag at 0 and bNoQuestion set, neither branch applies and the answer is always
        // 1.
        if (exists && !m_bExistingLocation && !bNoQuestion) {
            CString question;
            FormatResourceText(question, kOverwriteQuestion, m_strDbName);
            if (AfxMessageBox(question, MB_YESNO | MB_DEFBUTTON2) == IDNO)
                return 0;
        } else if (!exists && m_bExistingLocation) {
            CString text;
            LoadResourceText(text, kNoSuchRepository);
            AfxMessageBox(text, MB_OK);
            return 0;
        }
    }
    // These vendors use the administration account for reading too, so whatever reading account
    // the caller set is replaced. Upgrade queries and operations that send the reading account
    // depend on this having happened first.
    if (m_nVendor == AD_VENDOR_ENTERPRISE || m_nVendor == AD_VENDOR_ENTERPRISE_CLUSTER) {
        m_strROUserName = m_strAdminName;
        m_strROUserPass = m_strAdminPass;
    }
    return 1;
}

int DBInfo::IsSystemUpgradeRequired() {
    // Picks the first account with a name, in the order administration, read-write, reading. With
    // no name at all, both name and password go out empty, even if a reading password was set.
    const CString *user = &m_strROUserName;
    const CString *password = &m_strROUserPass;
    CString none;
    if (!m_strAdminName.IsEmpty()) {
        user = &m_strAdminName;
        password = &m_strAdminPass;
    } else if (!m_strRWUserName.IsEmpty()) {
        user = &m_strRWUserName;
        password = &m_strRWUserPass;
    } else if (m_strROUserName.IsEmpty()) {
        user = &none;
        password = &none;
    }
    CString error;
    int result = AdMasterdataMgr::InstallXIsSystemUpgradeRequired(
        m_nVendor, m_strServer, m_strDbName, *user, *password, m_strConnectOptions,
        m_nUpgradeStatus, m_aUpgradeDatabases, m_aUpgradeFlags, error);
    // Status 1 alone is not enough: some database must also carry a non-zero flag. Flags 0, 0, 1
    // answer 1, while 0, 0 fall through to the error test and answer 0 if no text was left.
    if (result == 0 && m_nUpgradeStatus == 1) {
        for (INT_PTR i = 0; i < m_aUpgradeFlags.GetSize(); ++i) {
            if (m_aUpgradeFlags[i] != 0)
                return 1;
        }
    }
    // A query that failed says nothing about the repository, so it never passes for "no
    // upgrade needed", even when the platform left no text.
    if (result != 0 || !error.IsEmpty()) {
        CString text;
        LoadResourceText(text, kUpgradeQueryFailed);
        text += error;
        KeMessage message(text);
        message.SetDest(1);
        message.SetType(3);
        ThrowKeMsgException(message);
    }
    return 0;
}

int DBInfo::DescribeLastInstalledSchemaRepo() {
    // Everything is read into locals first, so a call that throws or fails halfway leaves the
    // description unchanged apart from the emptied database name.
    CString dbSet, server, dbName, unused, roUser, roPass, admin, adminPass, rwUser, rwPass,
        options, error;
    AdDbVendor_t vendor = 0;
    CStringArray hostnames, protocols, databases;
    AdUpgradeStatus_t status = 0;
    CWordArray flags;
    int result = 1;
    bool failed = false;
    try {
        result = AdMasterdataMgr::InstallXDescribeLastInstalledSchemaRepo(
            L"", &dbSet, &vendor, &server, &dbName, &unused, &roUser, &roPass, &admin, &adminPass,
            &rwUser, &rwPass, &options, &hostnames, &protocols, &status, &databases, &flags,
            &error);
    } catch (CException *exception) {
        // The exception is freed and its text dropped; the message box below shows entry 107
        // instead.
        exception->Delete();
        failed = true;
    } catch (...) {
        failed = true;
    }
    if (failed) {
        CString text;
        LoadResourceText(text, kLastRepositoryUnknown);
        AfxMessageBox(text, MB_OK);
        m_strDbName.Empty();
        return 0;
    }
    // A plain non-zero result is quiet, with no message box; the caller sees 0 and chooses its own
    // text.
    if (result != 0) {
        m_strDbName.Empty();
        return 0;
    }
    // The set name reported by the platform is not taken over; the description is left without
    // one.
    m_strDBSetName.Empty();
    m_nVendor = vendor;
    m_strServer = server;
    m_strDbName = dbName;
    m_strROUserName = roUser;
    m_strROUserPass = roPass;
    m_strRWUserName = rwUser;
    m_strRWUserPass = rwPass;
    m_strAdminName = admin;
    m_strAdminPass = adminPass;
    m_strConnectOptions = options;
    m_aUpgradeDatabases.RemoveAll();
    m_aUpgradeDatabases.Copy(databases);
    m_aUpgradeFlags.RemoveAll();
    m_aUpgradeFlags.Copy(flags);
    m_nUpgradeStatus = status;
    m_aHostnames.RemoveAll();
    m_aHostnames.Copy(hostnames);
    m_aProtocols.RemoveAll();
    m_aProtocols.Copy(protocols);
    // A successful call that names no database still counts as no repository.
    return m_strDbName.IsEmpty() ? 0 : 1;
}

CString DBInfo::CheckSchemaRepoLogin(const CString &login, const CString &password) {
    CString error;
    // Sends the vendor and database name with the login, but neither the server nor the connect
    // options. An empty answer means the login was accepted.
    int result = AdInstallXCheckSchemaRepoLogin(m_nVendor, m_strDbName, login, password, error);
    return Outcome(result, error, L"CheckSchemaRepoLogin");
}

CString DBInfo::ClientRegisterSchemaRepo() {
    // Declared outside the try so that a text the platform wrote before throwing survives and is
    // preferred to the exception's own.
    CString error;
    try {
        int result = AdMasterdataMgr::InstallXClientRegisterSchemaRepo(
            m_strDBSetName, AdDbVendorToString(m_nVendor), m_strServer, m_strDbName,
            m_strROUserName, m_strROUserPass, m_strConnectOptions, error);
        return Outcome(result, error, L"ClientRegisterSchemaRepo");
    } catch (CException *exception) {
        CString caught = TextOfCaught(exception, L"ClientRegisterSchemaRepo");
        return error.IsEmpty() ? caught : error;
    } catch (...) {
        if (error.IsEmpty())
            error = ResourceText(kNoReasonGiven, L"ClientRegisterSchemaRepo");
        // Reached without a CException to ask, so the text is either the platform's or entry 123;
        // it never passes through Outcome.
        return error;
    }
}

CString DBInfo::ConvertSchemaRepo(CString adminName, CString adminPass) {
    CString error;
    // The two parameters are the caller's login, while m_strAdminName and m_strAdminPass belong to
    // the target database. Neighbouring arguments share one type, so a swap would still compile.
    // Exceptions are left to the caller.
    int result = AdMasterdataMgr::InstallXConvertSchemaRepo(
        m_strDBSetName, adminName, adminPass, AdDbVendorToString(m_nVendor), m_strServer,
        m_strDbName, m_strAdminName, m_strAdminPass, m_strRWUserName, m_strRWUserPass,
        m_strROUserName, m_strROUserPass, m_strConnectOptions, m_aHostnames, m_aProtocols, nullptr,
        nullptr, error);
    return Outcome(result, error, L"ConvertSchemaRepo");
}

CString DBInfo::RelocateSchemaRepo() {
    CString error;
    // Here the set name comes after the error text, not first as in ConvertSchemaRepo. No login is
    // passed, just the accounts of the described location.
    int result = AdMasterdataMgr::InstallXRelocateSchemaRepo(
        AdDbVendorToString(m_nVendor), m_strServer, m_strDbName, m_strAdminName, m_strAdminPass,
        m_strRWUserName, m_strRWUserPass, m_strROUserName, m_strROUserPass, m_strConnectOptions,
        m_aHostnames, m_aProtocols, error, m_strDBSetName, 0, nullptr, nullptr, 0);
    return Outcome(result, error, L"RelocateSchemaRepo");
}

CString DBInfo::RelocateDb(CString adminName, CString adminPass, CString userDbName) {
    CString error;
    // The set name leads, then the login and the user database's name. No reading account is sent,
    // so the caller need not set one.
    int result = AdMasterdataMgr::InstallXRelocateDb(
        m_strDBSetName, adminName, adminPass, userDbName, AdDbVendorToString(m_nVendor),
        m_strServer, m_strDbName, m_strAdminName, m_strAdminPass, m_strRWUserName, m_strRWUserPass,
        m_strConnectOptions, m_aHostnames, m_aProtocols, error, 0);
    return Outcome(result, error, L"RelocateDb");
}

CString DBInfo::ConvertDb(CString adminName, CString adminPass, CString userDbName) {
    CString error;
    // The order differs from RelocateDb: login and user database name come first and the set name
    // fourth.
    int result = AdMasterdataMgr::InstallXConvertDb(
        adminName, adminPass, userDbName, m_strDBSetName, AdDbVendorToString(m_nVendor),
        m_strServer, m_strDbName, m_strAdminName, m_strAdminPass, m_strRWUserName, m_strRWUserPass,
        m_strConnectOptions, m_aHostnames, m_aProtocols, nullptr, nullptr, error);
    return Outcome(result, error, L"ConvertDb");
}

CString DBInfo::UnlockSchemaRepo() {
    CString error;
    // Unlocking sends the reading account, so a caller with a single account must store it there
    // as well.
    int result = AdMasterdataMgr::InstallXUnlockSchemaRepo(
        AdDbVendorToString(m_nVendor), m_strServer, m_strDbName, m_strROUserName, m_strROUserPass,
        m_strConnectOptions, error);
    return Outcome(result, error, L"UnlockSchemaRepo");
}

CString DBInfo::UnlockUserDb() {
    CString error;
    int result = AdMasterdataMgr::InstallXUnlockUserDb(AdDbVendorToString(m_nVendor), m_strServer,
                                                       m_strDbName, m_strROUserName,
                                                       m_strROUserPass, m_strConnectOptions, error);
    return Outcome(result, error, L"UnlockUserDb");
}

CString DBInfo::SetDataCodePageToPlatformCP() {
    CString error;
    try {
        // Works on the connection set by name alone; server, database and accounts play no part,
        // so the set name must be filled in.
        int result = AdMasterdataMgr::InstallXSetDataCodePageToPlatformCP(m_strDBSetName, 1, error);
        return Outcome(result, error, L"SetDataCodePageToPlatformCP");
    } catch (CException *exception) {
        CString caught = TextOfCaught(exception, L"SetDataCodePageToPlatformCP");
        return error.IsEmpty() ? caught : error;
    } catch (...) {
        if (error.IsEmpty())
            error = ResourceText(kNoReasonGiven, L"SetDataCodePageToPlatformCP");
        return error;
    }
}
