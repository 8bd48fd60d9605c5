// The notification mail settings over the registry store.
#include "KeMailMsg.h"

#include "lumarc/text.h"

#include <windows.h>

#include <string>

namespace {

// Loads the mail settings from the registry once, at construction, and serves the getters from
// fields. A setter changes its field and then writes that one value under m_root, opening the key
// anew each time through RegistryKey. Reading does not follow m_root: Load tries the user's key
// and then the machine's.
const wchar_t kSettingsKey[] = L"Software\\Velmora Software\\Email\\Notification";

// An open registry key, closed with its scope.
class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey() {
        if (key_)
            RegCloseKey(key_);
    }
    RegistryKey(const RegistryKey &) = delete;
    RegistryKey &operator=(const RegistryKey &) = delete;

    // Meant for one successful open per object, since another would overwrite the handle the
    // destructor closes. Load calls it again only after a failure.
    bool Open(HKEY root) {
        return RegOpenKeyExW(root, kSettingsKey, 0, KEY_READ, &key_) == ERROR_SUCCESS;
    }
    // Opens the key when it exists and creates it otherwise, so a first write needs no
    // preparation.
    bool Create(HKEY root) {
        return RegCreateKeyExW(root, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                               nullptr) == ERROR_SUCCESS;
    }
    HKEY Get() const { return key_; }

    CString Text(const wchar_t *name) const {
        DWORD type = 0, size = 0;
        // The first query asks only for type and size. A missing value, another type or an empty
        // one reads as an empty string.
        if (RegQueryValueExW(key_, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
            type != REG_SZ || size == 0)
            return CString();
        // Sizes count bytes of UTF-16 with the terminator.
        std::wstring buffer(size / 2 + 1, L'\0');
        // The buffer is zero-filled and one element longer than the data, so it ends properly even
        // if the stored text has no terminator: 8 bytes give 5 elements, the last of them null.
        DWORD bytes = size;
        if (RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<LPBYTE>(&buffer[0]),
                             &bytes) != ERROR_SUCCESS)
            return CString();
        return CString(buffer.c_str());
    }
    bool Number(const wchar_t *name, DWORD *value) const {
        DWORD type = 0, size = sizeof(DWORD);
        return RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<LPBYTE>(value),
                                &size) == ERROR_SUCCESS &&
               type == REG_DWORD;
    }

private:
    HKEY key_ = nullptr;
};

} // namespace

KeMailMsg::KeMailMsg() : m_root(HKEY_CURRENT_USER) { Load(); }

KeMailMsg::~KeMailMsg() = default;

// Picks one key for the whole set, with no merging by value: once the user's key opens, a text
// missing there reads as empty even if the machine key has it.
void KeMailMsg::Load() {
    RegistryKey key;
    m_isMachineDefault = 0;
    if (!key.Open(HKEY_CURRENT_USER)) {
        m_isMachineDefault = 1;
        // With neither key the fields keep their initial values: sending on, texts empty, marked
        // as machine defaults.
        if (!key.Open(HKEY_LOCAL_MACHINE))
            return;
    }
    DWORD active = 1;
    // A missing SendActive, or one that is not a DWORD, counts as on.
    m_sendActive = key.Number(L"SendActive", &active) ? static_cast<int>(active) : 1;
    m_smtpHost = key.Text(L"SMTPHost");
    m_defaultFrom = key.Text(L"DefaultFrom");
    m_realName = key.Text(L"RealName");
    m_transport = key.Text(L"Transport");
    m_mapiProfile = key.Text(L"MAPIProfile");
}

int KeMailMsg::IsHKLMDefaultSetting() { return m_isMachineDefault; }
int KeMailMsg::GetSendActive() { return m_sendActive; }
void KeMailMsg::GetSMTPHost(CString &value) { value = m_smtpHost; }
void KeMailMsg::GetDefaultFrom(CString &value) { value = m_defaultFrom; }
void KeMailMsg::GetRealName(CString &value) { value = m_realName; }
void KeMailMsg::GetTransport(CString &value) { value = m_transport; }
void KeMailMsg::GetMAPIProfile(CString &value) { value = m_mapiProfile; }

// Affects later writes only; the values already loaded stay as they are.
void KeMailMsg::SetRegRootPath(HKEY root) { m_root = root; }

void KeMailMsg::WriteText(const wchar_t *name, const CString &value) {
    RegistryKey key;
    if (!key.Create(m_root))
        return;
    std::wstring text(static_cast<const wchar_t *>(value));
    // Sizes count bytes of UTF-16 with the terminator.
    RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                   static_cast<DWORD>((lumarc::text::Utf16Length(text) + 1) * 2));
}

void KeMailMsg::WriteNumber(const wchar_t *name, DWORD value) {
    RegistryKey key;
    if (key.Create(m_root))
        RegSetValueExW(key.Get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value),
                       sizeof value);
}

void KeMailMsg::SetSendActive(int active) {
    m_sendActive = active;
    WriteNumber(L"SendActive", static_cast<DWORD>(active));
}
void KeMailMsg::SetSMTPHost(const wchar_t *value) {
    // Null is taken as empty text, here and in the other text setters.
    m_smtpHost = value ? value : L"";
    WriteText(L"SMTPHost", m_smtpHost);
}
void KeMailMsg::SetDefaultFrom(const wchar_t *value) {
    m_defaultFrom = value ? value : L"";
    WriteText(L"DefaultFrom", m_defaultFrom);
}
void KeMailMsg::SetRealName(const wchar_t *value) {
    m_realName = value ? value : L"";
    WriteText(L"RealName", m_realName);
}
void KeMailMsg::SetTransport(const wchar_t *value) {
    m_transport = value ? value : L"";
    WriteText(L"Transport", m_transport);
}
void KeMailMsg::SetMAPIProfile(const wchar_t *value) {
    m_mapiProfile = value ? value : L"";
    WriteText(L"MAPIProfile", m_mapiProfile);
}

// Writes all six values because Load takes the user's key as a whole; a key holding only some
// would show the others as empty. Zero does nothing and removes no settings.
void KeMailMsg::SetDefaultSetting(int own) {
    if (!own)
        return;
    // The values shown become the user's own set, complete, under the root.
    WriteNumber(L"SendActive", static_cast<DWORD>(m_sendActive));
    WriteText(L"SMTPHost", m_smtpHost);
    WriteText(L"DefaultFrom", m_defaultFrom);
    WriteText(L"RealName", m_realName);
    WriteText(L"Transport", m_transport);
    WriteText(L"MAPIProfile", m_mapiProfile);
    // Only a set written under the current user is one that Load would find first, so with another
    // root the flag stays as it was.
    if (m_root == HKEY_CURRENT_USER)
        m_isMachineDefault = 0;
}
