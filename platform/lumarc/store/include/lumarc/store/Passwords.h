// Password hashes of the schema repository's users: salted libsodium crypto_pwhash strings.
//
// A hash string names its own parameters, so a hash made with lower limits still verifies
// correctly. New hashes use the interactive limits unless the process asks for the minimum ones
// (tests do, to stay fast): through SetPasswordHashStrength or the environment variable
// LUMARC_PWHASH_LIMITS=minimum.
#pragma once

#include <string>
#include <string_view>

namespace lumarc::store {

enum class PasswordHashStrength { Interactive, Minimum };

void SetPasswordHashStrength(PasswordHashStrength strength);
PasswordHashStrength CurrentPasswordHashStrength();

// A new salted hash of the password. An empty password hashes like any other text.
std::string HashPassword(std::wstring_view password);

// True when the password matches the hash; a malformed hash never matches.
bool VerifyPassword(const std::string &hash, std::wstring_view password);

} // namespace lumarc::store
