// The PerlSkiff objects that the module made and has not freed yet. A script hands objects back
// as bare addresses, which it can forge or reuse after a delete; only an address found here is
// ever freed or called on.
#pragma once

#include "PerlSkiff/PerlSkiff.h"

#include <mutex>
#include <unordered_set>

namespace perlskiff {

class LiveObjects {
public:
    static LiveObjects &Instance();

    // Makes a new object and records it; throws when memory runs out.
    PerlSkiff *Make();

    // Destroys and frees `address` when it is a live object made by Make; false otherwise
    // (null, forged, or already freed), with nothing freed.
    bool Free(PerlSkiff *address);

    // Runs `member` on the live object at `address`. Any other address gets a placeholder
    // object: the members never read their object, so a script sees the same answers.
    template <typename Member> void Call(PerlSkiff *address, Member &&member) {
        std::lock_guard<std::mutex> lock(mutex_);
        member(live_.count(address) ? *address : placeholder_);
    }

private:
    std::mutex mutex_;
    std::unordered_set<PerlSkiff *> live_;
    PerlSkiff placeholder_;
};

} // namespace perlskiff
