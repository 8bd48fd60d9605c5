// The stored password of a mailbox account: protected with the machine's own key (the stand-in
// for the system's data protection bound to the local machine) and kept as REG_BINARY, or an
// older text form decoded by HashPassword.
#pragma once

#include "windows.h"

#include <optional>
#include <string>
#include <vector>

namespace postrider {

// bhash false: decodes the text form (numbers of UTF-16 code units each ended by LF LF; a text
// without LF LF is the password itself); a bad piece raises type mismatch (13).
// bhash true: makes that text form.
std::wstring HashPassword(const std::wstring &text, bool bhash);

// Encrypts with the machine key ($LUMARC_HOME/machine.key, made once with mode 0600).
// Empty on failure (no key can be made).
std::vector<BYTE> ProtectPassword(const std::wstring &password);
// nullopt when the bytes were not protected with this machine's key or the key is unusable
// (missing, or readable by others than its owner).
std::optional<std::wstring> UnprotectPassword(const std::vector<BYTE> &protectedBytes);

// The mailbox's LMPassword by its type: REG_BINARY unprotected (a value that cannot be
// unprotected reads as empty), REG_SZ decoded by HashPassword, absent empty.
std::wstring ReadMailboxPassword(const std::wstring &mailbox);
// Writes the protected form as REG_BINARY; false when nothing could be written.
bool WriteMailboxPassword(const std::wstring &mailbox, const std::wstring &password);

} // namespace postrider
