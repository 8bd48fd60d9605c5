// A logged-on session: who is working, on which database of which connection set, under which
// schema revision, at which site; it hands out record ids and keeps the session's named values.
//
// A session is used by one thread at a time; concurrent work uses separate sessions, each with
// its own connections, which SQLite's locking (WAL, immediate write transactions and a busy
// timeout) keeps consistent.
#pragma once

#include "lumarc/store/HistoryEntry.h"
#include "lumarc/store/ListMemberCache.h"
#include "lumarc/store/Repository.h"
#include "lumarc/store/Schema.h"
#include "lumarc/store/UserDatabase.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumarc::store {

enum class SessionKind { User, Designer, System };

// Whether a text can be stored in the data code page; installed by the platform libraries,
// which know the code pages.
using TextCheck = std::function<bool(const std::wstring &)>;

struct LogonRequest {
    SessionKind kind = SessionKind::User;
    std::wstring login;
    std::wstring password;
    std::wstring database;      // a user database, or "MASTR" for a designer
    std::wstring connectionSet; // empty: the active set
};

class Session {
public:
    // Checks the credentials (none for a system logon), the user's right to reach the database,
    // opens the files and loads the schema revision. Failures: kLogonRefused, kUnknownDatabase,
    // kNoAccessToDatabase, kNotARepository, kNotAUserDatabase.
    static std::unique_ptr<Session> Open(const LogonRequest &request);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    SessionKind Kind() const { return kind_; }
    // True for a designer session on the schema repository itself.
    bool OnRepository() const { return !data_; }

    // The user, as at logon (later changes of the master user do not show here).
    const UserAccount &Account() const { return account_; }
    const std::wstring &Password() const { return password_; }
    // The dbid of the user's record in the user database; the repository's id on the repository.
    long UserId() const { return userId_; }
    const std::vector<std::wstring> &GroupNames() const { return groupNames_; }
    // The replica that masters the user's record (the local one for a locally made user).
    long UserMastershipReplicaId() const { return userMastership_; }

    const std::wstring &ConnectionSet() const { return connectionSet_; }
    const std::wstring &DatabaseName() const { return databaseName_; }
    int DataCodePage() const { return dataCodePage_; }

    Repository &Repo() { return *repository_; }
    UserDatabase &Data();
    Connection &DataDb() { return Data().Db(); }

    // The schema revision of the session: the user database's, or for a designer on the
    // repository the work revision last checked out or loaded (an empty model before that).
    const SchemaModel &Model() const { return model_; }
    // The work revision of a designer; kNoWorkingSchema when there is none.
    SchemaModel &WorkingModel();
    bool HasWorkingModel() const { return working_; }
    void SetWorkingModel(SchemaModel model, bool changed);
    void DropWorkingModel();
    bool WorkChanged() const { return workChanged_; }
    void MarkWorkChanged() { workChanged_ = true; }
    long NewDefinitionId() { return repository_->NextDefinitionId(); }

    const std::vector<ReplicaEntry> &Replicas() const { return replicas_; }
    const ReplicaEntry &LocalReplica() const;
    const ReplicaEntry *ReplicaByDbId(long dbid) const;
    const ReplicaEntry *ReplicaByName(std::wstring_view name) const;
    const ReplicaEntry *ReplicaBySite(int siteNumber) const;
    const ReplicaEntry *ReplicaByUuid(std::wstring_view uuid) const;
    const ReplicaEntry *WorkingMaster() const;
    bool IsReplicated() const { return replicas_.size() > 1; }

    // A new record dbid at this site. Ids come from blocks reserved in the database, growing
    // from one id to 256, so a short session leaves few gaps and a long one rarely waits.
    long NewRecordDbId();
    // Makes sure the next NewRecordDbId reserves nothing, reserving a block now when none is
    // left: for a caller about to create a record inside a write transaction of its own, which
    // no reservation may join (UserDatabase::ReserveObjectNumbers).
    void HoldRecordDbId();
    // The display id of a state-based record: its site's name and eight digits.
    std::wstring DisplayIdOf(long dbid) const;
    // The dbid a display id names ("SAMPL00000042", site names compared without case), or 0.
    long DbIdFromDisplayId(std::wstring_view displayId) const;

    void SetNameValue(const std::wstring &name, const std::wstring &value);
    std::optional<std::wstring> NameValue(const std::wstring &name) const;
    void ClearNameValues() { nameValues_.clear(); }
    int StringMode() const { return stringMode_; }
    void SetStringMode(int mode) { stringMode_ = mode; }

    // Refreshes the session's copy of the replicas (after a set-up operation changed them).
    void ReloadReplicas();

    void SetTextCheck(TextCheck check) { textCheck_ = std::move(check); }
    const TextCheck &GetTextCheck() const { return textCheck_; }

    // The SQL text the engine built for a purpose and a record type, kept for the session
    // (the session's schema revision does not change under its records). Empty when new. The
    // purpose is a text of the program, found again by where it lies. Once built, the text stays
    // where it is for the session's life, so its statement is found again by that address too
    // (Connection::Cached(const char *)), without comparing it against other statements' texts.
    std::string &StatementText(const char *purpose, long typeId) {
        return statementTexts_[{reinterpret_cast<std::uintptr_t>(purpose), typeId}];
    }

    // History entries staged by an import, written by CommitStagedHistory.
    std::vector<HistoryEntry> &StagedHistory() { return stagedHistory_; }

    // Choice-list members already read by this session (see ListMemberCache.h).
    ListMemberCache &ListCache() { return listCache_; }

    // The record this session wrote last inside a write transaction, so that what follows in
    // the same transaction (its history lines) need not look it up again: its type, the history
    // id its next line takes (0: not known) and the file's state right after the write.
    struct WrittenRecord {
        long dbid = 0;
        long typeId = 0;
        int64_t nextHistoryId = 0;
        Connection::Stamp file;
    };
    // Notes the record just written (forgets it outside a write transaction).
    void NoteWrittenRecord(long dbid, long typeId, int64_t nextHistoryId);
    // The note on record `dbid` while the file is still as the write left it, or null.
    const WrittenRecord *StillWritten(long dbid);

private:
    Session() = default;
    void FindUserRecord();

    SessionKind kind_ = SessionKind::User;
    UserAccount account_;
    std::wstring password_;
    long userId_ = 0;
    long userMastership_ = 0;
    std::vector<std::wstring> groupNames_;
    std::wstring connectionSet_;
    std::wstring databaseName_;
    int dataCodePage_ = 1252;
    std::unique_ptr<Repository> repository_;
    std::unique_ptr<UserDatabase> data_;
    SchemaModel model_;
    bool working_ = false;
    bool workChanged_ = false;
    std::vector<ReplicaEntry> replicas_;
    long nextObject_ = 0;
    long objectsLeft_ = 0;
    long nextBlock_ = 1;
    std::map<std::wstring, std::wstring> nameValues_;
    int stringMode_ = 0;
    TextCheck textCheck_;
    std::vector<HistoryEntry> stagedHistory_;
    ListMemberCache listCache_;
    std::optional<WrittenRecord> written_;
    std::map<std::pair<std::uintptr_t, long>, std::string> statementTexts_;
};

// The user databases that a login may reach in a connection set, read from its repository.
std::vector<DatabaseEntry> AccessibleDatabases(const std::wstring &connectionSet,
                                               const std::wstring &login);

} // namespace lumarc::store
