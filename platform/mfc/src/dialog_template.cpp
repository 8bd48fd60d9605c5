// Parsing and registering the dialog templates of each module, and finding a template through
// the module-state resource chain.
#include "lumarc/mfc/dialog_template.h"

#include "internal.h"
#include "lumarc/mfc/extension_module.h"
#include "lumarc/mfc/module_state.h"
#include "lumarc/mfc/resource_strings.h"

#include <lumarc/dllentry.h>
#include <lumarc/text.h>
#include <winbase.h>

#include <map>
#include <mutex>
#include <stdexcept>

namespace lumarc::mfc {

namespace {

std::vector<std::wstring> SplitTabs(const std::wstring &line) {
    std::vector<std::wstring> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find(L'\t', start);
        fields.push_back(line.substr(start, tab == std::wstring::npos ? tab : tab - start));
        if (tab == std::wstring::npos)
            return fields;
        start = tab + 1;
    }
}

[[noreturn]] void Fail(int lineNumber, const std::string &what) {
    throw std::invalid_argument("dialog templates, line " + std::to_string(lineNumber) + ": " +
                                what);
}

long long Number(const std::wstring &field, int lineNumber, const char *what) {
    std::string narrow = text::ToUtf8(field);
    try {
        size_t used = 0;
        long long value = std::stoll(narrow, &used, 0);
        if (used == narrow.size())
            return value;
    } catch (const std::logic_error &) {
    }
    Fail(lineNumber, std::string("bad ") + what + " '" + narrow + "'");
}

std::wstring Unescape(const std::wstring &field, int lineNumber) {
    std::wstring out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != L'\\') {
            out += field[i];
            continue;
        }
        wchar_t next = i + 1 < field.size() ? field[i + 1] : L'\0';
        switch (next) {
        case L'n':
            out += L'\n';
            break;
        case L't':
            out += L'\t';
            break;
        case L'r':
            out += L'\r';
            break;
        case L'\\':
            out += L'\\';
            break;
        default:
            Fail(lineNumber, "unknown escape (use \\n, \\t, \\r or \\\\)");
        }
        ++i;
    }
    return out;
}

struct Registry {
    std::mutex lock;
    std::map<HMODULE, std::map<UINT, DialogTemplate>> modules;
};

Registry &TheRegistry() {
    static Registry *registry = new Registry;
    return *registry;
}

} // namespace

std::vector<DialogTemplate> ParseDialogTemplates(const std::wstring &source) {
    std::vector<DialogTemplate> templates;
    bool open = false;
    int lineNumber = 0;
    size_t start = 0;
    while (start <= source.size()) {
        size_t end = source.find(L'\n', start);
        std::wstring line = source.substr(start, end == std::wstring::npos ? end : end - start);
        start = end == std::wstring::npos ? source.size() + 1 : end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        if (line.find_first_not_of(L" \t") == std::wstring::npos || line[0] == L'#')
            continue;
        std::vector<std::wstring> fields = SplitTabs(line);
        const std::wstring &kind = fields[0];
        if (kind == L"dialog") {
            if (open)
                Fail(lineNumber, "'dialog' before the previous one's 'end'");
            if (fields.size() != 4)
                Fail(lineNumber, "expected 'dialog<TAB>id<TAB>style<TAB>caption'");
            DialogTemplate dialog;
            long long id = Number(fields[1], lineNumber, "id");
            if (id <= 0 || id > 0xFFFF)
                Fail(lineNumber, "dialog id out of 1..65535");
            dialog.id = static_cast<UINT>(id);
            dialog.style = static_cast<DWORD>(Number(fields[2], lineNumber, "style"));
            dialog.caption = Unescape(fields[3], lineNumber);
            for (const DialogTemplate &earlier : templates) {
                if (earlier.id == dialog.id)
                    Fail(lineNumber, "dialog id " + std::to_string(id) + " appears twice");
            }
            templates.push_back(std::move(dialog));
            open = true;
        } else if (kind == L"control") {
            if (!open)
                Fail(lineNumber, "'control' outside a dialog");
            if (fields.size() != 5)
                Fail(lineNumber, "expected 'control<TAB>id<TAB>class<TAB>style<TAB>text'");
            DialogControlTemplate control;
            long long id = Number(fields[1], lineNumber, "id");
            if (id < -1 || id > 0xFFFF)
                Fail(lineNumber, "control id out of -1..65535");
            control.id = static_cast<int>(id);
            control.className = fields[2];
            if (control.className.empty())
                Fail(lineNumber, "empty control class");
            control.style = static_cast<DWORD>(Number(fields[3], lineNumber, "style")) | WS_CHILD;
            control.text = Unescape(fields[4], lineNumber);
            templates.back().controls.push_back(std::move(control));
        } else if (kind == L"end") {
            if (!open || fields.size() != 1)
                Fail(lineNumber, "'end' without a dialog");
            open = false;
        } else {
            Fail(lineNumber, "unknown record '" + text::ToUtf8(kind) + "'");
        }
    }
    if (open)
        Fail(lineNumber, "the last dialog has no 'end'");
    return templates;
}

void RegisterDialogTemplates(HMODULE module, std::vector<DialogTemplate> templates) {
    Registry &registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.lock);
    auto &table = registry.modules[module];
    for (DialogTemplate &dialog : templates) {
        UINT id = dialog.id;
        table[id] = std::move(dialog);
    }
}

void UnregisterDialogTemplates(HMODULE module) {
    Registry &registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.lock);
    registry.modules.erase(module);
}

const DialogTemplate *FindDialogTemplate(HMODULE module, UINT id) {
    if (module == nullptr)
        return nullptr;
    Registry &registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.lock);
    auto table = registry.modules.find(module);
    if (table == registry.modules.end())
        return nullptr;
    auto found = table->second.find(id);
    return found == table->second.end() ? nullptr : &found->second;
}

const DialogTemplate *FindDialogTemplate(UINT id) {
    AFX_MODULE_STATE *state = AfxGetModuleState();
    HMODULE first = state->m_hCurrentResourceHandle;
    if (const DialogTemplate *found =
            FindDialogTemplate(first != nullptr ? first : GetModuleHandleW(nullptr), id))
        return found;
    {
        std::lock_guard<std::recursive_mutex> lock(internal::FrameworkLock());
        for (CDynLinkLibrary *library = state->m_libraryList; library != nullptr;
             library = library->m_pNextDLL) {
            if (const DialogTemplate *found = FindDialogTemplate(library->m_hResource, id))
                return found;
        }
    }
    return FindDialogTemplate(FrameworkModule(), id);
}

DialogTemplateRegistration::DialogTemplateRegistration(const wchar_t *text)
    : module_(win::ModuleFromAddress(this)) {
    RegisterDialogTemplates(module_, ParseDialogTemplates(text));
}

DialogTemplateRegistration::~DialogTemplateRegistration() { UnregisterDialogTemplates(module_); }

} // namespace lumarc::mfc
