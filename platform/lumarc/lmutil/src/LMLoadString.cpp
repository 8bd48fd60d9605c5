// String resources checked against a data code page (see LMLoadString.h).
#include "LMLoadString.h"

#include <afxwin.h>

#include "lumarc/codepage.h"
#include "lumarc/mfc/resource_strings.h"

#include <string_view>

namespace {

bool CodePageHolds(UINT codePage, const CString &text) {
    if (lumarc::win::IcuConverterName(codePage).empty())
        return true; // nothing to judge by
    bool lossy = false;
    lumarc::win::ToCodePage(codePage, std::wstring_view(text.GetString(), text.GetLength()),
                            &lossy);
    return !lossy;
}

// The module's own table only (a null module is no module here, not the program).
CString OwnText(HINSTANCE module, UINT id) {
    if (module == nullptr)
        return CString();
    const wchar_t *text = nullptr;
    int length = ::LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 && text != nullptr ? CString(text, length) : CString();
}

// The module whose own text the id is: behind the chain's resource handle for it, the module
// of the extension library whose resources (maybe a localized library) hold it; when the chain
// has no text, the first library of the chain whose own module has one.
HINSTANCE OwnerOfString(UINT id) {
    AFX_MODULE_STATE *state = AfxGetModuleState();
    HINSTANCE resource = AfxFindStringResourceHandle(id);
    for (CDynLinkLibrary *library = state->m_libraryList.GetHead(); library != nullptr;
         library = library->m_pNextDLL) {
        if (resource != nullptr ? library->m_hResource == resource
                                : !OwnText(library->m_hModule, id).IsEmpty())
            return library->m_hModule;
    }
    if (resource == nullptr)
        return nullptr;
    if (resource == state->m_hCurrentResourceHandle && state->m_hCurrentInstanceHandle != nullptr)
        return state->m_hCurrentInstanceHandle;
    return resource;
}

CString Load(UINT id, UINT codePage, HINSTANCE module) {
    CString text;
    text.LoadString(id);
    if (!text.IsEmpty() && CodePageHolds(codePage, text))
        return text;
    // A localized library may lack the id, or hold a text the database cannot store.
    CString own = OwnText(module, id);
    return own.IsEmpty() ? text : own;
}

} // namespace

void LoadStringW(CString &text, UINT id, UINT codePage, HINSTANCE module) {
    if (!text.IsEmpty())
        return;
    text = Load(id, codePage, module);
}

CString LoadStringW(UINT id, UINT codePage) { return Load(id, codePage, OwnerOfString(id)); }
