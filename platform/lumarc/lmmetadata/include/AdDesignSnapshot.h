// A copy of a designer session's working revision as it stood at one moment. The design
// operations change the working revision in memory one step at a time; a caller that must not
// leave half of a failed operation behind (so that no later save can store it) takes a snapshot
// first and restores it when the operation fails.
#pragma once

#include "AdSession.h"

#include <memory>

class AdDesignSnapshot {
public:
    // Copies the working revision and whether it holds changes; throws KeMsgException* when the
    // session has no working revision.
    explicit AdDesignSnapshot(AdSessionPtr session);
    ~AdDesignSnapshot();
    AdDesignSnapshot(const AdDesignSnapshot &) = delete;
    AdDesignSnapshot &operator=(const AdDesignSnapshot &) = delete;

    // Puts the copy back as the session's working revision, with the change mark it had, so
    // IsDirty answers as it did then. Throws KeMsgException* when the session has logged off.
    void Restore();

private:
    struct Copy;
    AdSessionPtr m_session;
    std::unique_ptr<Copy> m_copy;
};
