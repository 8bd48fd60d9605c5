// The string-resource chain of the current module state, and the framework's "%1"/"%2"
// formatting of resource texts.
#include "lumarc/mfc/resource_strings.h"

#include "internal.h"
#include "lumarc/mfc/extension_module.h"
#include "lumarc/mfc/module_state.h"

#include <lumarc/dllentry.h>
#include <lumarc/resources.h>
#include <winbase.h>

#include <algorithm>
#include <cwchar>

namespace {

// Finds string resources by ID, copies them into a caller's buffer and fills in their numbered
// placeholders. The lookups share FindInChain, which tries the module state's resource module (the
// executable if none is set), then the linked extension libraries, then the framework's own
// module. The first hit wins, so an application's text replaces the framework's text of the same
// ID. Text and module travel together, so one search serves both the text and the handle lookup.
struct Found {
    HMODULE module = nullptr;
    const wchar_t *text = nullptr;
};

Found FindInModule(HMODULE module, UINT id) {
    if (module == nullptr)
        return {};
    const wchar_t *text = lumarc::win::FindString(module, id);
    return text == nullptr ? Found{} : Found{module, text};
}

Found FindInChain(UINT id) {
    AFX_MODULE_STATE *state = AfxGetModuleState();
    HMODULE first = state->m_hCurrentResourceHandle;
    if (Found found = FindInModule(first != nullptr ? first : GetModuleHandleW(nullptr), id);
        found.text != nullptr)
        return found;
    {
        // Held for the whole walk over the linked list; being recursive, it also admits a thread
        // that already owns it.
        std::lock_guard<std::recursive_mutex> lock(lumarc::mfc::internal::FrameworkLock());
        for (CDynLinkLibrary *library = state->m_libraryList; library != nullptr;
             library = library->m_pNextDLL) {
            if (Found found = FindInModule(library->m_hResource, id); found.text != nullptr)
                return found;
        }
    }
    return FindInModule(lumarc::mfc::FrameworkModule(), id);
}

} // namespace

namespace lumarc::mfc {

HMODULE FrameworkModule() {
    // The function's own address identifies the module this code was linked into; it is looked up
    // once.
    static const HMODULE module =
        lumarc::win::ModuleFromAddress(reinterpret_cast<const void *>(&FrameworkModule));
    return module;
}

const wchar_t *FindStringResource(UINT id) { return FindInChain(id).text; }

} // namespace lumarc::mfc

HINSTANCE AFXAPI AfxFindStringResourceHandle(UINT id) { return FindInChain(id).module; }

int AFXAPI AfxLoadString(UINT id, LPTSTR buffer, UINT maxChars) {
    if (buffer == nullptr || maxChars == 0)
        return 0;
    const wchar_t *text = lumarc::mfc::FindStringResource(id);
    if (text == nullptr) {
        buffer[0] = L'\0';
        return 0;
    }
    // maxChars includes the terminator: with 6, "Cancelled" is cut to "Cance" and 5 is returned.
    size_t length = std::min<size_t>(std::wcslen(text), maxChars - 1);
    std::wmemcpy(buffer, text, length);
    buffer[length] = L'\0';
    return static_cast<int>(length);
}

// %1 to %9 select inserts 0 to 8, and %A to %Z select 9 to 34. A placeholder beyond count is
// copied as it stands: "%1 of %3" with the two inserts "a" and "b" gives "a of %3". Inserted text
// is not scanned again.
void AFXAPI AfxFormatStrings(CString &result, LPCTSTR format, LPCTSTR const *inserts, int count) {
    CString out;
    for (const wchar_t *p = format == nullptr ? L"" : format; *p != L'\0'; ++p) {
        int index = -1;
        if (*p == L'%' && p[1] >= L'1' && p[1] <= L'9')
            index = p[1] - L'1';
        else if (*p == L'%' && p[1] >= L'A' && p[1] <= L'Z')
            index = p[1] - L'A' + 9;
        if (index < 0 || index >= count) {
            out += *p;
            continue;
        }
        out += inserts[index] == nullptr ? L"" : inserts[index];
        ++p;
    }
    result = out;
}

void AFXAPI AfxFormatString1(CString &result, UINT id, LPCTSTR insert1) {
    CString format;
    // If the text isn't found, result keeps its old value.
    if (!format.LoadString(id))
        return;
    AfxFormatStrings(result, format, &insert1, 1);
}

void AFXAPI AfxFormatString2(CString &result, UINT id, LPCTSTR insert1, LPCTSTR insert2) {
    CString format;
    if (!format.LoadString(id))
        return;
    LPCTSTR inserts[2] = {insert1, insert2};
    AfxFormatStrings(result, format, inserts, 2);
}
