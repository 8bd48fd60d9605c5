// The platform message registry: the modules whose string tables hold platform messages, and
// the one lookup of text by number that messages, exceptions and the core helpers share.
#include "lumarc/PlatformMessages.h"

#include <lumarc/dllentry.h>
#include <lumarc/resources.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace lumarc::msg {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<HMODULE> modules;
};

// Every library that registers links this one, so it is finalised (and has unregistered)
// before this one is; the registry may go with the library, and must, since a library that is
// loaded and unloaded again would otherwise leave it behind unreachable.
Registry &TheRegistry() {
    static Registry registry;
    return registry;
}

} // namespace

PlatformMessageModule::PlatformMessageModule(const void *anchor)
    : module_(win::ModuleFromAddress(anchor)) {
    Registry &registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.modules.push_back(module_);
}

PlatformMessageModule::~PlatformMessageModule() {
    Registry &registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto found = std::find(registry.modules.begin(), registry.modules.end(), module_);
    if (found != registry.modules.end())
        registry.modules.erase(found);
}

bool FindPlatformMessage(UINT number, CString &text) {
    Registry &registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (HMODULE module : registry.modules) {
        if (const wchar_t *found = win::FindString(module, number)) {
            text = found;
            return true;
        }
    }
    return false;
}

bool LoadMessageText(UINT number, CString &text) {
    text.Empty();
    if (text.LoadString(number))
        return true;
    if (FindPlatformMessage(number, text))
        return true;
    text.Empty();
    return false;
}

} // namespace lumarc::msg
