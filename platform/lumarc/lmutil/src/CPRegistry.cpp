// CPRegistry over the platform registry: each call opens the current key for just what it
// needs, through a handle that closes itself.
#include "CPRegistry.h"

#include <winbase.h>
#include <winreg.h>

#include <string>

namespace {

// The path used when the one-argument constructor gets null; an empty path does not fall back to
// it.
const wchar_t kSettingsRoot[] = L"Software\\Velmora Software\\Lumarc\\Client";

// Owns at most one open registry handle for the length of a call, so each early return closes it.
// Copying is barred because two owners would close the same handle. Open and Create overwrite
// handle_ without closing what it held, so use just one of them, once, per object.
class Key {
public:
    Key() = default;
    ~Key() {
        if (handle_ != nullptr)
            RegCloseKey(handle_);
    }
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;

    bool Open(HKEY root, const CString &path, REGSAM rights) {
        return RegOpenKeyExW(root, path, 0, rights, &handle_) == ERROR_SUCCESS;
    }
    bool Create(HKEY root, const CString &path) {
        // An existing key is opened, a missing one is made. Read access is asked for as well
        // because SetRaw queries the value through this handle before it writes.
        return RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_READ | KEY_WRITE, nullptr, &handle_, nullptr) == ERROR_SUCCESS;
    }
    HKEY get() const { return handle_; }

private:
    HKEY handle_ = nullptr;
};

// Separators at either end carry no meaning, and doubled ones make no empty levels.
CString Trimmed(const wchar_t *path) {
    std::wstring out;
    for (const wchar_t *p = path; p != nullptr && *p != L'\0'; ++p) {
        // Drops a separator at the start or straight after another, so "\A\\B\" becomes "A\B\"
        // here and the loop below takes off the last one. Null yields an empty path.
        if (*p == L'\\' && (out.empty() || out.back() == L'\\'))
            continue;
        out += *p;
    }
    while (!out.empty() && out.back() == L'\\')
        out.pop_back();
    return CString(out.c_str());
}

const wchar_t *ValueName(const wchar_t *name) { return name != nullptr ? name : L""; }

} // namespace

const wchar_t *CPRegistry::SettingsRoot() { return kSettingsRoot; }

CPRegistry::CPRegistry(const wchar_t *path)
    : m_path(Trimmed(path != nullptr ? path : kSettingsRoot)) {}

CPRegistry::CPRegistry(HKEY root, const wchar_t *path) : m_root(root), m_path(Trimmed(path)) {}

BOOL CPRegistry::PushDirectory(const wchar_t *sub) {
    CString trimmed = Trimmed(sub);
    if (trimmed.IsEmpty())
        return FALSE;
    // A push only appends, so the old length is enough to undo it: "A\B" stores 3, pushing "C\D"
    // gives "A\B\C\D", and one pop cuts back to "A\B". A refused push stores nothing and must not
    // be matched by a pop.
    m_pushed.push_back(m_path.GetLength());
    m_path = m_path.IsEmpty() ? trimmed : m_path + L"\\" + trimmed;
    return TRUE;
}

BOOL CPRegistry::PopDirectory() {
    if (m_pushed.empty())
        return FALSE;
    m_path = m_path.Left(m_pushed.back());
    m_pushed.pop_back();
    return TRUE;
}

BOOL CPRegistry::SetPath(const wchar_t *path) {
    m_path = Trimmed(path);
    // The stored lengths belong to the old path and would cut the new one at the wrong place.
    m_pushed.clear();
    return TRUE;
}

CString CPRegistry::GetCurrentKeyName() const { return m_path; }

