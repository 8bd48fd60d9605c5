// The bounds of one request's answer (runquery, runreport, runchart): its size, the store's
// answer bound in bytes of UTF-8, and the mail's time, counted from the request's start. The
// store cuts the rows a request reads at the same size; what passes either bound is answered with
// postrider's own words for it, so the sender learns that the answer is incomplete and why.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace lumarc::store {
class MailQueryScope;
}

namespace postrider {

// postrider's string table: the notices of an answer cut at its size or at the mail's time.
constexpr unsigned kAnswerTooLargeText = 30004;
constexpr unsigned kAnswerTooSlowText = 30005;

class AnswerLimits {
public:
    // Made inside the request's scope: the limits in force there are the mail's.
    explicit AnswerLimits(const lumarc::store::MailQueryScope &scope);

    // Counts `text` into the answer. Raises the size notice instead when the text, with room kept
    // for that notice, would take the answer past its bound.
    void Take(const std::wstring &text);
    // Raises the time notice once the mail's time is over.
    void CheckTime() const;
    // Raises the size notice when a run of the request was cut at the answer's size.
    void CheckCut() const;

private:
    [[noreturn]] void RaiseTooLarge() const;

    const lumarc::store::MailQueryScope &scope_;
    int64_t bytes_;   // 0: no bound
    int64_t seconds_; // 0: no limit
    std::chrono::steady_clock::time_point since_;
    std::wstring tooLarge_;
    int64_t kept_ = 0; // room kept for the size notice
    int64_t used_ = 0;
};

} // namespace postrider
