// What a session holds behind AdSession: the engine's session and the platform objects it has
// handed out, one per definition, so that the same definition always comes back as the same
// object. Other record-store libraries (lmuserdata, lmquery) reach the engine through it and
// hang their own per-session managers on it as extensions.
#pragma once

#include "AdTypes.h"

#include <afx.h>
#include <afxcoll.h>

#include "lumarc/store/Session.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lumarc::metadata {

// A per-session object of another library, owned and destroyed by the session.
class SessionExtension {
public:
    virtual ~SessionExtension();
    // The session was logged off; the extension lives on until the session ends, as objects
    // handed out may still hold the session.
    virtual void LoggedOff();
};

class SessionState {
public:
    SessionState(AdSession &owner, std::unique_ptr<store::Session> engine);
    ~SessionState();
    SessionState(const SessionState &) = delete;
    SessionState &operator=(const SessionState &) = delete;

    AdSession &Owner() const { return owner_; }
    // The engine session; kNotLoggedOn after log-off.
    store::Session &Engine() const;
    bool LoggedOn() const { return loggedOn_; }
    void LogOff();

    // The session's object of each definition; null when the session's schema has none.
    AdEntityDef *EntityDef(long id);
    AdFieldDef *FieldDef(long id);
    AdActionDef *ActionDef(long id);
    AdStateDef *StateDef(long id);
    AdFormDef *FormDef(long id);
    AdHookDef *HookDef(long id);
    AdScriptDef *ScriptDef(long id);
    AdListDef *ListDef(long id);
    AdReplica *Replica(long dbid);
    AdSchema *Schema(long schemaId);
    AdSchemaRev *SchemaRev(long schemaId, long rev);
    AdDatabase *Database(const std::wstring &name);
    AdMasterUser *MasterUser(long userId);
    // The master users this session has handed out (they hold changes until committed).
    std::vector<AdMasterUser *> MasterUsers() const;
    AdGroup *Group(long dbid);
    AdMetadataMgr *MetadataMgr();
    AdMasterdataMgr *MasterdataMgr();
    AdAccessControlMgr *AccessControlMgr();
    PdDatabase *DbConn();

    // The field path object of a text form within a record type (identity-stable).
    AdFieldPath *FieldPath(long typeId, const std::wstring &path);

    const CStringArray &GroupNames() const { return groupNames_; }

    // The extension of `key`, made by `make` (a std::unique_ptr<Made>) when the session has none
    // yet: threads of one session asking at once get the one made first, none lost or freed
    // while another uses it. A library's making may ask for another library's extension.
    template <class Made, class Make> Made &ExtensionOf(const void *key, Make &&make) {
        std::lock_guard<std::recursive_mutex> lock(extensionsMutex_);
        std::unique_ptr<SessionExtension> &kept = extensions_[key];
        if (!kept)
            kept = make();
        return static_cast<Made &>(*kept);
    }

private:
    AdSession &owner_;
    std::unique_ptr<store::Session> engine_;
    bool loggedOn_ = true;
    CStringArray groupNames_;
    struct Objects;
    std::unique_ptr<Objects> objects_;
    std::recursive_mutex extensionsMutex_;
    std::map<const void *, std::unique_ptr<SessionExtension>> extensions_;
};

// Sessions logged on in this process and not logged off yet; a session released without a
// log-off stays counted, as a server keeps such a session until it times out.
long LoggedOnSessionCount();

// The engine session of a platform session (kNotLoggedOn when it has been logged off).
store::Session &EngineOf(const AdSession *session);

// The text of a CString as the engine takes it, and back.
inline std::wstring Wide(const CString &text) {
    return std::wstring(text.GetString(), static_cast<size_t>(text.GetLength()));
}
inline std::wstring Wide(const wchar_t *text) { return text ? std::wstring(text) : std::wstring(); }
inline CString Text(const std::wstring &text) {
    return CString(text.c_str(), static_cast<int>(text.size()));
}

} // namespace lumarc::metadata
