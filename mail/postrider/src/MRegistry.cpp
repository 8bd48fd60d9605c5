// Registry access of the mailbox settings, through the ANSI interface as the settings' format
// requires.
#include "MRegistry.h"

#include "RegistryKey.h"

#include "lumarc/codepage.h"

#include <cstring>
#include <vector>

namespace postrider {

namespace {

// Reads and writes the mailbox settings as ANSI strings in the local machine's registry. The
// setting functions build a path from mailbox and record type and pass it to WriteText or
// ReadOrEmpty, and a RegistryKey is opened for that single access; its destructor closes the
// handle on each return. Failure comes back as false, nullopt or an empty text, so callers of
// GetMailboxSetting and GetTypeSetting cannot tell a missing setting from an empty one.
std::string Ansi(const std::wstring &text) { return lumarc::win::ToCodePage(CP_ACP, text); }

std::wstring MailboxPath(const std::wstring &mailbox) {
    return std::wstring(kMailBoxesKey) + L"\\" + mailbox;
}

bool WriteText(const std::wstring &path, const std::wstring &name, const std::wstring &text) {
    // Opening with create also adds the missing keys of the path, so a first save needs no setup.
    RegistryKey key(HKEY_LOCAL_MACHINE, path, true);
    if (!key.get())
        return false;
    const std::string data = Ansi(text);
    // The length counts the terminating NUL, as REG_SZ data expects.
    return RegSetValueExA(key.get(), Ansi(name).c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE *>(data.c_str()),
                          static_cast<DWORD>(data.size() + 1)) == ERROR_SUCCESS;
}

std::wstring ReadOrEmpty(const std::wstring &path, const std::wstring &name) {
    std::wstring text;
    if (!ReadRegistryValue(HKEY_LOCAL_MACHINE, path, name, text))
        return {};
    return text;
}

} // namespace

// A failed open shows only as a null get(), which callers test before they use the key.
RegistryKey::RegistryKey(HKEY root, const std::wstring &path, bool create) {
    const std::string ansi = Ansi(path);
    const LSTATUS status =
        create ? RegCreateKeyExA(root, ansi.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_ALL_ACCESS, nullptr, &key_, nullptr)
               : RegOpenKeyExA(root, ansi.c_str(), 0, KEY_READ, &key_);
    // Keeps the destructor from closing a handle that was not opened.
    if (status != ERROR_SUCCESS)
        key_ = nullptr;
}

RegistryKey::~RegistryKey() {
    if (key_)
        RegCloseKey(key_);
}

bool ReadRegistryValue(HKEY root, const std::wstring &path, const std::wstring &name,
                       std::wstring &text) {
    RegistryKey key(root, path, false);
    if (!key.get())
        return false;
    const std::string ansiName = Ansi(name);
    DWORD type = 0;
    DWORD size = 0;
    // The first query has no buffer and yields type and size; the second fetches the data.
    LSTATUS status = RegQueryValueExA(key.get(), ansiName.c_str(), nullptr, &type, nullptr, &size);
    if (status != ERROR_SUCCESS || size == 0)
        return false;
    std::wstring read;
    if (type == REG_SZ) {
        // The spare zero byte ends the text even when the stored data has no terminator.
        std::vector<BYTE> data(size + 1, 0);
        status = RegQueryValueExA(key.get(), ansiName.c_str(), nullptr, &type, data.data(), &size);
        if (status != ERROR_SUCCESS)
            return false;
        // The size counts the terminator: the text is what stands before it.
        const char *bytes = reinterpret_cast<const char *>(data.data());
        read = lumarc::win::FromCodePage(CP_ACP, std::string(bytes, strnlen(bytes, size)));
    }
    // Reached for other types too: the caller's text is then emptied and the result is still true.
    text = read;
    return true;
}

bool ReadRegistryDword(HKEY root, const std::wstring &path, const std::wstring &name,
                       DWORD &value) {
    RegistryKey key(root, path, false);
    if (!key.get())
        return false;
    const std::string ansiName = Ansi(name);
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key.get(), ansiName.c_str(), nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS ||
        size == 0)
        return false;
    // The caller's value stays as it was, so a default set beforehand survives; AddAttachments
    // relies on this.
    if (type != REG_DWORD)
        return true;
    DWORD read = 0;
    // Reset to the buffer's four bytes, so larger data makes the query fail instead of overrunning
    // `read`.
    size = sizeof(read);
    if (RegQueryValueExA(key.get(), ansiName.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE *>(&read), &size) != ERROR_SUCCESS)
        return false;
    value = read;
    return true;
}

std::optional<std::wstring> GetRegistryString(HKEY root, const std::wstring &path,
                                              const std::wstring &name) {
    RegistryKey key(root, path, false);
    if (!key.get())
        return std::nullopt;
    const std::string ansiName = Ansi(name);
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key.get(), ansiName.c_str(), nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS ||
        size == 0)
        return std::nullopt;
    std::vector<BYTE> data(size, 0);
    if (RegQueryValueExA(key.get(), ansiName.c_str(), nullptr, &type, data.data(), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    // A stored 32-bit number 1 is the bytes 01 00 00 00 and gives a text of one character with
    // code 1, the value ErrorAnswer looks for in NotifyAdmin.
    const char *bytes = reinterpret_cast<const char *>(data.data());
    // Data of any type reads this way: a 32-bit number gives the text of its bytes.
    return lumarc::win::FromCodePage(CP_ACP, std::string(bytes, strnlen(bytes, size)));
}

std::wstring GetMailboxSetting(const std::wstring &mailbox, const std::wstring &name) {
    return ReadOrEmpty(MailboxPath(mailbox), name);
}

bool WriteMailboxSetting(const std::wstring &mailbox, const std::wstring &name,
                         const std::wstring &text) {
    return WriteText(MailboxPath(mailbox), name, text);
}

std::wstring GetTypeSetting(const std::wstring &mailbox, const std::wstring &type,
                            const std::wstring &name) {
    // The type's key lies directly below the key of its mailbox.
    return ReadOrEmpty(MailboxPath(mailbox) + L"\\" + type, name);
}

bool WriteTypeSetting(const std::wstring &mailbox, const std::wstring &type,
                      const std::wstring &name, const std::wstring &text) {
    return WriteText(MailboxPath(mailbox) + L"\\" + type, name, text);
}

std::wstring GetInternalUsage() { return ReadOrEmpty(kMailBoxesKey, L"InternalUsage"); }

} // namespace postrider
