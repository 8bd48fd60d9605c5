// Code pages over the platform's ICU converters: the sets of a code page are computed once per
// process and shared by every AdCodePage of that page.
#include "AdCodePage.h"

#include "AdMbcsString.h"
#include "KeMessage.h"
#include "KeMsgException.h"

#include <windows.h>

#include <lumarc/text.h>

#include <unicode/ucnv.h>

#include <map>
#include <mutex>
#include <string>

namespace {

// Passes the validity rule of its callers without a converter of its own: the Japanese
// converter of 932 serves it.
constexpr UINT kJapaneseAlias = 60932;
constexpr UINT kJapanese = 932;

UINT ServingCodePage(UINT codePage) { return codePage == kJapaneseAlias ? kJapanese : codePage; }

struct ConverterCloser {
    void operator()(UConverter *converter) const { ucnv_close(converter); }
};

void FillSet(const std::string &converterName, UConverterUnicodeSet which, icu::UnicodeSet &set) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> converter(
        ucnv_open(converterName.c_str(), &status));
    set.clear();
    if (U_FAILURE(status))
        return;
    ucnv_getUnicodeSet(converter.get(), set.toUSet(), which, &status);
    if (U_FAILURE(status))
        set.clear();
}

bool IsSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

} // namespace

struct AdCodePage::Sets {
    explicit Sets(const AdCharset &charset) : charset(charset) {
        // Not frozen: ICU copies keep the frozen state, and callers copy these sets to work on.
        FillSet(charset.getConverterName(), UCNV_ROUNDTRIP_SET, valid);
    }

    const AdCharset charset;
    icu::UnicodeSet valid;
    std::once_flag completeOnce;
    icu::UnicodeSet complete;

    // The one-way mappings count only where the platform's own conversion performs them, so
    // that everything in the complete set converts.
    void MakeComplete() {
        icu::UnicodeSet candidates;
        FillSet(charset.getConverterName(), UCNV_ROUNDTRIP_AND_FALLBACK_SET, candidates);
        candidates.removeAll(valid);
        complete = valid;
        for (int32_t range = 0; range < candidates.getRangeCount(); ++range) {
            for (UChar32 c = candidates.getRangeStart(range); c <= candidates.getRangeEnd(range);
                 ++c) {
                std::u16string units =
                    lumarc::text::ToUtf16(std::wstring(1, static_cast<wchar_t>(c)));
                AdMbcsString bytes;
                if (bytes.cvtFromUTF16(charset, units.data(), static_cast<int>(units.size()), 0))
                    complete.add(c);
            }
        }
    }
};

AdCodePage::AdCodePage(UINT codePage)
    : m_codePage(codePage == CP_ACP ? GetACP() : codePage), m_charset(ServingCodePage(m_codePage)) {
    if (!m_charset.isValid()) {
        CString text;
        text.Format(L"The code page %u is not installed on this system.", m_codePage);
        KeMessage message(text);
        message.SetType(KE_MSG_TYPE_ERROR);
        message.SetDest(KE_MSG_DEST_USER);
        ThrowKeMsgException(message);
    }
    m_sets = SharedSets(m_charset);
}

AdCodePage::AdCodePage(const AdCodePage &other) = default;

AdCodePage &AdCodePage::operator=(const AdCodePage &other) = default;

AdCodePage::~AdCodePage() = default;

UINT AdCodePage::GetCodePage() const { return m_codePage; }

CString AdCodePage::DisplayString() const {
    CString text;
    text.Format(L"%u (%S)", m_codePage, m_charset.getConverterName().c_str());
    return text;
}

AdCharset AdCodePage::GetCharset() const { return m_charset; }

const icu::UnicodeSet &AdCodePage::getValidSet() const { return m_sets->valid; }

void AdCodePage::getCompleteSet(icu::UnicodeSet &set) const {
    Sets &sets = *m_sets;
    std::call_once(sets.completeOnce, [&sets] { sets.MakeComplete(); });
    set = sets.complete;
}

BOOL AdCodePage::IsValidChar(UChar32 codePoint) const {
    return m_sets->valid.contains(codePoint) ? TRUE : FALSE;
}

AdCodePage AdCodePage::ClientCodePage() { return AdCodePage(GetACP()); }

void AdCodePage::UnicodeToCodePageSafe(const char16_t *units, int count, AdMbcsString &out,
                                       void * /*reserved*/) const {
    std::u16string safe;
    if (units) {
        size_t length =
            count >= 0 ? static_cast<size_t>(count) : std::char_traits<char16_t>::length(units);
        safe.reserve(length);
        for (size_t i = 0; i < length; ++i) {
            char16_t unit = units[i];
            if (!IsSurrogate(unit)) {
                safe += m_sets->valid.contains(unit) ? unit : u'?';
            } else if (unit <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 &&
                       units[i + 1] <= 0xDFFF) {
                UChar32 c = 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00);
                if (m_sets->valid.contains(c)) {
                    safe += unit;
                    safe += units[i + 1];
                } else {
                    safe += u'?';
                }
                ++i;
            } else {
                safe += u'?';
            }
        }
    }
    if (!out.cvtFromUTF16(m_charset, safe.data(), static_cast<int>(safe.size()), 0)) {
        // Only characters of the valid set are left, so the converter has nothing to refuse;
        // should it still, the substituting conversion keeps the promise never to fail.
        std::wstring wide = lumarc::text::FromUtf16(safe);
        out.cvtFromTchar(m_charset, wide.c_str(), 1);
    }
}

std::shared_ptr<AdCodePage::Sets> AdCodePage::SharedSets(const AdCharset &charset) {
    static std::mutex mutex;
    static std::map<UINT, std::shared_ptr<Sets>> known;
    std::lock_guard<std::mutex> lock(mutex);
    auto found = known.find(charset.getCodePage());
    if (found == known.end())
        found = known.emplace(charset.getCodePage(), std::make_shared<Sets>(charset)).first;
    return found->second;
}
