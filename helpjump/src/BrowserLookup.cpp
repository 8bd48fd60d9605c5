// The one-time registry lookup of the browser command.
#include "BrowserLookup.h"

#include <lumarc/text.h>
#include <winbase.h>
#include <winreg.h>

#include <cwchar>

namespace helpjump {
namespace {

// Both buffers hold 1000 bytes of UTF-16: 500 units with the terminator. Text is wchar_t here,
// so the buffers count 500 characters while the registry calls are told 1000 bytes.
constexpr LONG kBufferBytes = 1000;
constexpr size_t kBufferCharacters = kBufferBytes / 2;

const wchar_t kOpenCommandPath[] = L"\\shell\\open\\command";

} // namespace

void BrowserLookup::Run() {
    if (lookedUp_)
        return;
    lookedUp_ = true;
    commandTemplate_.reset(
        reinterpret_cast<wchar_t *>(LocalAlloc(LPTR, kBufferCharacters * sizeof(wchar_t))));
    if (!commandTemplate_)
        return;

    wchar_t key[kBufferCharacters];
    LONG size = kBufferBytes;
    if (RegQueryValueW(HKEY_CLASSES_ROOT, L".htm", key, &size) != ERROR_SUCCESS)
        return;
    // A class name that leaves no room in the 1000 bytes for the path of its open command is a
    // failed lookup, measured in UTF-16 units as the registry measures it.
    if (lumarc::text::Utf16Length(key) + lumarc::text::Utf16Length(kOpenCommandPath) >=
        kBufferCharacters)
        return;
    std::wcscat(key, kOpenCommandPath);

    size = kBufferBytes;
    if (RegQueryValueW(HKEY_CLASSES_ROOT, key, commandTemplate_.get(), &size) != ERROR_SUCCESS)
        return;
    commandFound_ = true;
    useShell_ = LOBYTE(GetVersion()) >= 4;
}

void BrowserLookup::Reset() {
    lookedUp_ = false;
    commandFound_ = false;
    useShell_ = false;
    commandTemplate_.reset();
}

} // namespace helpjump
