// The command line that starts the browser on an address, made from the registered open command.
#pragma once

#include <optional>
#include <string>

namespace helpjump {

// Formats each argument of `commandTemplate` with the system's message formatting, "%1" being
// `url`, and joins the results quoted so that the started program receives exactly those
// arguments: the address stays one argument whatever quotes or blanks it holds. Empty when the
// formatting rejects an argument (an insert other than %1, a malformed insert).
std::optional<std::wstring> BuildBrowserCommandLine(const wchar_t *commandTemplate,
                                                    const wchar_t *url);

} // namespace helpjump
