// Reading a stored form's layout block, and the layout of a record type without one.
#include "RFormLayout.h"

#include "RFormTexts.h"

#include <AdFieldDef.h>

#include "lumarc/text.h"

#include <set>
#include <string>
#include <string_view>

namespace lumarc::rform {
namespace {

// Turns a stored form's layout block into pages of field names, or lists a record type's own
// fields when the block names none. StoredForm finds the form by name, FromStoredForm takes its
// block, and FromBlock checks the header, decodes the text and feeds it line by line to a
// LayoutReader. The reader gathers the pages and the set of fields already placed, and its pages
// are taken only after the last line. Refusals go through Fail, which throws, so the code after a
// check relies on it.
constexpr unsigned char kMark[4] = {'F', 'O', 'R', 'M'};
constexpr unsigned kVersion = 1;

// Fields a person does not read on a form: the database id, and the history (the history dialog
// shows it).
bool ShownOnForms(AdFieldType_t type) { return type != AD_FIELD_DBID && type != AD_FIELD_HISTORY; }

class LayoutReader {
public:
    LayoutReader(AdEntityDef *entityDef, const CString &formName)
        : m_entityDef(entityDef), m_formName(formName) {}

    // Takes one line without its LF; `number` counts from 1 and serves only the refusal message.
    // Keywords must match exactly, so a blank before "page" makes the line unreadable.
    void Line(size_t number, std::wstring_view line) {
        if (!line.empty() && line.back() == L'\r')
            line.remove_suffix(1);
        if (line.find_first_not_of(L" \t") == std::wstring_view::npos)
            return;
        size_t tab = line.find(L'\t');
        std::wstring_view keyword = line.substr(0, tab);
        // Only the first tab splits the line, so later tabs stay in the value; "page" without a
        // tab gives a page with an empty caption.
        std::wstring_view value = tab == std::wstring_view::npos ? L"" : line.substr(tab + 1);
        if (keyword == L"page") {
            // Tested before the page is added: the 64th page is accepted, the 65th refused. A page
            // that Field made for early fields counts too.
            if (m_layout.size() >= RFormLayout::kMaxPages)
                Fail(kLayoutTooMany, {{L"_form_", m_formName}});
            m_layout.push_back({CString(std::wstring(value).c_str()), {}});
        } else if (keyword == L"field" && !value.empty()) {
            Field(value);
        } else {
            Fail(kLayoutLine, {{L"_form_", m_formName},
                               {L"_line_", CString(std::to_wstring(number).c_str())},
                               {L"_text_", CString(std::wstring(line).c_str())}});
        }
    }

    std::vector<RFormPage> Take() { return std::move(m_layout); }
    size_t Fields() const { return m_seen.size(); }

private:
    void Field(std::wstring_view name) {
        // Counts field lines, not fields shown, so unknown and repeated names use up the limit as
        // well; the 2001st field line is refused.
        if (++m_fieldLines > RFormLayout::kMaxFields)
            Fail(kLayoutTooMany, {{L"_form_", m_formName}});
        AdFieldDef *field = m_entityDef->GetFieldDef(std::wstring(name).c_str(), 0);
        if (field == nullptr || !ShownOnForms(field->GetFieldType()))
            return;
        CString spelled = field->GetName();
        // The first mention of a field decides its page and place; later ones are dropped.
        if (!m_seen.insert(text::FoldCase(spelled.GetString())).second)
            return;
        if (m_layout.empty())
            m_layout.push_back({m_formName, {}});
        m_layout.back().fields.push_back(spelled);
    }

    AdEntityDef *m_entityDef;
    CString m_formName;
    std::vector<RFormPage> m_layout;
    std::set<std::wstring> m_seen;
    size_t m_fieldLines = 0;
};

} // namespace
} // namespace lumarc::rform

using namespace lumarc::rform;

