// One entry of a record's history: an action done to the record, when, by whom, and the state
// it left and entered.
#pragma once

#include <string>

namespace lumarc::store {

struct HistoryEntry {
    long historyId = 0;
    long recordDbId = 0;
    long recordTypeId = 0;
    std::wstring actionTimestamp;  // "YYYY-MM-DD HH:MM:SS"
    std::wstring expiredTimestamp; // same form, or empty
    std::wstring user;
    std::wstring action;
    std::wstring oldState;
    std::wstring newState;
    std::wstring comments;
};

} // namespace lumarc::store
