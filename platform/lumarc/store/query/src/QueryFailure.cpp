// A run's failure (QueryFailure): one stopped by a bound, and its words as the person reads them.
#include "lumarc/store/QueryFailure.h"

#include "lumarc/store/RunBounds.h"
#include "lumarc/store/StoreError.h"
#include "lumarc/text.h"

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace lumarc::store {

// The base class keeps its own copy of the shortened words, so `detail` need only live through
// this call.
QueryFailure::QueryFailure(Kind failureKind, int64_t failureLimit, std::string_view detail)
    : std::runtime_error(std::string(text::Utf8Prefix(detail, kLongestFailureText))),
      kind(failureKind), limit(failureLimit) {}

// `alone` changes only the kind reported: the limit still comes from the row of the kind that was
// met, and is 0 where that row names no bound.
QueryFailure BoundMet(QueryFailure::Kind kind, const RunBounds &bounds, bool alone) {
    const QueryFailureKind &line = LineOf(kind);
    return QueryFailure(alone ? line.alone : kind, line.bound ? bounds.*(line.bound) : 0, "");
}

// Says "those seconds", so it must follow words that name a time. Any kind but StorageTotal reads
// as memory.
std::string WaitedForTotal(int64_t seconds, QueryFailure::Kind total) {
    return "It spent " + std::to_string(seconds) +
           " of those seconds waiting for other running queries to give back some of the " +
           (total == QueryFailure::Kind::StorageTotal ? "temporary storage" : "memory") +
           " they share.";
}

std::string FailureWords(const std::exception &failure) {
    const auto *store = dynamic_cast<const StoreError *>(&failure);
    // The detail replaces only the general database message, and only when there is one; a failure
    // of another type gives a null `store` and keeps its what().
    if (store && store->Message() == msg::kDatabaseFailure && !store->Detail().empty())
        return store->Detail();
    return failure.what();
}

} // namespace lumarc::store
