// The size and time of a request's answer, and the notices that tell the sender where it ended.
#include "AnswerLimits.h"

#include "HandlerErrors.h"
#include "TextUtil.h"

#include "lumarc/dllentry.h"
#include "lumarc/store/RunBounds.h"
#include "lumarc/text.h"
#include "mail/basic_strings.h"

#include "winbase.h"

namespace postrider {

namespace {

// A text of the string table of the library this code is part of (postrider's own, whichever
// text source the wizard uses), with `limit` in its place.
std::wstring HandlerText(unsigned id, int64_t limit) {
    const wchar_t *text = nullptr;
    const HINSTANCE own =
        lumarc::win::ModuleFromAddress(reinterpret_cast<const void *>(&HandlerText));
    const int length = LoadStringW(own, id, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || !text)
        return L"";
    return lumarc::mail::Replace(std::wstring(text, static_cast<size_t>(length)), L"%_limit_%",
                                 std::to_wstring(limit));
}

} // namespace

AnswerLimits::AnswerLimits(const lumarc::store::MailQueryScope &scope) : scope_(scope) {
    const lumarc::store::RunBounds limits = lumarc::store::RunBoundsInForce();
    bytes_ = limits.bytes;
    seconds_ = limits.seconds;
    since_ = limits.since;
    tooLarge_ = HandlerText(kAnswerTooLargeText, bytes_);
    kept_ = static_cast<int64_t>(Utf8Size(tooLarge_));
}

void AnswerLimits::Take(const std::wstring &text) {
    const int64_t size = static_cast<int64_t>(Utf8Size(text));
    if (bytes_ > 0 && used_ + size + kept_ > bytes_)
        RaiseTooLarge();
    used_ += size;
}

void AnswerLimits::CheckTime() const {
    if (seconds_ <= 0 || since_ == std::chrono::steady_clock::time_point{})
        return;
    if (std::chrono::steady_clock::now() - since_ > std::chrono::seconds(seconds_))
        Raise(kErrAnswerLimit, L"", HandlerText(kAnswerTooSlowText, seconds_));
}

void AnswerLimits::CheckCut() const {
    if (scope_.ResultCut())
        RaiseTooLarge();
}

void AnswerLimits::RaiseTooLarge() const { Raise(kErrAnswerLimit, L"", tooLarge_); }

} // namespace postrider
