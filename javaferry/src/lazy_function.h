// Entry-point binding: one binding object per native method looks the method up in the bridge
// and fills the method's slot. The objects also carry the lifetime of the loaded libraries: the
// first one constructed loads them all, the last one destroyed frees them.
#pragma once

#include "library_loader.h"

#include <winbase.h>

#include <memory>
#include <string>

namespace javaferry {

class CLazyFunction {
public:
    CLazyFunction();
    virtual ~CLazyFunction();
    CLazyFunction(const CLazyFunction &) = delete;
    CLazyFunction &operator=(const CLazyFunction &) = delete;

    // Live binding objects. A plain integer: it changes only under the system's loader lock.
    static int InstanceCount() { return s_instanceCount; }

private:
    static int s_instanceCount;
};

// Ends the process, naming the entry point the bridge lacks.
[[noreturn]] void ReportMissingEntryPoint(const std::string &name);

// Binds one entry point of signature F (a function-pointer type).
template <typename F> class CLazyFunctionTemplate : public CLazyFunction {
public:
    CLazyFunctionTemplate(F *slot, const char *name) : m_slot(slot), m_name(name) {
        *m_slot = reinterpret_cast<F>(GetProcAddress(g_bridgeHandle, m_name.c_str()));
        if (!*m_slot)
            ReportMissingEntryPoint(m_name);
    }

private:
    F *m_slot;
    std::string m_name;
};

// Owns one binding object (or none) for the life of the module.
class CLazyFunctionGuard {
public:
    explicit CLazyFunctionGuard(CLazyFunction *function) : m_function(function) {}
    virtual ~CLazyFunctionGuard() = default;
    CLazyFunctionGuard(const CLazyFunctionGuard &) = delete;
    CLazyFunctionGuard &operator=(const CLazyFunctionGuard &) = delete;

private:
    std::unique_ptr<CLazyFunction> m_function;
};

} // namespace javaferry
