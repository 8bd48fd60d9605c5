// The fault-injection switchboard: a process-wide table of armed operations and their counters.
#include "lumarc/store/FaultInjection.h"

#include "lumarc/store/StoreError.h"

#include "lumarc/text.h"

#include <atomic>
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
    // Whether anything is armed, read without the lock: the points lie on every commit's path,
    // which pays nothing for them while no test arms one.
    std::atomic<bool> any{false};
};

Switchboard &Board() {
    static Switchboard board;
    return board;
}

} // namespace

void FailOnCall(const std::string &operation, int nthCall, FaultAction action) {
    Switchboard &board = Board();
    std::lock_guard<std::mutex> guard(board.lock);
    if (nthCall < 1)
        board.armed.erase(operation);
    else
        board.armed[operation] = Armed{nthCall - 1, action};
    board.any = !board.armed.empty();
}

void ClearInjectedFaults() {
    Switchboard &board = Board();
    std::lock_guard<std::mutex> guard(board.lock);
    board.armed.clear();
    board.any = false;
}

void FaultPoint(const char *operation) {
    Switchboard &board = Board();
    if (!board.any.load())
        return;
    FaultAction action = FaultAction::Throw;
    {
        std::lock_guard<std::mutex> guard(board.lock);
        auto found = board.armed.find(operation);
        if (found == board.armed.end())
            return;
        if (found->second.remaining > 0) {
            --found->second.remaining;
            return;
        }
        action = found->second.action;
        board.armed.erase(found);
        board.any = !board.armed.empty();
    }
    if (action == FaultAction::Kill)
        ::raise(SIGKILL);
    if (action == FaultAction::Stop) {
        // Continued by the test; the operation then goes on as if nothing had happened.
        ::raise(SIGSTOP);
        return;
    }
    throw StoreError(msg::kInjectedFault, {{L"operation", text::FromUtf8(operation)}},
                     std::string("injected fault in ") + operation);
}

} // namespace lumarc::store
