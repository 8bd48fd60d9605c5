// Bookkeeping of the objects the module made.
#include "LiveObjects.h"

#include <memory>

namespace perlskiff {

LiveObjects &LiveObjects::Instance() {
    static LiveObjects instance;
    return instance;
}

PerlSkiff *LiveObjects::Make() {
    // The unique_ptr keeps ownership until the address is recorded, so a throwing insert leaks
    // nothing.
    auto object = std::make_unique<PerlSkiff>();
    std::lock_guard<std::mutex> lock(mutex_);
    live_.insert(object.get());
    return object.release();
}

bool LiveObjects::Free(PerlSkiff *address) {
    {
        // Erasing under the lock lets just one of two concurrent frees reach the delete, which
        // runs after the lock ends.
        std::lock_guard<std::mutex> lock(mutex_);
        if (live_.erase(address) == 0)
            return false;
    }
    delete address;
    return true;
}

} // namespace perlskiff
