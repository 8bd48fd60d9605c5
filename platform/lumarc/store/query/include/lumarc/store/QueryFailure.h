// Why a query run ended before its end (QueryFailure), and the one table of its kinds: for each,
// what the person reads after the bound's value and what they can do about it (lmquery's 12611),
// which field of RunBounds holds the bound's value, and the kind a total met alone is. A kind is
// added by a line here: the static_asserts below refuse an enumerator without its line, or lines
// out of the enum's order. RunBounds.h lists the other steps of adding a bound.
#pragma once

#include "lumarc/store/RunBounds.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lumarc::store {

// Why a run ended before its end: a bound of its RunBounds stopped it (Work, Time; Storage, the
// bytes a run may keep in temporary files; Memory, the bytes SQLite may take for a run that has no
// answer to be cut; StorageTotal and MemoryTotal, what all the program's query processes may hold
// together, and StorageTotalAlone and MemoryTotalAlone the same totals met by a run while no other
// held any of them, so that no later try passes; Row, kLargestRow; `limit` is the bound's value;
// what() is empty, but for a run its time stopped while it waited for a total, WaitedForTotal),
// or it failed (what() holds SQLite's or
// the system's words, once, and at most kLongestFailureText bytes of them: a failure's words are
// made small where they are made, so a run of megabytes of SQL that fails costs no copies of it on
// the way to the person).
class QueryFailure : public std::runtime_error {
public:
    static constexpr size_t kLongestFailureText = 2048;
    enum class Kind {
        Failed,
        Work,
        Time,
        Storage,
        Memory,
        StorageTotal,
        MemoryTotal,
        Row,
        StorageTotalAlone,
        MemoryTotalAlone,
        // How many kinds there are: a kind from the query process at or past it is no failure of
        // a run. Always last.
        Count
    };
    QueryFailure(Kind kind, int64_t limit, std::string_view detail);
    Kind kind;
    int64_t limit;
};

// What a kind of failure is to the person and to the run. Texts are UTF-8.
struct QueryFailureKind {
    QueryFailure::Kind kind;
    // What follows the bound's value in 12611's words, and what the person can do about it; empty
    // for Failed, which is no bound and reads as 12606 with the failure's own words.
    const char *unit;
    const char *advice;
    // The field of a run's RunBounds that holds the bound's value; null where no field does
    // (Failed; Row, whose value is kLargestRow).
    int64_t RunBounds::*bound;
    // The kind a total is when the run met it while no other held any of it; the kind itself
    // for every other.
    QueryFailure::Kind alone;
};

namespace failure_words {
// A bound of the run alone is a setting the administrator can raise; a total is shared by every
// running query, so the run may pass once others ended, unless it met the total while no other
// held any of it, when only raising the total's setting lets it pass; no setting raises the bound
// of a row.
inline constexpr char kNarrowOrRaise[] =
    "Narrow the query down, or ask the administrator to raise the limit.";
inline constexpr char kShared[] = "The limit is shared by all the queries running at the time, so "
                                  "the same query may pass when it is tried again while fewer run.";
inline constexpr char kStorageTotalAlone[] =
    "No other query held any of it, so the limit is too small for this one query: narrow the "
    "query down, or ask the administrator to raise the setting \"storagetotal\".";
inline constexpr char kMemoryTotalAlone[] =
    "No other query held any of it, so the limit is too small for this one query: narrow the "
    "query down, or ask the administrator to raise the setting \"memorytotal\".";
inline constexpr char kRow[] = "No setting raises this limit: narrow the query down so that each "
                               "row holds less (fewer or shorter columns).";
inline constexpr char kStorageTotalUnit[] =
    " bytes of temporary storage for all running queries together";
inline constexpr char kMemoryTotalUnit[] = " bytes of memory for all running queries together";
} // namespace failure_words

