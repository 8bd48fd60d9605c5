// The library members of KeMessage and KeMsgHandler: state, text by number and the placeholder
// filling of FullMsg.
#include "KeMessage.h"

#include "lumarc/PlatformMessages.h"

#include <algorithm>
#include <cwchar>
#include <string>
#include <string_view>

namespace {

// Keeps a message as plain fields and an ordered parameter list, and builds the final text only
// when FullMsg is called. The setters just store and return the message, so calls chain, and text,
// parameters and delimiters may be set in any order before FullMsg. FullMsg leaves the message
// unchanged and can be called again after further changes. KeMsgHandler is independent of this and
// only holds its four words.
const wchar_t kDefaultDelim[] = L"%";

// Copies nothing, so the view holds only while the CString lives unchanged.
std::wstring_view View(const CString &text) {
    return std::wstring_view(static_cast<LPCWSTR>(text), static_cast<size_t>(text.GetLength()));
}

// "_path_" is framed and "path" is not. The size check keeps a single "_" from counting as both
// ends of a frame.
bool IsFramed(std::wstring_view name) {
    return name.size() >= 2 && name.front() == L'_' && name.back() == L'_';
}

// The value points into m_params, so a placeholder must not outlive the FullMsg call that builds
// it.
struct Placeholder {
    std::wstring text;
    const CString *value;
};

} // namespace

KeMessage::KeMessage() { Init(); }

// The number is kept even when no text is found; the text is then empty.
KeMessage::KeMessage(int number) {
    Init();
    m_id = number;
    lumarc::msg::LoadMessageText(static_cast<UINT>(number), m_text);
}

KeMessage::KeMessage(const CString &text) {
    Init();
    m_text = text;
}

KeMessage::KeMessage(const KeMessage &other) = default;
KeMessage &KeMessage::operator=(const KeMessage &other) = default;
KeMessage::~KeMessage() = default;

// The constructors rely on this for the number members, which have no initialisers of their own; a
// new field must be reset here too.
void KeMessage::Init() {
    m_id = 0;
    m_text.Empty();
    m_helpId = 0;
    m_helpModule.Empty();
    m_type = KE_MSG_TYPE_INFO;
    m_dest = KE_MSG_DEST_NONE;
    m_dmod.Empty();
    m_source.Empty();
    m_delivered = 0;
    m_beginDelim = kDefaultDelim;
    m_endDelim = kDefaultDelim;
    m_params.clear();
}

KeMessage &KeMessage::ID(int number) {
    m_id = number;
    return *this;
}

KeMessage &KeMessage::Msg(const CString &text) {
    m_text = text;
    return *this;
}

KeMessage &KeMessage::HelpID(int helpId) {
    m_helpId = helpId;
    return *this;
}

KeMessage &KeMessage::HelpModule(const CString &module) {
    m_helpModule = module;
    return *this;
}

KeMessage &KeMessage::Type(KeMsgType type) {
    m_type = type;
    return *this;
}

KeMessage &KeMessage::Dest(KeMsgDest dest) {
    m_dest = dest;
    return *this;
}

KeMessage &KeMessage::Dmod(const CString &dmod) {
    m_dmod = dmod;
    return *this;
}

KeMessage &KeMessage::Source(const wchar_t *file, const wchar_t *expr, int line) {
    std::wstring source = file ? file : L"";
    source += L"(" + std::to_wstring(line) + L")";
    if (expr && *expr) {
        source += L": ";
        source += expr;
    }
    m_source = source.c_str();
    return *this;
}

// Names are compared exactly as given, so "path" and "_path_" are two entries; FullMsg settles
// which of them fills the framed placeholder.
KeMessage &KeMessage::Param(const CString &name, const CString &value) {
    for (auto &param : m_params) {
        if (param.first == name) {
            param.second = value;
            return *this;
        }
    }
    m_params.emplace_back(name, value);
    return *this;
}

KeMessage &KeMessage::Delivered(int delivered) {
    m_delivered = delivered;
    return *this;
}

KeMessage &KeMessage::BeginDelim(const CString &delim) {
    m_beginDelim = delim;
    return *this;
}