size_t RFormLayout::FieldCount() const {
    size_t count = 0;
    for (const RFormPage &page : m_pages)
        count += page.fields.size();
    return count;
}

RFormLayout RFormLayout::EveryField(AdEntityDef *entityDef, const CString &caption) {
    RFormLayout layout;
    RFormPage page{caption, {}};
    AdFieldDefSetPtr fields = entityDef->GetFieldDefs();
    for (int i = 0; i < fields->GetLength(); ++i) {
        AdFieldDef *field = fields->GetItem(i);
        if (field != nullptr && ShownOnForms(field->GetFieldType()))
            page.fields.push_back(field->GetName());
    }
    layout.m_pages.push_back(std::move(page));
    return layout;
}

RFormLayout RFormLayout::StoredForm(AdEntityDef *entityDef, const wchar_t *formName) {
    CString wanted(formName != nullptr ? formName : L"");
    AdFormDefSetPtr forms = entityDef->GetFormDefs();
    for (int i = 0; forms != nullptr && i < forms->GetLength(); ++i) {
        AdFormDef *form = forms->GetItem(i);
        if (form != nullptr && form->GetName().CompareNoCase(wanted) == 0)
            return FromStoredForm(form, entityDef);
    }
    Fail(kNoSuchForm, {{L"_name_", entityDef->GetName()}, {L"_form_", wanted}});
}

RFormLayout RFormLayout::FromStoredForm(AdFormDef *form, AdEntityDef *entityDef) {
    AdBlob *block = form->GetBlob(1);
    CString name = form->GetName();
    if (block == nullptr || block->GetSizeInBytes() == 0)
        Fail(kNotALayout, {{L"_form_", name}});
    return FromBlock(block->GetData(), static_cast<size_t>(block->GetSizeInBytes()), entityDef,
                     name);
}

RFormLayout RFormLayout::FromBlock(const unsigned char *bytes, size_t size, AdEntityDef *entityDef,
                                   const CString &formName) {
    if (size > kMaxBlockBytes)
        Fail(kLayoutTooLarge, {{L"_form_", formName}});
    // The mark and the version take eight bytes. With fewer, the reads below would run past the
    // end and size - 8 would wrap around.
    if (bytes == nullptr || size < 8 || !std::equal(kMark, kMark + 4, bytes))
        Fail(kNotALayout, {{L"_form_", formName}});
    // The bytes 01 00 00 00 give 1. Each byte is made unsigned before its shift, so a large top
    // byte does not run into a sign bit.
    unsigned version = static_cast<unsigned>(bytes[4]) | static_cast<unsigned>(bytes[5]) << 8 |
                       static_cast<unsigned>(bytes[6]) << 16 |
                       static_cast<unsigned>(bytes[7]) << 24;
    if (version != kVersion)
        Fail(kLayoutVersion,
             {{L"_form_", formName}, {L"_version_", CString(std::to_wstring(version).c_str())}});
    std::string_view body(reinterpret_cast<const char *>(bytes + 8), size - 8);
    std::wstring text = lumarc::text::FromUtf8(body);
    // Ill-formed UTF-8 reads as replacement characters, which would not write back the same.
    if (lumarc::text::ToUtf8(text) != body || text.find(L'\0') != std::wstring::npos)
        Fail(kLayoutNotUtf8, {{L"_form_", formName}});

    LayoutReader reader(entityDef, formName);
    size_t number = 0;
    // Runs once more when start equals the size: "a" followed by LF gives the line "a" and then an
    // empty one, which Line skips. Setting start to size + 1 ends the loop.
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        reader.Line(++number, std::wstring_view(text).substr(start, end - start));
        start = end + 1;
    }
    // Captions alone do not make a layout: pages read so far are dropped for a single page named
    // after the form.
    if (reader.Fields() == 0)
        return EveryField(entityDef, formName);
    RFormLayout layout;
    layout.m_pages = reader.Take();
    return layout;
}
