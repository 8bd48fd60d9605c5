// The fault-injection switchboard: a process-wide table of armed operations and their counters.
#include "lumarc/store/FaultInjection.h"

#include "lumarc/store/StoreError.h"

#include "lumarc/text.h"

#include <csignal>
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
};

Switchboard &Board() {
    static Switchboard board;
    return board;
}

} // namespace

void FailOnCall(const std::string &operation, int nthCall, FaultAction action) {
    Switchboard &board = Board();
    std::lock_guard<std::mutex> guard(board.lock);
    if (nthCall < 1) {
        board.armed.erase(operation);
        return;
    }
    board.armed[operation] = Armed{nthCall - 1, action};
}

void ClearInjectedFaults() {
    Switchboard &board = Board();
    std::lock_guard<std::mutex> guard(board.lock);
    board.armed.clear();
}

void FaultPoint(const char *operation) {
    Switchboard &board = Board();
    std::lock_guard<std::mutex> guard(board.lock);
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