KeMessage &KeMessage::EndDelim(const CString &delim) {
    m_endDelim = delim;
    return *this;
}

int KeMessage::ID() const { return m_id; }
const CString &KeMessage::Msg() const { return m_text; }
int KeMessage::HelpID() const { return m_helpId; }
const CString &KeMessage::HelpModule() const { return m_helpModule; }
KeMsgType KeMessage::Type() const { return m_type; }
KeMsgDest KeMessage::Dest() const { return m_dest; }
const CString &KeMessage::Dmod() const { return m_dmod; }
const CString &KeMessage::Source() const { return m_source; }
int KeMessage::Delivered() const { return m_delivered; }
CString KeMessage::BeginDelim() const { return m_beginDelim; }
CString KeMessage::EndDelim() const { return m_endDelim; }

CString &KeMessage::FullMsg(CString &out) const {
    const std::wstring_view begin = View(m_beginDelim);
    const std::wstring_view end = View(m_endDelim);

    // The framed forms of bare names go in first, so that a framed name set explicitly replaces
    // them below.
    std::vector<Placeholder> placeholders;
    // Keeps one entry for each placeholder text; the value added last wins.
    auto add = [&placeholders](std::wstring text, const CString *value) {
        for (auto &placeholder : placeholders) {
            if (placeholder.text == text) {
                placeholder.value = value;
                return;
            }
        }
        placeholders.push_back({std::move(text), value});
    };
    // With path=A and _path_=B, this loop adds "%_path_%" with A. The next one adds "%path%" with
    // A and then changes "%_path_%" to B, whichever parameter was set first.
    for (const auto &param : m_params) {
        const std::wstring_view name = View(param.first);
        if (!IsFramed(name))
            add(std::wstring(begin) + L"_" + std::wstring(name) + L"_" + std::wstring(end),
                &param.second);
    }
    for (const auto &param : m_params)
        add(std::wstring(begin) + std::wstring(View(param.first)) + std::wstring(end),
            &param.second);
    // Where two placeholders start at the same place, the longer one is meant.
    std::stable_sort(
        placeholders.begin(), placeholders.end(),
        [](const Placeholder &a, const Placeholder &b) { return a.text.size() > b.text.size(); });

    const std::wstring_view text = View(m_text);
    std::wstring result;
    result.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const Placeholder *match = nullptr;
        // Each placeholder text starts with the begin delimiter, so the list need not be searched
        // where that is absent.
        if (text.compare(pos, begin.size(), begin) == 0) {
            for (const auto &placeholder : placeholders) {
                if (text.compare(pos, placeholder.text.size(), placeholder.text) == 0) {
                    match = &placeholder;
                    // The first match is the longest, thanks to the sort. With delimiters "$" and
                    // "", names "path" and "pathname" both match at "$pathname", and "$pathname"
                    // is tried first.
                    break;
                }
            }
        }
        if (match) {
            // The value goes to the result and pos moves on in the source text, which is why
            // values are not scanned again. In "Row %n%" with n=3, the match at 4 appends "3" and
            // moves pos to 7.
            result.append(View(*match->value));
            pos += match->text.size();
        } else {
            // Only one character is copied, since a placeholder may start at the next: "%%n%" with
            // n=3 gives "%3".
            result.push_back(text[pos]);
            ++pos;
        }
    }
    out = result.c_str();
    return out;
}

CString KeMessage::FullMsg() const {
    CString out;
    FullMsg(out);
    return out;
}

KeMsgHandler::KeMsgHandler() : m_word0(0), m_word1(0), m_word2(0), m_word3(0) {}

KeMsgHandler::KeMsgHandler(DWORD word0, DWORD word1, DWORD word2, DWORD word3)
    : m_word0(word0), m_word1(word1), m_word2(word2), m_word3(word3) {}

KeMsgHandler::KeMsgHandler(const KeMsgHandler &other) = default;

// An index outside 0 to 3 answers 0, which a caller can't tell from a word that holds 0.
DWORD KeMsgHandler::GetWord(int index) const {
    switch (index) {
    case 0:
        return m_word0;
    case 1:
        return m_word1;
    case 2:
        return m_word2;
    case 3:
        return m_word3;
    default:
        return 0;
    }
}
