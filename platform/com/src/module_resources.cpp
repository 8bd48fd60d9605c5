// The registrar scripts and type libraries that loaded modules carry, by module handle.
#include "lumarc/com/module_resources.h"

#include "lumarc/dllentry.h"

#include <map>
#include <mutex>

namespace lumarc::com {
namespace {

// Keeps a process-wide table from module handle to the registrar scripts and type library
// description that the module carries. Registration objects add entries when constructed and
// withdraw them when destroyed, while the Find functions look them up. One mutex guards the table
// in all of these paths. Scripts are stored as pointers, not copies, so their text must outlive
// the registration.
struct ModuleResources {
    std::map<UINT, const wchar_t *> scripts;
    DescribeTypeLibrary describe = nullptr;
};

struct ResourceTable {
    std::mutex mutex;
    std::map<HMODULE, ModuleResources> modules;
};

// Made on first use, inside the first registration, so it outlives every registration.
ResourceTable &Table() {
    static ResourceTable table;
    return table;
}

void Forget(HMODULE module, bool scripts) {
    auto &table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.modules.find(module);
    if (found == table.modules.end())
        return;
    // Scripts and the type library are registered separately, so each is withdrawn without
    // touching the other.
    if (scripts)
        found->second.scripts.clear();
    else
        found->second.describe = nullptr;
    // The module's entry goes once neither kind is left, whichever was withdrawn last.
    if (found->second.scripts.empty() && !found->second.describe)
        table.modules.erase(found);
}

} // namespace

RegistryScriptRegistration::RegistryScriptRegistration(const RegistryScript *scripts, size_t count)
    : module_(lumarc::win::ModuleFromAddress(scripts)) {
    auto &table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto &resources = table.modules[module_];
    // A repeated id replaces the earlier text.
    for (size_t i = 0; i < count; ++i)
        resources.scripts[scripts[i].id] = scripts[i].text;
}

RegistryScriptRegistration::~RegistryScriptRegistration() { Forget(module_, true); }

const wchar_t *FindRegistryScript(HMODULE module, UINT id) {
    auto &table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    // Uses find rather than operator[], which would add an empty entry for an unknown module.
    auto found = table.modules.find(module);
    if (found == table.modules.end())
        return nullptr;
    auto script = found->second.scripts.find(id);
    // Returns the registered pointer itself, so it is usable no longer than the module's own text.
    return script == found->second.scripts.end() ? nullptr : script->second;
}

TypeLibraryRegistration::TypeLibraryRegistration(DescribeTypeLibrary describe)
    : module_(lumarc::win::ModuleFromAddress(reinterpret_cast<const void *>(describe))) {
    auto &table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.modules[module_].describe = describe;
}

TypeLibraryRegistration::~TypeLibraryRegistration() { Forget(module_, false); }

const TypeLibraryDescription *FindTypeLibrary(HMODULE module) {
    // Only the function pointer is copied under the lock; null stands for an unknown module and
    // for one without a type library.
    DescribeTypeLibrary describe = nullptr;
    {
        auto &table = Table();
        std::lock_guard<std::mutex> lock(table.mutex);
        auto found = table.modules.find(module);
        if (found != table.modules.end())
            describe = found->second.describe;
    }
    // Described outside the lock: the description may take its time to build.
    return describe ? &describe() : nullptr;
}

} // namespace lumarc::com
