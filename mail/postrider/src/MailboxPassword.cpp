// Mailbox passwords: libsodium's secret box under a key file that only its owner may read.
#include "MailboxPassword.h"

#include "HandlerErrors.h"
#include "MRegistry.h"
#include "RegistryKey.h"

#include "lumarc/ReplacingFile.h"
#include "lumarc/codepage.h"
#include "lumarc/home.h"
#include "lumarc/text.h"
#include "mail/basic_strings.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cwchar>

namespace postrider {

namespace {

using MachineKey = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Holds one descriptor for the length of a scope, so every early return in ReadKey closes it. A
// failed open gives a negative number, which the destructor leaves alone.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            close(fd_);
    }
    // With copies, two owners would close the same number, and the second close could hit a
    // descriptor opened in between.
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::string KeyPath() { return lumarc::win::HomeDirectory() + "/machine.key"; }

bool ReadKey(const std::string &path, MachineKey &key) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, and
    // O_CLOEXEC keeps the descriptor from programs started by exec.
    FileDescriptor fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    // The checks ask the open descriptor and not the path, so the file that passes them is the one
    // that is read even if the name is replaced meanwhile.
    struct stat info {};
    // A key others can read protects nothing; refusing it keeps the stored passwords honest.
    if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & (S_IRWXG | S_IRWXO)) != 0 || info.st_size != static_cast<off_t>(key.size()))
        return false;
    // A short read counts as failure and may leave the key partly filled, so callers use it only
    // after true.
    return read(fd.get(), key.data(), key.size()) == static_cast<ssize_t>(key.size());
}

// Made once, through the one writer: the key is written at its temporary, its owner's alone from
// its making as every temporary is, takes 0600 (never the umask's wider bits) at its name, and is
// placed there only where none is yet, so two processes starting together agree on one key, and a
// process killed half-way leaves only a temporary no one else may read, which the next removes.
bool MakeKey(const std::string &path) {
    MachineKey key;
    crypto_secretbox_keygen(key.data());
    lumarc::files::ReplacingFile file(path);
    file.SetNewFileMode(S_IRUSR | S_IWUSR);
    int error = file.Open();
    if (error == 0)
        error = file.Write(key.data(), key.size());
    sodium_memzero(key.data(), key.size());
    if (error == 0)
        error = file.CommitAs(path);
    // EEXIST means another process placed its key first. That is success too: this key is dropped,
    // and LoadKey reads the one in place.
    return error == 0 || error == EEXIST;
}

// Sealing passes create as true, opening passes false, since a newly made key could not open
// anything sealed earlier.
bool LoadKey(MachineKey &key, bool create) {
    if (sodium_init() < 0)
        return false;
    const std::string path = KeyPath();
    if (ReadKey(path, key))
        return true;
    // A key file that is there but was refused by ReadKey is not replaced: a new key would make
    // the passwords sealed under the old one unreadable.
    if (!create || access(path.c_str(), F_OK) == 0)
        return false;
    return MakeKey(path) && ReadKey(path, key);
}

// Low byte first, so U+20AC becomes AC 20; UnprotectPassword joins the bytes in the same order.
std::vector<BYTE> Utf16Bytes(const std::wstring &text) {
    std::vector<BYTE> bytes;
    for (char16_t unit : lumarc::text::ToUtf16(text)) {
        bytes.push_back(static_cast<BYTE>(unit & 0xFF));
        bytes.push_back(static_cast<BYTE>(unit >> 8));
    }
    return bytes;
}

[[noreturn]] void RaiseTypeMismatch() { Raise(lumarc::mail::kErrTypeMismatch); }

// A 16-bit signed decimal number as the runtime converts text: blanks around it allowed.
long SixteenBitNumber(const std::wstring &piece) {
    const std::wstring trimmed = lumarc::mail::Trim(piece);
    if (trimmed.empty())
        RaiseTypeMismatch();
    wchar_t *end = nullptr;
    errno = 0;
    const long value = std::wcstol(trimmed.c_str(), &end, 10);
    if (errno != 0 || end == trimmed.c_str() || *end != L'\0')
        RaiseTypeMismatch();
    // "40000" is a well-formed number but lies above 32767, so it raises overflow, where "12a"
    // raises a type mismatch.
    if (value < SHRT_MIN || value > SHRT_MAX)
        Raise(lumarc::mail::kErrOverflow);
    return value;
}

} // namespace