BOOL CPRegistry::GetValue(const wchar_t *name, DWORD &value) const {
    Key key;
    if (!key.Open(m_root, m_path, KEY_QUERY_VALUE))
        return FALSE;
    // The type first: the registry delivers a text as wide characters, more bytes than the size
    // it reports, so reading a short text into the DWORD would write past it.
    DWORD type = 0, data = 0, size = 0;
    if (RegQueryValueExW(key.get(), ValueName(name), nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof data)
        return FALSE;
    // Type and size are checked again because another writer may change the value between the two
    // queries. The caller's variable is set only after both succeed.
    if (RegQueryValueExW(key.get(), ValueName(name), nullptr, &type,
                         reinterpret_cast<LPBYTE>(&data), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof data)
        return FALSE;
    value = data;
    return TRUE;
}

BOOL CPRegistry::GetValue(const wchar_t *name, CString &value) const {
    Key key;
    if (!key.Open(m_root, m_path, KEY_QUERY_VALUE))
        return FALSE;
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key.get(), ValueName(name), nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return FALSE;
    // The size counts bytes of UTF-16; half of it in wchar_t always holds the text.
    std::wstring buffer(size / 2 + 1, L'\0');
    if (RegQueryValueExW(key.get(), ValueName(name), nullptr, &type,
                         reinterpret_cast<LPBYTE>(buffer.data()), &size) != ERROR_SUCCESS)
        return FALSE;
    // Copying up to the first null drops the stored terminator and the spare room. A REG_EXPAND_SZ
    // text is returned with its variables unexpanded.
    value = buffer.c_str();
    return TRUE;
}

BOOL CPRegistry::GetValue(const wchar_t *name, std::vector<BYTE> &value, DWORD maxSize) const {
    Key key;
    if (!key.Open(m_root, m_path, KEY_QUERY_VALUE))
        return FALSE;
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key.get(), ValueName(name), nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS ||
        type != REG_BINARY || size > maxSize)
        return FALSE;
    // Sized by the caller's limit, not the size just reported, so a value that grows between the
    // queries still fits up to maxSize; the resize below then cuts it to the bytes read.
    std::vector<BYTE> buffer(maxSize);
    size = maxSize;
    if (RegQueryValueExW(key.get(), ValueName(name), nullptr, &type, buffer.data(), &size) !=
            ERROR_SUCCESS ||
        type != REG_BINARY)
        return FALSE;
    buffer.resize(size);
    value = std::move(buffer);
    return TRUE;
}

// Shared by the SetValue overloads. The key is created first, so it exists afterwards even if no
// value is written.
BOOL CPRegistry::SetRaw(const wchar_t *name, DWORD type, const void *data, DWORD size, int mode) {
    Key key;
    if (!key.Create(m_root, m_path))
        return FALSE;
    // Only presence is asked, so a value of another type also counts as existing and stays; the
    // result is TRUE although nothing was written.
    if (mode == KeepExisting && RegQueryValueExW(key.get(), ValueName(name), nullptr, nullptr,
                                                 nullptr, nullptr) == ERROR_SUCCESS)
        return TRUE;
    return RegSetValueExW(key.get(), ValueName(name), 0, type, static_cast<const BYTE *>(data),
                          size) == ERROR_SUCCESS;
}

BOOL CPRegistry::SetValue(const wchar_t *name, DWORD value, int mode) {
    return SetRaw(name, REG_DWORD, &value, sizeof value, mode);
}

BOOL CPRegistry::SetValue(const wchar_t *name, const wchar_t *value, int mode) {
    const wchar_t *text = value != nullptr ? value : L"";
    // The registry wants bytes including the terminator: "ab" counts as three characters.
    const DWORD size = static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t));
    return SetRaw(name, REG_SZ, text, size, mode);
}

BOOL CPRegistry::SetValue(const wchar_t *name, const std::vector<BYTE> &value, int mode) {
    return SetRaw(name, REG_BINARY, value.data(), static_cast<DWORD>(value.size()), mode);
}

// Callers count index up from 0 until FALSE, which also covers a key that cannot be opened.
BOOL CPRegistry::EnumerateKeys(int index, CString &name) const {
    if (index < 0)
        return FALSE;
    Key key;
    if (!key.Open(m_root, m_path, KEY_ENUMERATE_SUB_KEYS))
        return FALSE;
    // A key name has at most 255 characters, plus the terminator; on return length excludes that
    // terminator.
    wchar_t buffer[256];
    DWORD length = 256;
    if (RegEnumKeyExW(key.get(), static_cast<DWORD>(index), buffer, &length, nullptr, nullptr,
                      nullptr, nullptr) != ERROR_SUCCESS)
        return FALSE;
    name = CString(buffer, static_cast<int>(length));
    return TRUE;
}
