// postrider's own error numbers (the automation error base plus 3000 to 3012) and the source
// its field parser names. Errors travel as the mail runtime's BasicError.
#pragma once

#include "mail/basic_error.h"

namespace postrider {

using lumarc::mail::BasicError;
using lumarc::mail::Raise;

constexpr long kErrDefaultAction = lumarc::mail::kObjectErrorBase + 3000;
constexpr long kErrGetRecord = lumarc::mail::kObjectErrorBase + 3001;
constexpr long kErrRecordType = lumarc::mail::kObjectErrorBase + 3002;
constexpr long kErrRecordOperation = lumarc::mail::kObjectErrorBase + 3003;
constexpr long kErrFieldSyntax = lumarc::mail::kObjectErrorBase + 3004;
constexpr long kErrStringRange = lumarc::mail::kObjectErrorBase + 3005;
constexpr long kErrQueryName = lumarc::mail::kObjectErrorBase + 3008;
constexpr long kErrSetField = lumarc::mail::kObjectErrorBase + 3010;
// Not in the original table: a report job that never finishes.
constexpr long kErrReportTimeout = lumarc::mail::kObjectErrorBase + 3011;
// Nor this: a request's answer cut at its size or at the mail's time.
constexpr long kErrAnswerLimit = lumarc::mail::kObjectErrorBase + 3012;

constexpr wchar_t kHandlerSource[] = L"Postrider.MessageHandler";

} // namespace postrider
