// Fault injection for tests: "operation X fails on its Nth call".
//
// The engine names the points where a failure matters (committing a record, saving schema work,
// a set-up operation ...). A test arms one of them; the Nth call of that operation after arming
// throws the store's failure (message kInjectedFault), which every platform entry turns into a
// KeMsgException, or into the error text where the entry reports by text. The operation then
// rolls back, exactly as it would on a real database failure. An armed fault fires once.
//
// Only a caller in the same process arms a fault: the store reads no switch of its own. A test
// arms a program it starts by preloading testing/switches' library with
//   LUMARC_STORE_FAIL="Commit:2,SaveWork:1,kill@ImportHistory:1,stop@BuildEntity:1"
// (a "kill@" or "stop@" entry arms FaultAction::Kill or FaultAction::Stop).
//
// Operation names: Logon, GetEntity, BuildEntity, Commit, DeleteEntity, ReserveIds,
// ImportHistory, SaveWork, CheckIn, CheckOut, UnCheckOut, Upgrade, CreateDatabase,
// CommitMasterUser, UpgradeMasterUser, ListMembers (reading a named list), SetListMembers, Setup
// (the start of every set-up operation), MoveFile (a moved database's new place, after the copy and
// before it is recorded), PlaceFile (a built or copied store file, its name's side files looked at
// for the last time, about to be renamed into place), RemoveFile (a store file being removed, its
// side files gone, the file itself not yet), LoadBucket (reading one workspace item),
// CreateBucket, UpdateBucket, DeleteBucket, CommitPermissions (workspace items and folders).
// BeginWrite: a Transaction about to ask for the write lock (not a savepoint); CommitWrite: one
// about to make its write transaction permanent (not a savepoint, nor one joined to a whole one).
// QueryProcessOpened: a query process about to answer its opening (stop@ holds it there);
// WatchQueryProcess: the runner about to watch a query process it started, where a failure is the
// system giving no pidfd (EMFILE).
#pragma once

#include <string>

namespace lumarc::store {

// What the armed call does: throw the store's failure; end the process at once with SIGKILL, as
// a set-up killed half-way would end (tests fork a child to be killed); or stop the process there
// (SIGSTOP) until it is continued (SIGCONT), so that a test holds one process at a chosen point
// while others run, whatever the machine's speed.
enum class FaultAction { Throw, Kill, Stop };

// Arms `operation` to fail on its `nthCall`-th call from now on (1 = the next call). Arming the
// same operation again replaces the earlier count.
void FailOnCall(const std::string &operation, int nthCall, FaultAction action = FaultAction::Throw);

// Disarms every operation (armed faults that have not fired yet are dropped).
void ClearInjectedFaults();

// Called by the engine at each named point: counts the call and throws when it is the armed one.
void FaultPoint(const char *operation);

} // namespace lumarc::store
