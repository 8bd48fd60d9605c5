// The fault-injection switchboard: a process-wide table of armed operations and their counters.
#include "lumarc/store/FaultInjection.h"

#include "lumarc/store/StoreError.h"

#include "lumarc/text.h"

#include <csignal>
#include <cstdlib>
#include <map>
#include <mutex>

namespace lumarc::store {
namespace {

struct Armed {
    int remaining = 0; // calls still to let through before the failing one
    FaultAction action = FaultAction::Throw;
};

struct Switchboard {
    std::mutex lock;
    std::map<std::string, Armed> armed;
    bool environmentRead = false;
};

Switchboard &Board() {
    static Switchboard board;
    return board;
}

// Reads LUMARC_STORE_FAIL once; the lock is held by the caller.
void ReadEnvironment(Switchboard &board) {
    if (board.environmentRead)
        return;
    board.environmentRead = true;
    const char *value = std::getenv("LUMARC_STORE_FAIL");
    if (!value)
        return;
    std::string text(value);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        std::string item = text.substr(start, end - start);
        size_t colon = item.find(':');
        if (colon != std::string::npos) {
            int nth = std::atoi(item.c_str() + colon + 1);
            if (nth > 0)
                board.armed[item.substr(0, colon)] = Armed{nth - 1, FaultAction::Throw};
        }
        start = end + 1;
    }
}

} // namespace

void FailOnCall(const std::string &operation, int nthCall, FaultAction action) {
    Switchboard &board = Board();
    std::lock_guard<std::mutex> guard(board.lock);
    ReadEnvironment(board);
    if (nthCall < 1) {
        board.armed.erase(operation);
        return;
    }
    board.armed[operation] = Armed{nthCall - 1, action};
}

void ClearInjectedFaults() {
    Switchboard &board = Board();
    std::lock_guard<std::mutex> guard(board.lock);
    board.environmentRead = true;
    board.armed.clear();
}

void FaultPoint(const char *operation) {
    Switchboard &board = Board();
    std::lock_guard<std::mutex> guard(board.lock);
    ReadEnvironment(board);
    auto found = board.armed.find(operation);
    if (found == board.armed.end())
        return;
    if (found->second.remaining > 0) {
        --found->second.remaining;
        return;
    }
    FaultAction action = found->second.action;
    board.armed.erase(found);
    if (action == FaultAction::Kill)
        ::raise(SIGKILL);
    throw StoreError(msg::kInjectedFault, {{L"operation", text::FromUtf8(operation)}},
                     std::string("injected fault in ") + operation);
}

} // namespace lumarc::store
