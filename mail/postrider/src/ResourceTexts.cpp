// The wizard's text source.
#include "ResourceTexts.h"

#include "LMResourceDLL.h"
#include "lumarc/codepage.h"

#include <cstring>

namespace postrider {

namespace {

// Remembers for the calling thread which module its texts come from and whether that module has to
// be freed: LoadLanguageDll sets both values, LoadResString reads through them and FreeLanguageDll
// clears them.
constexpr int kBufferSize = 500;

thread_local HMODULE textSource = nullptr;
thread_local bool ownsTextSource = false;

std::wstring AnsiString(HMODULE module, UINT id) {
    char buffer[kBufferSize] = {};
    if (LoadStringA(module, id, buffer, kBufferSize) == 0)
        return {};
    return lumarc::win::FromCodePage(CP_ACP, std::string(buffer, strnlen(buffer, kBufferSize)));
}

} // namespace

bool LoadLanguageDll(HMODULE ownModule, bool flag) {
    HMODULE localized = LMLangLoadResourceDLL(ownModule, flag ? TRUE : FALSE);
    if (localized) {
        textSource = localized;
        ownsTextSource = true;
        return true;
    }
    textSource = ownModule;
    // The caller's own module is only borrowed; with false here FreeLanguageDll leaves it loaded.
    ownsTextSource = false;
    return false;
}

std::wstring LoadResString(UINT id) { return AnsiString(textSource, id); }

bool FreeLanguageDll() {
    if (!ownsTextSource || !textSource)
        return false;
    // The state is cleared even when the system reports failure, so a second call returns false
    // without touching the handle again.
    const bool freed = FreeLibrary(textSource) != FALSE;
    textSource = nullptr;
    ownsTextSource = false;
    return freed;
}

std::wstring OwnString(HMODULE module, UINT id) { return AnsiString(module, id); }

} // namespace postrider
