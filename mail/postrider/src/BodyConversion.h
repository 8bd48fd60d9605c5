// Turns the body of an incoming mail into plain text: HTML and enriched-text mark-up is
// stripped, a multi-part body gives its first text part. A converter that fails hands back its
// input and reports the failure, so the mail is still handled with the unconverted text.
#pragma once

#include "mail/basic_error.h"

#include <functional>
#include <string>

namespace postrider {

// Told about a conversion that failed: the error and the default answer text for it.
using ConversionFailure =
    std::function<void(const lumarc::mail::BasicError &error, const wchar_t *defaultText)>;

class BodyConverter {
public:
    explicit BodyConverter(ConversionFailure onFailure) : onFailure_(std::move(onFailure)) {}

    std::wstring GetMessageBody(const std::wstring &body) const;
    // `start` is the 1-based position where the conversion begins.
    std::wstring HtmlToText(const std::wstring &text, long start) const;
    std::wstring ExtractMimePart(const std::wstring &text, long start) const;

private:
    ConversionFailure onFailure_;
};

} // namespace postrider
