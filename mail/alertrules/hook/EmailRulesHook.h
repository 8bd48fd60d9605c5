// The e-mail rules as a record hook on commit, for hosts that run the record store themselves
// (the demo and the tests): every committed action of a record creates the rules object, binds
// it to the record's session and hands it the record, as a schema's notification hook does.
#pragma once

#include <string>

namespace alertrules {

// Installs (or removes) the hook. COM must be initialised on the committing thread and the
// object model, the mail component and the rules object must be registered.
void InstallEmailRulesHook();
void RemoveEmailRulesHook();

// The automation error text of the hook's last run on this thread ("" when it succeeded).
std::wstring LastHookError();

} // namespace alertrules
