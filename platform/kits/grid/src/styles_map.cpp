// Base styles by id and their saved defaults.
#include "lumarc/grid/styles_map.h"

#include "lumarc/grid/profile.h"

IMPLEMENT_DYNAMIC(CGXStylesMap, CObject)

namespace {
constexpr wchar_t kStylesSection[] = L"Styles";
}

// A null class falls back to CGXStyle, so RegisterStyle can rely on m_pStyleClass being set.
CGXStylesMap::CGXStylesMap(CRuntimeClass *pStyleClass)
    : m_pStyleClass(pStyleClass != nullptr ? pStyleClass : RUNTIME_CLASS(CGXStyle)) {}

CGXStylesMap::~CGXStylesMap() = default;

// The map keeps ownership, and callers get a borrowed pointer. An id that is already present
// returns its existing style and ignores the new name.
CGXStyle *CGXStylesMap::RegisterStyle(WORD id, LPCTSTR name) {
    auto found = m_styles.find(id);
    if (found != m_styles.end())
        return found->second.style.get();
    CObject *made = m_pStyleClass->CreateObject();
    auto *style = dynamic_cast<CGXStyle *>(made);
    // The cast gives null both when CreateObject fails and when the object is not a CGXStyle. The
    // stray object is deleted and a plain CGXStyle takes its place.
    if (style == nullptr) {
        delete made;
        style = new CGXStyle;
    }
    Entry &entry = m_styles[id];
    entry.name = name;
    entry.style.reset(style);
    return style;
}

// The setters also run on styles that already exist, so calling this after ReadProfile overwrites
// these attributes with the defaults.
void CGXStylesMap::CreateStandardStyles() {
    CGXStyle *standard = RegisterStyle(GX_IDS_STYLE_STANDARD, L"Standard");
    standard->SetControl(GX_IDS_CTRL_STATIC)
        .SetEnabled(TRUE)
        .SetInterior(RGB(255, 255, 255))
        .SetTextColor(RGB(0, 0, 0))
        .SetFont(CGXFont().SetFaceName(L"System").SetSize(12).SetBold(FALSE));
    for (WORD id : {GX_IDS_STYLE_ROWHEADER, GX_IDS_STYLE_COLHEADER}) {
        CGXStyle *header =
            RegisterStyle(id, id == GX_IDS_STYLE_ROWHEADER ? L"Row Header" : L"Column Header");
        header->SetControl(GX_IDS_CTRL_HEADER)
            .SetEnabled(FALSE)
            .SetInterior(RGB(192, 192, 192))
            .SetHorizontalAlignment(DT_CENTER)
            .SetDraw3dFrame(TRUE);
    }
}

BOOL CGXStylesMap::LookupStyle(WORD id, CGXStyle *&pStyle) const {
    pStyle = LookupStyle(id);
    return pStyle != nullptr;
}

CGXStyle *CGXStylesMap::LookupStyle(WORD id) const {
    auto found = m_styles.find(id);
    return found == m_styles.end() ? nullptr : found->second.style.get();
}

CString CGXStylesMap::GetStyleName(WORD id) const {
    auto found = m_styles.find(id);
    return found == m_styles.end() ? CString() : found->second.name;
}

// Visits only registered styles, so registration must come first. Values are matched by name, not
// id; a style with no saved value stays as it is, and one match is enough to return TRUE.
BOOL CGXStylesMap::ReadProfile() {
    auto values = lumarc::grid::ReadProfileSection(kStylesSection);
    BOOL any = FALSE;
    for (auto &[id, entry] : m_styles) {
        auto saved = values.find(entry.name);
        if (saved == values.end())
            continue;
        entry.style->SetStyleString(saved->second);
        any = TRUE;
    }
    return any;
}

// Names are the keys here, so two ids sharing a name would leave just one saved value.
void CGXStylesMap::WriteProfile() const {
    std::map<CString, CString> values;
    for (const auto &[id, entry] : m_styles)
        values[entry.name] = entry.style->GetStyleString();
    lumarc::grid::WriteProfileSection(kStylesSection, values);
}

CGXStylesMap &CGXStylesMap::operator=(const CGXStylesMap &other) {
    // Without this check, clear() would empty the source before it is copied.
    if (this == &other)
        return *this;
    // Set before the loop, because RegisterStyle creates each new style from this class. The
    // contents are then assigned, so the two maps share no style objects.
    m_pStyleClass = other.m_pStyleClass;
    // Style pointers obtained from this map earlier must not be used after this.
    m_styles.clear();
    for (const auto &[id, entry] : other.m_styles)
        *RegisterStyle(id, entry.name) = *entry.style;
    return *this;
}
