// The store's one clock. Everything the store stamps with "now" (history lines, schema
// revisions, database registrations) and every query period that ends "now" reads it, so that
// tests can set it and get dated history without waiting for the calendar.
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace lumarc::store {

// The current time: the system's, unless a fixed time was set.
std::time_t Now();

// `Now()` as local time in the store's form "YYYY-MM-DD HH:MM:SS".
std::wstring NowTimestamp();

// Makes `Now()` answer `fixed` (a local time in the store's form, or a time_t) until reset with
// std::nullopt. For test support: the product never sets it.
void SetFixedClock(std::optional<std::time_t> fixed);

// The time_t of a local time in the store's canonical form; nullopt for anything else.
std::optional<std::time_t> LocalTimeOf(const std::wstring &canonical);

} // namespace lumarc::store
