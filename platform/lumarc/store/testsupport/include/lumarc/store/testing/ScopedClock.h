// A settable clock for tests: while a ScopedClock lives, the store's "now" (history lines,
// periods that end now) is the time it holds, so tests write dated history.
#pragma once

#include "lumarc/store/Clock.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace lumarc::store::testing {

class ScopedClock {
public:
    // `local` is a local time in a form the store reads ("2025-01-31 09:30:00", "2025-01-31").
    explicit ScopedClock(const std::wstring &local) { Set(local); }
    ~ScopedClock() { SetFixedClock(std::nullopt); }
    ScopedClock(const ScopedClock &) = delete;
    ScopedClock &operator=(const ScopedClock &) = delete;

    void Set(const std::wstring &local) {
        std::optional<std::time_t> time = LocalTimeOf(local);
        ASSERT_TRUE(time.has_value()) << "not a date: " << std::string(local.begin(), local.end());
        now_ = *time;
        SetFixedClock(now_);
    }
    void Advance(std::time_t seconds) {
        now_ += seconds;
        SetFixedClock(now_);
    }
    std::time_t Time() const { return now_; }

private:
    std::time_t now_ = 0;
};

} // namespace lumarc::store::testing
