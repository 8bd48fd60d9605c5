// Logons and the session's answers about its user, database, sites and code page.
#include "AdSession.h"

#include "AdSchema.h"

#include "lumarc/codepage.h"
#include "lumarc/metadata/SessionState.h"
#include "lumarc/metadata/StoreCall.h"
#include "lumarc/store/Locations.h"

#include <algorithm>

using lumarc::metadata::SessionState;
using lumarc::metadata::Text;
using lumarc::metadata::Wide;
namespace store = lumarc::store;

// Opens sessions on a store engine and answers questions about them. The logon functions of
// AdSessionMgr pack their arguments into a LogonRequest for Open, which obtains an engine and
// wraps it in an AdSession; the constructor then hands that engine to a SessionState. Getters that
// reach Engine() fail once the session is logged off, while the group names and the logged-on flag
// come from the state itself and stay readable. Replica pointers come from the state's cache, so
// the same site gives the same pointer from whichever function returns it.
IMPLEMENT_DYNAMIC(AdDatabaseDesc, AdRefCountObject)
IMPLEMENT_DYNAMIC(AdSession, AdRefCountObject)

AdDatabaseDesc::AdDatabaseDesc(const CString &name, const CString &dbSetName,
                               const CString &description)
    : m_name(name), m_dbSetName(dbSetName), m_description(description) {}

AdDatabaseDesc::~AdDatabaseDesc() = default;

CString AdDatabaseDesc::GetName() const { return m_name; }

CString AdDatabaseDesc::GetDbSetName() const { return m_dbSetName; }

CString AdDatabaseDesc::GetDescription() const { return m_description; }

// Takes ownership of the engine. The text check has to be installed before the engine is moved
// into the state, because the local pointer is null afterwards.
AdSession::AdSession(std::unique_ptr<store::Session> engine) {
    UINT codePage = static_cast<UINT>(engine->DataCodePage());
    // The code page is captured by value, since the check is kept by the engine and runs long
    // after this constructor has returned.
    engine->SetTextCheck([codePage](const std::wstring &text) {
        // Every data code page the store serves holds ASCII as it is.
        if (std::all_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x80; }))
            return true;
        // Only text with a character of 0x80 or above gets here. It is converted just to learn
        // whether something was lost; the converted bytes are dropped.
        bool lossy = false;
        lumarc::win::ToCodePage(codePage, text, &lossy);
        return !lossy;
    });
    m_state = std::make_unique<SessionState>(*this, std::move(engine));
}

AdSession::~AdSession() = default;

// Gives const getters a state they can change, which they need because asking for an object may
// fill a cache.
SessionState &AdSession::State() const { return *m_state; }

CString AdSession::GetName() const { return GetSessionDatabaseName(); }

long AdSession::GetSessionUserId() const {
    return AdStoreCall([&] { return m_state->Engine().UserId(); });
}

CString AdSession::GetSessionUserLoginName() const {
    return AdStoreCall([&] { return Text(m_state->Engine().Account().login); });
}

CString AdSession::GetSessionUserFullName() const {
    return AdStoreCall([&] { return Text(m_state->Engine().Account().fullName); });
}

CString AdSession::GetSessionUserPassword() const {
    return AdStoreCall([&] { return Text(m_state->Engine().Password()); });
}

CString AdSession::GetSessionUserEmail() const {
    return AdStoreCall([&] { return Text(m_state->Engine().Account().email); });
}

CString AdSession::GetSessionUserPhone() const {
    return AdStoreCall([&] { return Text(m_state->Engine().Account().phone); });
}

// Replaces whatever the caller's array held. The names are those the state read at logon, and no
// engine call is made, so this also works after log-off.
void AdSession::GetSessionUserGroups(CStringArray &groups) const {
    groups.RemoveAll();
    for (INT_PTR i = 0; i < m_state->GroupNames().GetSize(); ++i)
        groups.Add(m_state->GroupNames()[i]);
}

const CStringArray &AdSession::GetSessionUserGroups() const { return m_state->GroupNames(); }

long AdSession::GetSessionUserMastershipId() const {
    return AdStoreCall([&] { return m_state->Engine().UserMastershipReplicaId(); });
}

