// Building the browser's command line. Formatting the whole template at once would paste the
// address into the command line as raw text, where its quotes and blanks would start new
// arguments; formatting each argument on its own and quoting the result keeps it one argument.
#include "BrowserCommand.h"

#include "LocalMemory.h"

#include <lumarc/cmdline.h>
#include <winbase.h>

#include <cstdarg>

namespace helpjump {
namespace {

// The formatting reads one insert per number from the argument array, which holds only the
// address; an insert numbered 2 or more would read past it, so such a template is refused.
bool InsertsOnlyTheAddress(const std::wstring &argument) {
    for (size_t i = 0; i + 1 < argument.size(); ++i) {
        if (argument[i] != L'%')
            continue;
        wchar_t next = argument[++i];
        if (next < L'1' || next > L'9')
            continue; // "%%", "%n", "%0", "%." and the like insert nothing
        int number = next - L'0';
        if (i + 1 < argument.size() && argument[i + 1] >= L'0' && argument[i + 1] <= L'9')
            number = number * 10 + (argument[++i] - L'0');
        if (number != 1)
            return false;
    }
    return true;
}

std::optional<std::wstring> FormatArgument(const std::wstring &argument, const wchar_t *url) {
    if (!InsertsOnlyTheAddress(argument))
        return std::nullopt;
    DWORD_PTR inserts[] = {reinterpret_cast<DWORD_PTR>(url)};
    wchar_t *formatted = nullptr;
    SetLastError(ERROR_SUCCESS);
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY |
                                      FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                  argument.c_str(), 0, 0, reinterpret_cast<LPWSTR>(&formatted), 0,
                                  reinterpret_cast<va_list *>(inserts));
    LocalPtr<wchar_t> owned(formatted);
    // An argument may format to nothing (an empty address); only a set error is a failure.
    if (length == 0 && GetLastError() != ERROR_SUCCESS)
        return std::nullopt;
    return owned ? std::wstring(owned.get(), length) : std::wstring();
}

} // namespace

std::optional<std::wstring> BuildBrowserCommandLine(const wchar_t *commandTemplate,
                                                    const wchar_t *url) {
    std::wstring commandLine;
    bool first = true;
    for (const std::wstring &argument : lumarc::win::SplitCommandLine(commandTemplate)) {
        std::optional<std::wstring> formatted = FormatArgument(argument, url);
        if (!formatted)
            return std::nullopt;
        if (!first)
            commandLine += L' ';
        commandLine += lumarc::win::QuoteArgument(*formatted);
        first = false;
    }
    return commandLine;
}

} // namespace helpjump