// One line for each kind, in the enum's order.
inline constexpr QueryFailureKind kQueryFailureKinds[] = {
    {QueryFailure::Kind::Failed, "", "", nullptr, QueryFailure::Kind::Failed},
    {QueryFailure::Kind::Work, " units of work", failure_words::kNarrowOrRaise, &RunBounds::work,
     QueryFailure::Kind::Work},
    {QueryFailure::Kind::Time, " seconds", failure_words::kNarrowOrRaise, &RunBounds::seconds,
     QueryFailure::Kind::Time},
    {QueryFailure::Kind::Storage, " bytes of temporary storage", failure_words::kNarrowOrRaise,
     &RunBounds::storage, QueryFailure::Kind::Storage},
    {QueryFailure::Kind::Memory, " bytes of memory", failure_words::kNarrowOrRaise,
     &RunBounds::memory, QueryFailure::Kind::Memory},
    {QueryFailure::Kind::StorageTotal, failure_words::kStorageTotalUnit, failure_words::kShared,
     &RunBounds::storageTotal, QueryFailure::Kind::StorageTotalAlone},
    {QueryFailure::Kind::MemoryTotal, failure_words::kMemoryTotalUnit, failure_words::kShared,
     &RunBounds::memoryTotal, QueryFailure::Kind::MemoryTotalAlone},
    {QueryFailure::Kind::Row, " bytes in one row", failure_words::kRow, nullptr,
     QueryFailure::Kind::Row},
    {QueryFailure::Kind::StorageTotalAlone, failure_words::kStorageTotalUnit,
     failure_words::kStorageTotalAlone, &RunBounds::storageTotal,
     QueryFailure::Kind::StorageTotalAlone},
    {QueryFailure::Kind::MemoryTotalAlone, failure_words::kMemoryTotalUnit,
     failure_words::kMemoryTotalAlone, &RunBounds::memoryTotal,
     QueryFailure::Kind::MemoryTotalAlone},
};

// How many kinds there are, as the channel and the table count them.
inline constexpr size_t kQueryFailureKindCount = static_cast<size_t>(QueryFailure::Kind::Count);

// Whether every line is its kind's, in the enum's order, and every kind but Failed has words.
constexpr bool QueryFailureKindsInOrder() {
    for (size_t i = 0; i < std::size(kQueryFailureKinds); ++i) {
        const QueryFailureKind &line = kQueryFailureKinds[i];
        if (static_cast<size_t>(line.kind) != i)
            return false;
        const bool failed = line.kind == QueryFailure::Kind::Failed;
        if (failed != (line.unit[0] == '\0') || failed != (line.advice[0] == '\0'))
            return false;
    }
    return true;
}
static_assert(std::size(kQueryFailureKinds) == kQueryFailureKindCount,
              "every QueryFailure::Kind needs its line in kQueryFailureKinds");
static_assert(QueryFailureKindsInOrder(),
              "kQueryFailureKinds holds one line per kind, in the enum's order, each bound with "
              "its unit and advice");

// The line of `kind`, which is below Kind::Count.
constexpr const QueryFailureKind &LineOf(QueryFailure::Kind kind) {
    return kQueryFailureKinds[static_cast<size_t>(kind)];
}

// The failure of a run stopped by the bound of `kind`, which a field of RunBounds holds: its value
// in `bounds`, and for a total met while no other run held any of it (`alone`) its Alone kind.
QueryFailure BoundMet(QueryFailure::Kind kind, const RunBounds &bounds, bool alone = false);

// The words a run stopped at its time (Kind::Time) has besides its line's, when it spent
// `seconds` of that time waiting for a total (`total`: MemoryTotal or StorageTotal) that other
// runs held: the person then knows that the query itself may be quick and that the same query may
// pass while fewer run. They go between the bound and the advice.
std::string WaitedForTotal(int64_t seconds, QueryFailure::Kind total);

// What `failure` says in words, as a run's failure tells it: SQLite's text of a database failure
// of the store (not its message number and the text again), any other failure's own text.
std::string FailureWords(const std::exception &failure);

} // namespace lumarc::store
