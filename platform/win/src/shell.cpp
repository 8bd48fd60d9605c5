// ShellExecuteW: open a document or an address with the command registered for its type, or
// with xdg-open when none is registered.
#include "shellapi.h"

#include "lumarc/cmdline.h"
#include "lumarc/text.h"
#include "process.h"
#include "winreg.h"

#include <cwctype>
#include <vector>

namespace {

constexpr INT_PTR kStarted = 42; // any value above 32 means success

class ScopedKey {
public:
    ScopedKey() = default;
    ~ScopedKey() {
        if (key_)
            RegCloseKey(key_);
    }
    ScopedKey(const ScopedKey &) = delete;
    ScopedKey &operator=(const ScopedKey &) = delete;
    PHKEY out() { return &key_; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

std::wstring DefaultValue(const std::wstring &path) {
    ScopedKey key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE, key.out()) !=
        ERROR_SUCCESS)
        return {};
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key.get(), nullptr, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    // size counts bytes of UTF-16; half of it in wchar_t always holds the text.
    std::vector<wchar_t> text(size / 2 + 1, L'\0');
    if (RegQueryValueExW(key.get(), nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(text.data()),
                         &size) != ERROR_SUCCESS)
        return {};
    return text.data();
}

// "http:", "mailto:" ...: a letter, then letters, digits, '+', '-' or '.', then ':'. One letter
// before the colon would be a drive, not a scheme.
std::wstring SchemeOf(const std::wstring &file) {
    size_t colon = file.find(L':');
    if (colon == std::wstring::npos || colon < 2 || !std::iswalpha(file[0]))
        return {};
    for (size_t i = 1; i < colon; ++i)
        if (!std::iswalnum(file[i]) && file[i] != L'+' && file[i] != L'-' && file[i] != L'.')
            return {};
    return file.substr(0, colon);
}

std::wstring ExtensionOf(const std::wstring &file) {
    size_t separator = file.find_last_of(L"/\\");
    size_t dot = file.rfind(L'.');
    if (dot == std::wstring::npos || (separator != std::wstring::npos && dot < separator))
        return {};
    return file.substr(dot);
}

std::wstring OpenCommandFor(const std::wstring &file) {
    const std::wstring verb = L"\\shell\\open\\command";
    std::wstring scheme = SchemeOf(file);
    if (!scheme.empty())
        return DefaultValue(scheme + verb);
    std::wstring extension = ExtensionOf(file);
    if (extension.empty())
        return {};
    std::wstring documentClass = DefaultValue(extension);
    if (!documentClass.empty()) {
        std::wstring command = DefaultValue(documentClass + verb);
        if (!command.empty())
            return command;
    }
    return DefaultValue(extension + verb);
}

// Puts the file in place of every %1 and %L inside one argument, so that it stays exactly that
// one argument whatever it contains. True when there was a placeholder.
bool PlaceFile(std::wstring &argument, const std::wstring &file) {
    bool placed = false;
    std::wstring result;
    for (size_t i = 0; i < argument.size(); ++i) {
        if (argument[i] == L'%' && i + 1 < argument.size() &&
            (argument[i + 1] == L'1' || argument[i + 1] == L'L' || argument[i + 1] == L'l')) {
            result += file;
            placed = true;
            ++i;
        } else {
            result.push_back(argument[i]);
        }
    }
    argument = std::move(result);
    return placed;
}

} // namespace

extern "C" {

HINSTANCE WINAPI ShellExecuteW(HWND, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters,
                               LPCWSTR directory, INT) {
    auto result = [](INT_PTR value) { return reinterpret_cast<HINSTANCE>(value); };
    if (!file || !*file) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return result(SE_ERR_FNF);
    }
    if (operation && *operation && lumarc::text::FoldCase(operation) != L"open") {
        SetLastError(ERROR_NO_ASSOCIATION);
        return result(SE_ERR_NOASSOC);
    }
    std::wstring target = file;
    std::wstring command = OpenCommandFor(target);
    lumarc::win::detail::StartRequest request;
    if (command.empty()) {
        request.arguments = {L"xdg-open", target};
    } else {
        bool placed = false;
        for (auto &argument : lumarc::win::SplitCommandLine(command)) {
            // "%*" stands for the caller's parameters, each its own argument.
            if (argument == L"%*") {
                if (parameters)
                    for (auto &parameter : lumarc::win::SplitCommandLine(parameters))
                        request.arguments.push_back(std::move(parameter));
                continue;
            }
            placed = PlaceFile(argument, target) || placed;
            request.arguments.push_back(std::move(argument));
        }
        // A command that does not say where the file goes gets it last.
        if (!placed)
            request.arguments.push_back(target);
    }
    if (directory && *directory)
        request.directory = lumarc::text::ToUtf8(directory);

    DWORD error = ERROR_SUCCESS;
    // The process object is dropped at once: nobody waits, and the reaper collects the child.
    if (!lumarc::win::detail::StartProcess(request, &error)) {
        SetLastError(error);
        if (command.empty())
            return result(SE_ERR_NOASSOC);
        return result(error == ERROR_ACCESS_DENIED ? SE_ERR_ACCESSDENIED : SE_ERR_FNF);
    }
    return result(kStarted);
}

HWND WINAPI GetDesktopWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10010)); }

} // extern "C"