BOOL AdSession::IsSuperUser() const {
    return AdStoreCall([&] { return m_state->Engine().Account().superUser ? TRUE : FALSE; });
}

BOOL AdSession::IsSecurityAdmin() const {
    return AdStoreCall([&] { return m_state->Engine().Account().securityAdmin ? TRUE : FALSE; });
}

BOOL AdSession::IsPublicFolderAdmin() const {
    return AdStoreCall(
        [&] { return m_state->Engine().Account().publicFolderAdmin ? TRUE : FALSE; });
}

CString AdSession::GetSessionDbSetName() const {
    return AdStoreCall([&] { return Text(m_state->Engine().ConnectionSet()); });
}

CString AdSession::GetSessionDatabaseName() const {
    return AdStoreCall([&] { return Text(m_state->Engine().DatabaseName()); });
}

// Builds a new description object on each call, so two calls give different pointers with equal
// contents.
AdDatabaseDescPtr AdSession::GetSessionDatabase() const {
    return AdStoreCall([&] {
        store::Session &engine = m_state->Engine();
        std::wstring description;
        // A database without an entry in the repository is no failure here: its description just
        // stays empty.
        if (std::optional<store::DatabaseEntry> entry =
                engine.Repo().FindDatabase(engine.DatabaseName()))
            description = entry->description;
        return AdDatabaseDescPtr(new AdDatabaseDesc(
            Text(engine.DatabaseName()), Text(engine.ConnectionSet()), Text(description)));
    });
}

UINT AdSession::GetDataCodePage() const {
    return AdStoreCall([&] { return static_cast<UINT>(m_state->Engine().DataCodePage()); });
}

AdCharset AdSession::GetDataCharset() const { return AdCharset(GetDataCodePage()); }

// Null text counts as representable, but the engine is asked for its check first, so a logged-off
// session fails even then. The message is written only when the answer is false.
bool AdSession::IsStringInDataCodePage(const wchar_t *text, KeMessage &message, BOOL) const {
    // The explicit return type makes the lambda hand back a reference; a deduced one would copy
    // the function object.
    const store::TextCheck &check =
        AdStoreCall([&]() -> const store::TextCheck & { return m_state->Engine().GetTextCheck(); });
    if (!text || check(text))
        return true;
    // No parameters are filled in, because this method doesn't know which field the text belongs
    // to. A caller can add them to the returned message.
    message = lumarc::metadata::StoreMessage(store::msg::kTextNotRepresentable, {});
    return false;
}

// The connection belongs to the session and is destroyed by log-off, so callers must neither
// delete it nor keep it beyond that.
PdDatabase *AdSession::GetDbConn() {
    return AdStoreCall([&] { return m_state->DbConn(); });
}

BOOL AdSession::IsReplicated() const {
    return AdStoreCall([&] { return m_state->Engine().IsReplicated() ? TRUE : FALSE; });
}

AdReplicaSetPtr AdSession::GetReplicas() {
    return AdStoreCall([&] {
        // The set is held by its smart pointer from the start, so it is released if a later
        // replica lookup throws.
        AdReplicaSetPtr set(new AdReplicaSet());
        for (const store::ReplicaEntry &replica : m_state->Engine().Replicas())
            set->Add(m_state->Replica(replica.dbid));
        return set;
    });
}

AdReplica *AdSession::GetLocalReplica() {
    return AdStoreCall([&] { return m_state->Replica(m_state->Engine().LocalReplica().dbid); });
}

// Returns the first replica in the engine's order whose name matches, or null. A nonzero
// ignoreCase compares with NamesEqual; zero demands the exact spelling, so "east" doesn't find
// "EAST".
AdReplica *AdSession::LookupReplicaByName(const wchar_t *name, int ignoreCase, int) {
    // The return type is spelled out because the lambda returns both a pointer and nullptr, from
    // which no single type can be deduced.
    return AdStoreCall([&]() -> AdReplica * {
        std::wstring wanted = Wide(name);
        for (const store::ReplicaEntry &replica : m_state->Engine().Replicas()) {
            bool same =
                ignoreCase ? store::NamesEqual(replica.name, wanted) : replica.name == wanted;
            if (same)
                return m_state->Replica(replica.dbid);
        }
        return nullptr;
    });
}

