// The limits every reader of bundlemove puts on a document, whatever its parser: how deep its
// elements nest and how much text its entities may produce. A reader's parser callbacks feed
// them; a limit that is reached throws XmlLimitReached, which the reader turns into its message.
#pragma once

#include <KeMessage.h>

#include <map>
#include <string>

namespace lumarc::transport {

struct XmlLimitReached {
    KeMessage message;
};

// Counts the open elements; entering one past the depth limit throws. By default the limit is
// the readers' element depth (29045); a reader that counts some elements apart gives their own
// limit and message, whose %limit% is that limit.
class ElementDepth {
public:
    ElementDepth();
    ElementDepth(unsigned int limit, int messageId);
    void Enter();
    void Leave();
    void Reset() { m_depth = 0; }

private:
    unsigned int m_depth = 0;
    unsigned int m_limit;
    int m_messageId;
};

// The general entities a document declares. Once its declarations have been read, Check
// throws when one of them would expand, nested entities included, to more characters than the
// limit; so no reference anywhere in the document, in text or in an attribute value, can make
// the parser build a larger text.
class EntitySizes {
public:
    void Declare(const char16_t *name, const char16_t *value, size_t length);
    void Check() const;
    void Reset() { m_values.clear(); }

private:
    unsigned long long ExpandedSize(const std::u16string &name,
                                    std::map<std::u16string, unsigned long long> &known,
                                    int depth) const;

    std::map<std::u16string, std::u16string> m_values;
};

} // namespace lumarc::transport
