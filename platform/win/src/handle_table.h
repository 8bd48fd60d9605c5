// Kernel object handles (processes and their threads): opaque values that are never reused, so a
// closed handle stays invalid instead of quietly naming a newer object.
#pragma once

#include "winbase.h"

#include <memory>
#include <mutex>

namespace lumarc::win::detail {

class KernelObject {
public:
    virtual ~KernelObject() = default;
    // WAIT_OBJECT_0 once signalled, WAIT_TIMEOUT, or WAIT_FAILED with the last error set.
    virtual DWORD Wait(DWORD milliseconds) = 0;
};

HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
// A lock that a fork from any thread finds free in the child: the forking thread takes it before
// the fork and lets it go on both sides, so no child inherits it held by a thread it does not
// have. Never destroyed, so a fork after the program's static objects are gone still finds it.
std::mutex &LockKeptAcrossForks();
// Null (and ERROR_INVALID_HANDLE) for a handle that is not open.
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);

} // namespace lumarc::win::detail
