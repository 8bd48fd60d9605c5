// Parsing and registering the dialog templates of each module, and finding a template through
// the module-state resource chain.
#include "lumarc/mfc/dialog_template.h"

#include "template_reader.h"

#include <lumarc/dllentry.h>
#include <lumarc/text.h>
#include <winbase.h>

namespace lumarc::mfc {

// Turns tab-separated text into dialog templates and keeps them in a registry by module and id.
// The parser moves between two states: a 'dialog' record opens an entry, 'control' records are
// appended to the newest entry, and 'end' closes it, while malformed input goes to reader.Fail. A
// DialogTemplateRegistration object parses and registers in its constructor and unregisters the
// same module in its destructor. Lookups ask either one module or the whole resource chain.
std::vector<DialogTemplate> ParseDialogTemplates(const std::wstring &source) {
    std::vector<DialogTemplate> templates;
    bool open = false;
    internal::TemplateReader reader("dialog templates", source);
    while (reader.Next()) {
        const std::vector<std::wstring> &fields = reader.Fields();
        const std::wstring &kind = fields[0];
        if (kind == L"dialog") {
            if (open)
                reader.Fail("'dialog' before the previous one's 'end'");
            if (fields.size() != 4)
                reader.Fail("expected 'dialog<TAB>id<TAB>style<TAB>caption'");
            DialogTemplate dialog;
            long long id = reader.Number(fields[1], "id");
            // Checked on the wide value before narrowing: 4294967297 would otherwise turn into id
            // 1 in the cast.
            if (id <= 0 || id > 0xFFFF)
                reader.Fail("dialog id out of 1..65535");
            dialog.id = static_cast<UINT>(id);
            dialog.style = static_cast<DWORD>(reader.Number(fields[2], "style"));
            dialog.caption = reader.Unescape(fields[3]);
            for (const DialogTemplate &earlier : templates) {
                if (earlier.id == dialog.id)
                    reader.Fail("dialog id " + std::to_string(id) + " appears twice");
            }
            // Stored before its controls are read, so that templates.back() is the open dialog for
            // the 'control' records that follow.
            templates.push_back(std::move(dialog));
            open = true;
        } else if (kind == L"control") {
            if (!open)
                reader.Fail("'control' outside a dialog");
            if (fields.size() != 5)
                reader.Fail("expected 'control<TAB>id<TAB>class<TAB>style<TAB>text'");
            DialogControlTemplate control;
            long long id = reader.Number(fields[1], "id");
            // Unlike dialog ids, control ids may be -1 or 0, and repeats are not checked.
            if (id < -1 || id > 0xFFFF)
                reader.Fail("control id out of -1..65535");
            control.id = static_cast<int>(id);
            control.className = fields[2];
            if (control.className.empty())
                reader.Fail("empty control class");
            // WS_CHILD is forced because CreateWindowExW takes its menu argument as a control id
            // only for child windows.
            control.style = static_cast<DWORD>(reader.Number(fields[3], "style")) | WS_CHILD;
            control.text = reader.Unescape(fields[4]);
            templates.back().controls.push_back(std::move(control));
        } else if (kind == L"end") {
            if (!open || fields.size() != 1)
                reader.Fail("'end' without a dialog");
            open = false;
        } else {
            reader.Fail("unknown record '" + text::ToUtf8(kind) + "'");
        }
    }
    // Input that stops inside a dialog is refused, not accepted as a shorter template.
    if (open)
        reader.Fail("the last dialog has no 'end'");
    return templates;
}

void RegisterDialogTemplates(HMODULE module, std::vector<DialogTemplate> templates) {
    internal::TheRegistry<DialogTemplate>().Register(module, std::move(templates));
}

void UnregisterDialogTemplates(HMODULE module) {
    internal::TheRegistry<DialogTemplate>().Unregister(module);
}

const DialogTemplate *FindDialogTemplate(HMODULE module, UINT id) {
    return internal::TheRegistry<DialogTemplate>().Find(module, id);
}

// The lookup used by CDialog::Create and DoModal, which both treat a null result as an unknown
// template.
const DialogTemplate *FindDialogTemplate(UINT id) {
    return internal::TheRegistry<DialogTemplate>().FindInResourceChain(id);
}

// The object's own address identifies the module, which suits a static object that lies inside
// that module's image.
DialogTemplateRegistration::DialogTemplateRegistration(const wchar_t *text)
    : module_(win::ModuleFromAddress(this)) {
    RegisterDialogTemplates(module_, ParseDialogTemplates(text));
}

DialogTemplateRegistration::~DialogTemplateRegistration() { UnregisterDialogTemplates(module_); }

} // namespace lumarc::mfc
