// Text by number for the platform's messages.
//
// Deliverables keep their texts in their own string tables, reached through the current module
// state's resource chain. The platform libraries' own texts (lmcoreutil's internal-error texts,
// the store's errors, the column names read as string resources ...) live in the string tables of
// those libraries, which join the platform message registry when they are loaded:
//
//   cmake:   lumarc_string_table(lmcoreutil strings.tsv)
//   source:  LUMARC_PLATFORM_MESSAGES()      // once, in any source file of the library
//
// Deliverables' numbers and platform numbers are disjoint, so asking the chain first only matters
// where a module of the chain (a localized resource library, say) redefines a platform text.
#pragma once

#include <afx.h>

namespace lumarc::msg {

// Makes the string table of the module that holds `anchor` a source of platform messages for as
// long as the object lives. Modules are asked in the order they registered.
class PlatformMessageModule {
public:
    explicit PlatformMessageModule(const void *anchor);
    ~PlatformMessageModule();
    PlatformMessageModule(const PlatformMessageModule &) = delete;
    PlatformMessageModule &operator=(const PlatformMessageModule &) = delete;

private:
    HMODULE module_;
};

// The text of `number` from the registered platform modules only; false when none has it.
bool FindPlatformMessage(UINT number, CString &text);

// The text of `number` as every message lookup finds it: the current module state's resource
// chain first, then the platform modules; false (and `text` emptied) when neither has it.
bool LoadMessageText(UINT number, CString &text);

} // namespace lumarc::msg

#define LUMARC_PLATFORM_MESSAGES()                                                                 \
    namespace {                                                                                    \
    const ::lumarc::msg::PlatformMessageModule lumarcPlatformMessages(&lumarcPlatformMessages);    \
    }
