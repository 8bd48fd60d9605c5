// The document limits of bundlemove's readers (see XmlLimits.h).
#include "XmlLimits.h"

#include "AdXMLParser.h"

#include "lumarc/text.h"

#include <AdNumberText.h>

namespace lumarc::transport {

namespace {

constexpr int kDepthLimitReached = 29045;
constexpr int kEntityLimitReached = 29046;
// Past this, a size is "too large" whatever the limit; it keeps the sums from overflowing.
constexpr unsigned long long kTooLarge = AdXMLParser::kEntityTextLimit + 1ull;
// Entities nested deeper than this count as too large, which bounds the measuring itself.
constexpr int kNestingLimit = 64;

} // namespace

ElementDepth::ElementDepth() : ElementDepth(AdXMLParser::kElementDepthLimit, kDepthLimitReached) {}

ElementDepth::ElementDepth(unsigned int limit, int messageId)
    : m_limit(limit), m_messageId(messageId) {}

void ElementDepth::Enter() {
    if (++m_depth <= m_limit)
        return;
    KeMessage message(m_messageId);
    message.SetParam(L"limit", AdStr(static_cast<int>(m_limit)));
    throw XmlLimitReached{message};
}

void ElementDepth::Leave() {
    if (m_depth > 0)
        --m_depth;
}

void EntitySizes::Declare(const char16_t *name, const char16_t *value, size_t length) {
    // The first declaration of a name is the one that counts, as in the parser.
    m_values.emplace(name, value ? std::u16string(value, length) : std::u16string());
}

// A replacement text's own characters plus what every reference in it expands to. A
// reference to an entity that is not declared (amp, lt, ...) counts as its one character; a
// cycle, which the parser refuses on use, counts as too large.
unsigned long long EntitySizes::ExpandedSize(const std::u16string &name,
                                             std::map<std::u16string, unsigned long long> &known,
                                             int depth) const {
    auto found = known.find(name);
    if (found != known.end())
        return found->second;
    auto entity = m_values.find(name);
    if (entity == m_values.end())
        return 1;
    if (depth > kNestingLimit)
        return kTooLarge;
    known[name] = kTooLarge; // while it is being measured, a reference back to it is a cycle
    const std::u16string &value = entity->second;
    unsigned long long size = 0;
    for (size_t i = 0; i < value.size() && size < kTooLarge;) {
        size_t end = value[i] == u'&' ? value.find(u';', i) : std::u16string::npos;
        if (end == std::u16string::npos) {
            ++size;
            ++i;
            continue;
        }
        size += ExpandedSize(value.substr(i + 1, end - i - 1), known, depth + 1);
        i = end + 1;
    }
    if (size > kTooLarge)
        size = kTooLarge;
    known[name] = size;
    return size;
}

void EntitySizes::Check() const {
    std::map<std::u16string, unsigned long long> known;
    for (const auto &entity : m_values) {
        if (ExpandedSize(entity.first, known, 0) <= AdXMLParser::kEntityTextLimit)
            continue;
        KeMessage message(kEntityLimitReached);
        message.SetParam(L"name", CString(text::FromUtf16(entity.first).c_str()));
        message.SetParam(L"limit", AdStr(static_cast<int>(AdXMLParser::kEntityTextLimit)));
        throw XmlLimitReached{message};
    }
}

} // namespace lumarc::transport
