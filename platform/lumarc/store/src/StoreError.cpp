// The engine's exception: a message number, named parameters and a diagnostic text.
#include "lumarc/store/StoreError.h"

#include "lumarc/text.h"

namespace lumarc::store {

// Builds the diagnostic text once, at construction, from the members and not the moved-from
// arguments, as in "store message 7 path=a.db: disk full". Fail and FailFileExists throw such an
// error, so neither returns to its caller.
StoreError::StoreError(int message, MessageParams params, std::string detail)
    : message_(message), params_(std::move(params)), detail_(std::move(detail)) {
    what_ = "store message " + std::to_string(message_);
    for (const auto &[name, value] : params_)
        what_ += " " + text::ToUtf8(name) + "=" + text::ToUtf8(value);
    if (!detail_.empty())
        what_ += ": " + detail_;
}

void Fail(int message, MessageParams params) { throw StoreError(message, std::move(params)); }

void FailFileExists(const std::wstring &path, const std::wstring &advice) {
    Fail(msg::kFileExists, {{L"path", path}, {L"advice", advice}});
}

} // namespace lumarc::store