AdReplica *AdSession::LookupReplicaByUuid(const wchar_t *uuid, int) {
    return AdStoreCall([&]() -> AdReplica * {
        const store::ReplicaEntry *replica = m_state->Engine().ReplicaByUuid(Wide(uuid));
        return replica ? m_state->Replica(replica->dbid) : nullptr;
    });
}

void AdSession::SetNameValue(const wchar_t *name, const wchar_t *value) {
    AdStoreCall([&] { m_state->Engine().SetNameValue(Wide(name), Wide(value)); });
}

// An unset name gives an empty string, just as a name set to an empty value does; HasNameValue
// tells the two apart.
CString AdSession::GetNameValue(const wchar_t *name) const {
    return AdStoreCall([&] {
        std::optional<std::wstring> value = m_state->Engine().NameValue(Wide(name));
        return value ? Text(*value) : CString();
    });
}

BOOL AdSession::HasNameValue(const wchar_t *name) const {
    return AdStoreCall(
        [&] { return m_state->Engine().NameValue(Wide(name)).has_value() ? TRUE : FALSE; });
}

void AdSession::ClearNameValues() {
    AdStoreCall([&] { m_state->Engine().ClearNameValues(); });
}

// Returns the mode that was in force before, so a caller can put it back afterwards.
int AdSession::SetBasicReturnStringMode(int mode) {
    return AdStoreCall([&] {
        int previous = m_state->Engine().StringMode();
        m_state->Engine().SetStringMode(mode);
        return previous;
    });
}

int AdSession::GetBasicReturnStringMode() const {
    return AdStoreCall([&] { return m_state->Engine().StringMode(); });
}

BOOL AdSession::IsLoggedOn() const { return m_state->LoggedOn() ? TRUE : FALSE; }

// The common end of all three logons. If opening the engine throws, no AdSession has been made and
// the logged-on count hasn't changed.
AdSessionPtr AdSessionMgr::Open(const store::LogonRequest &request) {
    return AdStoreCall([&] {
        std::unique_ptr<store::Session> engine = store::Session::Open(request);
        return AdSessionPtr(new AdSession(std::move(engine)));
    });
}

AdSessionPtr AdSessionMgr::UserLogon(const wchar_t *login, const wchar_t *password,
                                     const wchar_t *dbName, AdSessionType_t,
                                     const wchar_t *dbSetName, long, int) {
    return Open(
        {store::SessionKind::User, Wide(login), Wide(password), Wide(dbName), Wide(dbSetName)});
}

AdSessionPtr AdSessionMgr::DesignerLogon(const wchar_t *login, const wchar_t *password,
                                         const wchar_t *dbName, const wchar_t *dbSetName, long, int,
                                         int) {
    return Open(
        {store::SessionKind::Designer, Wide(login), Wide(password), Wide(dbName), Wide(dbSetName)});
}

AdSessionPtr AdSessionMgr::UserSystemLogon(const wchar_t *dbName, const wchar_t *dbSetName, int) {
    return Open({store::SessionKind::System, L"", L"", Wide(dbName), Wide(dbSetName)});
}

// The pointer is passed by value, so the caller's own pointer stays set and refers to a session
// that is now logged off. Null is ignored.
void AdSessionMgr::UserLogoff(AdSessionPtr session) {
    if (session)
        session->State().LogOff();
}

long AdSessionMgr::LoggedOnSessionCount() { return lumarc::metadata::LoggedOnSessionCount(); }

// Logs off and also clears the caller's pointer. Other pointers to the same session keep the
// object alive, but its engine can no longer be reached through them.
void AdSessionMgr::DesignerLogoff(AdSessionPtr &session) {
    if (session)
        session->State().LogOff();
    session = nullptr;
}

AdSessionPtr DesignerLogon(const wchar_t *login, const wchar_t *password, const wchar_t *dbName,
                           const wchar_t *dbSetName, long reserved, int designer, int flags) {
    return AdSessionMgr::DesignerLogon(login, password, dbName, dbSetName, reserved, designer,
                                       flags);
}

void DesignerLogoff(AdSessionPtr &session) { AdSessionMgr::DesignerLogoff(session); }
