// Password hashing over libsodium's crypto_pwhash_str (Argon2id).
#include "lumarc/store/Passwords.h"

#include "lumarc/store/StoreError.h"

#include "lumarc/text.h"

#include <sodium.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace lumarc::store {
namespace {

// -1: not chosen yet (the environment decides on first use).
std::atomic<int> g_strength{-1};

void EnsureSodium() {
    // The static runs sodium_init once, even when several threads arrive together, and keeps the
    // outcome: after a failure, later calls throw too. An already started library returns 1, hence
    // the test for >= 0.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw StoreError(msg::kDatabaseFailure, {{L"detail", L"libsodium failed to start"}},
                         "sodium_init failed");
}

} // namespace

// Affects later hashes only; stored ones still verify, since each carries the limits it was made
// with.
void SetPasswordHashStrength(PasswordHashStrength strength) {
    g_strength = static_cast<int>(strength);
}

PasswordHashStrength CurrentPasswordHashStrength() {
    int value = g_strength.load();
    // The variable is read only while the value is negative, so changing it after the first use
    // has no effect. Unset, or anything but exactly "minimum", gives Interactive.
    if (value < 0) {
        const char *limits = std::getenv("LUMARC_PWHASH_LIMITS");
        value = (limits && std::strcmp(limits, "minimum") == 0)
                    ? static_cast<int>(PasswordHashStrength::Minimum)
                    : static_cast<int>(PasswordHashStrength::Interactive);
        g_strength = value;
    }
    return static_cast<PasswordHashStrength>(value);
}

std::string HashPassword(std::wstring_view password) {
    EnsureSodium();
    std::string utf8 = text::ToUtf8(password);
    bool minimum = CurrentPasswordHashStrength() == PasswordHashStrength::Minimum;
    unsigned long long ops =
        minimum ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    size_t mem = minimum ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    char hash[crypto_pwhash_STRBYTES];
    // Each call draws a new salt, so equal passwords give different strings: check them with
    // VerifyPassword, not by comparing.
    if (crypto_pwhash_str(hash, utf8.data(), utf8.size(), ops, mem) != 0) {
        sodium_memzero(utf8.data(), utf8.size());
        throw StoreError(msg::kDatabaseFailure,
                         {{L"detail", L"password hashing ran out of memory"}},
                         "crypto_pwhash_str failed");
    }
    sodium_memzero(utf8.data(), utf8.size());
    return std::string(hash);
}

bool VerifyPassword(const std::string &hash, std::wstring_view password) {
    EnsureSodium();
    // crypto_pwhash_STRBYTES counts the closing zero: at 128, the longest hash let through has 127
    // characters.
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    std::string utf8 = text::ToUtf8(password);
    // Salt and limits come from the hash itself; a malformed one gives false, as a wrong password
    // does.
    bool ok = crypto_pwhash_str_verify(hash.c_str(), utf8.data(), utf8.size()) == 0;
    sodium_memzero(utf8.data(), utf8.size());
    return ok;
}

} // namespace lumarc::store
