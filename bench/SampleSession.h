// Where a benchmark on the store starts: the sample installation built into the private home and a
// user logged on to its database, as one call, so that every benchmark measures against the same
// installation reached the same way. Building and logging on are what the benchmarks set up, never
// what they measure.
#pragma once

#include "lumarc/store/SampleInstallation.h"

#include <AdSession.h>
#include <AdTypes.h>

namespace lumarc::bench {

// Whether the installation gets its handful of sample records (a few defects, threads and a
// customer) or only its schema, users and empty database.
enum class SampleRecords { Without, With };

// Builds the sample installation into `connectionSet`, a set of the private home that does not
// exist yet ("" is the active set).
inline void BuildSample(SampleRecords records, const wchar_t *connectionSet = L"") {
    store::sample::SampleOptions options;
    options.connectionSet = connectionSet;
    options.withRecords = records == SampleRecords::With;
    store::sample::BuildSampleInstallation(options);
}

// A user session of `account` (alice unless named) on the sample database of `connectionSet`.
// It is shared, as a client's; the last two arguments (reserved, flags) are the defaults every
// client passes, which the logon does not read.
inline AdSessionPtr LogOnToSample(const wchar_t *connectionSet = L"",
                                  const store::sample::Account &account = store::sample::kAlice) {
    constexpr long kReserved = 3;
    constexpr int kNoFlags = 0;
    return AdSessionMgr::UserLogon(account.login.c_str(), account.password.c_str(),
                                   store::sample::kDatabase, AD_SHARED_SESSION, connectionSet,
                                   kReserved, kNoFlags);
}

// What most benchmarks start with: the installation built into `connectionSet` and alice logged
// on to it.
inline AdSessionPtr AliceOnNewSample(SampleRecords records, const wchar_t *connectionSet = L"") {
    BuildSample(records, connectionSet);
    return LogOnToSample(connectionSet);
}

} // namespace lumarc::bench
