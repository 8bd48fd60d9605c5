// The store's clock (see Clock.h).
#include "lumarc/store/Clock.h"

#include "lumarc/store/ValueText.h"

#include <atomic>
#include <cwchar>

namespace lumarc::store {
namespace {

// A fixed time, or kSystem. Atomic: reading connections of other threads may ask for "now".
constexpr int64_t kSystem = INT64_MIN;
std::atomic<int64_t> g_fixed{kSystem};

} // namespace

std::time_t Now() {
    int64_t fixed = g_fixed.load(std::memory_order_relaxed);
    return fixed == kSystem ? std::time(nullptr) : static_cast<std::time_t>(fixed);
}

std::wstring NowTimestamp() {
    // Every commit stamps its history line; within one second the text is the same.
    thread_local std::time_t last = static_cast<std::time_t>(-1);
    thread_local std::wstring text;
    std::time_t now = Now();
    if (now != last) {
        std::tm local{};
        localtime_r(&now, &local);
        wchar_t buffer[32];
        std::wcsftime(buffer, 32, L"%Y-%m-%d %H:%M:%S", &local);
        text = buffer;
        last = now;
    }
    return text;
}

void SetFixedClock(std::optional<std::time_t> fixed) {
    g_fixed.store(fixed ? static_cast<int64_t>(*fixed) : kSystem, std::memory_order_relaxed);
}

std::optional<std::time_t> LocalTimeOf(const std::wstring &text) {
    std::optional<std::wstring> canonical = CanonicalDateTime(text);
    if (!canonical)
        return std::nullopt;
    std::tm local{};
    if (std::swscanf(canonical->c_str(), L"%d-%d-%d %d:%d:%d", &local.tm_year, &local.tm_mon,
                     &local.tm_mday, &local.tm_hour, &local.tm_min, &local.tm_sec) != 6)
        return std::nullopt;
    local.tm_year -= 1900;
    local.tm_mon -= 1;
    // Daylight saving unknown: mktime decides, so the text comes back as given.
    local.tm_isdst = -1;
    std::time_t time = std::mktime(&local);
    if (time == static_cast<std::time_t>(-1))
        return std::nullopt;
    return time;
}

} // namespace lumarc::store