// A reversible encoding, not a digest: with bhash "AB" becomes "65\n\n66\n\n", and without it that
// text turns back into "AB".
std::wstring HashPassword(const std::wstring &text, bool bhash) {
    if (bhash) {
        std::wstring encoded;
        for (char16_t unit : lumarc::text::ToUtf16(text)) {
            // Units from 0x8000 up are written as negative numbers, 0xFFFF as -1, which keeps them
            // in the range SixteenBitNumber accepts.
            const int value = unit >= 0x8000 ? static_cast<int>(unit) - 65536 : unit;
            encoded += std::to_wstring(value) + L"\n\n";
        }
        return encoded;
    }
    // Text without a pair of line feeds, the empty text included, is taken as not encoded and
    // returned unchanged.
    if (text.find(L"\n\n") == std::wstring::npos)
        return text;
    std::u16string units;
    std::wstring rest = text;
    while (!rest.empty()) {
        const size_t pair = rest.find(L"\n\n");
        if (pair == std::wstring::npos)
            RaiseTypeMismatch(); // text after the last pair
        const long value = SixteenBitNumber(rest.substr(0, pair));
        units += static_cast<char16_t>(value < 0 ? value + 65536 : value);
        rest.erase(0, pair + 2);
    }
    return lumarc::text::FromUtf16(units);
}

// The result is the nonce followed by the authentication tag and the ciphertext: 24 + 16 + 6 = 46
// bytes for "abc". Even an empty password gives 40 bytes, so an empty result can only mean that no
// key was available.
std::vector<BYTE> ProtectPassword(const std::wstring &password) {
    MachineKey key;
    if (!LoadKey(key, true))
        return {};
    const std::vector<BYTE> plain = Utf16Bytes(password);
    std::vector<BYTE> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                             plain.size());
    // A nonce must not repeat under one key, so each call draws a new one; it is not secret and
    // travels in front for the opening.
    randombytes_buf(sealed.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(sealed.data() + crypto_secretbox_NONCEBYTES, plain.data(), plain.size(),
                          sealed.data(), key.data());
    sodium_memzero(key.data(), key.size());
    return sealed;
}

std::optional<std::wstring> UnprotectPassword(const std::vector<BYTE> &protectedBytes) {
    // Without this check the two subtractions below could wrap round to huge sizes.
    if (protectedBytes.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;
    MachineKey key;
    if (!LoadKey(key, false))
        return std::nullopt;
    const size_t cipherSize = protectedBytes.size() - crypto_secretbox_NONCEBYTES;
    std::vector<BYTE> plain(cipherSize - crypto_secretbox_MACBYTES);
    // The tag is verified before anything is decrypted, so altered bytes or another key end in
    // nullopt, not in a garbled password.
    const int opened = crypto_secretbox_open_easy(
        plain.data(), protectedBytes.data() + crypto_secretbox_NONCEBYTES, cipherSize,
        protectedBytes.data(), key.data());
    sodium_memzero(key.data(), key.size());
    if (opened != 0 || plain.size() % 2 != 0)
        return std::nullopt;
    std::u16string units;
    for (size_t i = 0; i < plain.size(); i += 2)
        units += static_cast<char16_t>(plain[i] | (plain[i + 1] << 8));
    sodium_memzero(plain.data(), plain.size());
    return lumarc::text::FromUtf16(units);
}

// A missing key or value, an unknown type and a failed opening all give an empty text, which
// callers cannot tell from an empty password. A malformed encoded text value raises instead.
std::wstring ReadMailboxPassword(const std::wstring &mailbox) {
    const std::wstring path = std::wstring(kMailBoxesKey) + L"\\" + mailbox;
    DWORD type = 0;
    std::vector<BYTE> data;
    {
        RegistryKey key(HKEY_LOCAL_MACHINE, path, false);
        if (!key.get())
            return {};
        DWORD size = 0;
        // The first query passes no buffer and only learns the size; the second fetches the bytes.
        if (RegQueryValueExA(key.get(), "LMPassword", nullptr, &type, nullptr, &size) !=
                ERROR_SUCCESS ||
            size == 0)
            return {};
        data.resize(size);
        if (RegQueryValueExA(key.get(), "LMPassword", nullptr, &type, data.data(), &size) !=
            ERROR_SUCCESS)
            return {};
        // The second query sets size to the bytes it really delivered, so a value that shrank in
        // between leaves no zero padding behind.
        data.resize(size);
    }
    if (type == REG_BINARY)
        return UnprotectPassword(data).value_or(std::wstring());
    // A text value is fetched again as wide text and decoded by HashPassword, which also lets a
    // plain one through.
    if (type == REG_SZ) {
        std::wstring text;
        ReadRegistryValue(HKEY_LOCAL_MACHINE, path, L"LMPassword", text);
        return HashPassword(text, false);
    }
    return {};
}

// Sealing comes before the registry is touched, so without a key the stored value stays as it was.
bool WriteMailboxPassword(const std::wstring &mailbox, const std::wstring &password) {
    const std::vector<BYTE> sealed = ProtectPassword(password);
    if (sealed.empty())
        return false;
    RegistryKey key(HKEY_LOCAL_MACHINE, std::wstring(kMailBoxesKey) + L"\\" + mailbox, true);
    return key.get() && RegSetValueExA(key.get(), "LMPassword", 0, REG_BINARY, sealed.data(),
                                       static_cast<DWORD>(sealed.size())) == ERROR_SUCCESS;
}

} // namespace postrider
