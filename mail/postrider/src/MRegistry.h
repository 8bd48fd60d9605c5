// The mailbox settings in the local machine's registry: the reader-wide options, one key per
// mailbox with its logon values and one subkey per record type with its reply defaults. Every
// string goes through the system code page. No function here raises or shows anything.
#pragma once

#include "windows.h"

#include <optional>
#include <string>

namespace postrider {

constexpr wchar_t kMailBoxesKey[] = L"SOFTWARE\\Velmora Software\\Email\\MailBoxes";
constexpr wchar_t kReaderOptionsKey[] = L"SOFTWARE\\Velmora Software\\Email\\ReaderOptions";

// A REG_SZ value as text. True when the value exists with a non-zero size; the text is empty
// for a value of another type.
bool ReadRegistryValue(HKEY root, const std::wstring &path, const std::wstring &name,
                       std::wstring &text);
// True when the value exists with a non-zero size; `value` is set only for a REG_DWORD.
bool ReadRegistryDword(HKEY root, const std::wstring &path, const std::wstring &name, DWORD &value);
// Any value's bytes read as ANSI text and cut at the first NUL; nullopt when the key or the
// value is missing or holds no data.
std::optional<std::wstring> GetRegistryString(HKEY root, const std::wstring &path,
                                              const std::wstring &name);

std::wstring GetMailboxSetting(const std::wstring &mailbox, const std::wstring &name);
// Creates the key when missing. Silent about a failed write; the result tells the wizard,
// which says so to its user.
bool WriteMailboxSetting(const std::wstring &mailbox, const std::wstring &name,
                         const std::wstring &text);
std::wstring GetTypeSetting(const std::wstring &mailbox, const std::wstring &type,
                            const std::wstring &name);
bool WriteTypeSetting(const std::wstring &mailbox, const std::wstring &type,
                      const std::wstring &name, const std::wstring &text);
std::wstring GetInternalUsage();

} // namespace postrider
