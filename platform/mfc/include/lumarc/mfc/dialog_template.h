// Dialog templates as data. A module's templates live in a text file compiled into it
// (lumarc_dialog_templates in cmake/LumarcDialogs.cmake) that registers them under
// the module's handle while it is loaded, as string tables do; CDialog finds a template through
// the same resource chain as strings.
//
// The file, one record a line, fields separated by TABs ('#' lines and blank lines ignored;
// the escapes \n \t \r \\ in texts):
//   dialog   <id>  <style>  <caption>
//   control  <id>  <class>  <style>  <text>     (one per control, in tab order)
//   end
// Ids are decimal (a control may use -1); styles are decimal or 0x hexadecimal. WS_CHILD is
// implied for controls; a dialog without WS_CHILD is a popup.
#pragma once

#include "winuser.h"

#include <string>
#include <vector>

namespace lumarc::mfc {

struct DialogControlTemplate {
    int id = 0;
    std::wstring className;
    DWORD style = 0;
    std::wstring text;
};

struct DialogTemplate {
    UINT id = 0;
    DWORD style = 0;
    std::wstring caption;
    std::vector<DialogControlTemplate> controls;
};

// Parses a templates file; throws std::invalid_argument naming the line on a malformed one.
std::vector<DialogTemplate> ParseDialogTemplates(const std::wstring &text);

// Registers the templates of `module` (a later registration of an id replaces the earlier).
void RegisterDialogTemplates(HMODULE module, std::vector<DialogTemplate> templates);
void UnregisterDialogTemplates(HMODULE module);
// The module's template, or null. Valid while the module's registration stands.
const DialogTemplate *FindDialogTemplate(HMODULE module, UINT id);
// The template through the resource chain: the current module state's resource handle, its
// extension libraries, then the framework; null when none has it.
const DialogTemplate *FindDialogTemplate(UINT id);

// For generated sources: registers the parsed text for the module that holds the object.
class DialogTemplateRegistration {
public:
    explicit DialogTemplateRegistration(const wchar_t *text);
    ~DialogTemplateRegistration();
    DialogTemplateRegistration(const DialogTemplateRegistration &) = delete;
    DialogTemplateRegistration &operator=(const DialogTemplateRegistration &) = delete;

private:
    HMODULE module_;
};

} // namespace lumarc::mfc
