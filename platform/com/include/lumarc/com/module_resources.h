// The resources an in-process server carries besides its strings: registrar scripts (resource
// type "REGISTRY", by number) and its type library. Each is registered under the module that
// holds it while that module is loaded, as string tables are.
//
// Scripts are data files compiled in by the build: lumarc_com_registry_scripts(<target> <id>
// <file.rgs> ...) (platform/com/cmake/LumarcComResources.cmake). The type library is a
// description (lumarc/com/type_description.h) made known with LUMARC_TYPE_LIBRARY(describe).
#pragma once

#include "lumarc/com/type_description.h"
#include "windef.h"

#include <cstddef>

namespace lumarc::com {

struct RegistryScript {
    UINT id;
    const wchar_t *text;
};

// Registers the scripts for the module that holds `scripts` for the registration's lifetime.
class RegistryScriptRegistration {
public:
    RegistryScriptRegistration(const RegistryScript *scripts, size_t count);
    ~RegistryScriptRegistration();
    RegistryScriptRegistration(const RegistryScriptRegistration &) = delete;
    RegistryScriptRegistration &operator=(const RegistryScriptRegistration &) = delete;

private:
    HMODULE module_;
};

// The script `id` of `module`, or null.
const wchar_t *FindRegistryScript(HMODULE module, UINT id);

using DescribeTypeLibrary = const TypeLibraryDescription &(*)();

// Registers `describe` as the type library of the module that holds it.
class TypeLibraryRegistration {
public:
    explicit TypeLibraryRegistration(DescribeTypeLibrary describe);
    ~TypeLibraryRegistration();
    TypeLibraryRegistration(const TypeLibraryRegistration &) = delete;
    TypeLibraryRegistration &operator=(const TypeLibraryRegistration &) = delete;

private:
    HMODULE module_;
};

// The type library of `module` (described on first use), or null.
const TypeLibraryDescription *FindTypeLibrary(HMODULE module);

} // namespace lumarc::com

#define LUMARC_TYPE_LIBRARY(describe)                                                              \
    namespace {                                                                                    \
    const ::lumarc::com::TypeLibraryRegistration lumarcTypeLibraryRegistration(describe);          \
    }
