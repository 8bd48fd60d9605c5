// Loading many records of one record type at once, for tests and benchmarks that need large
// results (a grid over 100,000 rows, trends over dated history). The rows go straight into the
// store's tables by SQL in one transaction, with no hooks, validation or per-record commit: what
// a loaded record holds is exactly what the caller gave.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace lumarc::store::testing {

// One line of a loaded record's history. The expired timestamp of each line is the action
// timestamp of the record's next line (by timestamp), as the store keeps it.
struct BulkHistory {
    std::wstring timestamp; // any form the store reads as a date ("2024-03-01 09:30:00")
    std::wstring action;
    std::wstring oldState;
    std::wstring newState;
    std::wstring user = L"alice";
};

// A record to load: field values by field name (short texts, multi-line texts, whole numbers,
// dates in any form the store reads, references as the referred record's dbid), its state by
// name (empty: the new state of its last history line, else the type's initial state) and its
// history lines.
struct BulkRecord {
    std::vector<std::pair<std::wstring, std::wstring>> values;
    std::wstring state;
    std::vector<BulkHistory> history;
};

struct BulkLoadOptions {
    std::wstring database = L"SAMPL";
    std::wstring connectionSet; // empty: the active set
};

// Loads `count` records of `recordType`; `fill(i, record)` describes the i-th (0-based) into an
// emptied record. The dbids come from the database's id counter at its local site, reserved in
// one block, so they are consecutive and never handed out again; they are returned in loading
// order. Throws std::invalid_argument for an unknown type, field or state, a field kind it does
// not load (reference lists, attachments) or a value that is no number or date where one is
// needed; nothing is written then.
std::vector<long> BulkLoad(const std::wstring &recordType, long count,
                           const std::function<void(long index, BulkRecord &record)> &fill,
                           const BulkLoadOptions &options = {});

} // namespace lumarc::store::testing
