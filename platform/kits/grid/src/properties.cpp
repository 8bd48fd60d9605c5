// Grid properties, the page header/footer cells and their saved defaults.
#include "lumarc/grid/properties.h"

#include "lumarc/grid/profile.h"

#include <cwchar>

// Holds the look and print settings of a grid, with sparse cell tables for the page header and
// footer, and carries them to and from the settings store. WriteProfile turns the settings into
// one map of names and texts, and ReadProfile looks them up again under the same names. Styles
// travel as the strings that CGXStyle writes and parses. A name changed in just one of the two
// methods is not found on reading, and the setting then keeps its current value.
IMPLEMENT_DYNAMIC(CGXProperties, CObject)

namespace {

constexpr wchar_t kPropertiesSection[] = L"Properties";

CString Number(long value) {
    CString text;
    text.Format(L"%ld", value);
    return text;
}

// The fallback serves a missing name only; a text that does not start with a number reads as 0, as
// wcstol has it.
long ReadNumber(const std::map<CString, CString> &values, const wchar_t *name, long fallback) {
    auto found = values.find(CString(name));
    return found == values.end() ? fallback : std::wcstol(found->second.GetString(), nullptr, 10);
}

// Header and footer cells as "row,col" keys with style texts.
void WriteCells(std::map<CString, CString> &values, const wchar_t *prefix, const CGXData &data) {
    // The header cell at row 1, column 2 is stored under "Header1,2".
    for (const auto &[cell, style] : data.Cells()) {
        CString name;
        name.Format(L"%ls%lu,%lu", prefix, cell.first, cell.second);
        values[name] = style.GetStyleString();
    }
}

void ReadCells(const std::map<CString, CString> &values, const wchar_t *prefix, CGXData &data) {
    CString start(prefix);
    bool cleared = false;
    for (const auto &[name, text] : values) {
        if (name.Left(start.GetLength()) != start)
            continue;
        // The old cells go when the first name with the prefix turns up, so a store without such
        // names leaves the present cells alone.
        if (!cleared) {
            data.RemoveAll();
            cleared = true;
        }
        unsigned long row = 0, col = 0;
        // For "Header1,2" the rest after the prefix is "1,2", which gives row 1 and column 2. A
        // name that does not yield both numbers is skipped.
        if (std::swscanf(name.Mid(start.GetLength()).GetString(), L"%lu,%lu", &row, &col) != 2)
            continue;
        CGXStyle style;
        style.SetStyleString(text);
        data.StoreStyleRowCol(row, col, &style, gxCopy);
    }
}

} // namespace

// A null style removes the cell, and removing a cell that is not there still returns TRUE.
// Otherwise the style is merged into the cell's own by the rules of CGXStyle::ChangeStyle, with
// operator[] first making an empty style for a new cell.
BOOL CGXData::StoreStyleRowCol(ROWCOL row, ROWCOL col, const CGXStyle *pStyle, GXModifyType mt) {
    auto key = std::make_pair(row, col);
    if (pStyle == nullptr) {
        m_cells.erase(key);
        return TRUE;
    }
    m_cells[key].ChangeStyle(*pStyle, mt);
    return TRUE;
}

BOOL CGXData::GetStyleRowCol(ROWCOL row, ROWCOL col, CGXStyle &style) const {
    auto found = m_cells.find(std::make_pair(row, col));
    if (found == m_cells.end()) {
        // On a miss the caller's style is cleared, so leftovers of an earlier call cannot pass for
        // the cell's attributes.
        style.Free();
        return FALSE;
    }
    style = found->second;
    return TRUE;
}

CString CGXData::GetValueRowCol(ROWCOL row, ROWCOL col) const {
    CGXStyle style;
    // The result can be ignored: for a missing cell the style is simply an empty one.
    GetStyleRowCol(row, col, style);
    return style.GetValue();
}

CGXProperties::CGXProperties() {
    m_colors[GX_COLOR_GRIDLINES] = RGB(192, 192, 192);
    m_colors[GX_COLOR_BACKGROUND] = RGB(255, 255, 255);
    m_colors[GX_COLOR_FIXEDLINES] = RGB(0, 0, 0);
}

// CObject cannot be copied, so the base is built anew and operator= brings over the members.
CGXProperties::CGXProperties(const CGXProperties &other) : CObject() { *this = other; }

// Members are copied one by one. A new member needs a line here, one in operator== and, if it is
// to be saved, one each in ReadProfile and WriteProfile.
CGXProperties &CGXProperties::operator=(const CGXProperties &other) {
    if (this == &other)
        return *this;
    for (int i = 0; i < GX_COLOR_COUNT; ++i)
        m_colors[i] = other.m_colors[i];
    m_markRowHeader = other.m_markRowHeader;
    m_markColHeader = other.m_markColHeader;
    m_display3dButtons = other.m_display3dButtons;
    m_horzLines = other.m_horzLines;
    m_vertLines = other.m_vertLines;
    m_printRowHeaders = other.m_printRowHeaders;
    m_printColHeaders = other.m_printColHeaders;
    m_printFrame = other.m_printFrame;
    for (int i = 0; i < 4; ++i)
        m_margins[i] = other.m_margins[i];
    m_centerHorz = other.m_centerHorz;
    m_centerVert = other.m_centerVert;
    m_header = other.m_header;
    m_footer = other.m_footer;
    m_userProps = other.m_userProps;
    return *this;
}

// A default font that is already there is kept; otherwise an empty style takes its place, so that
// the entry exists.
void CGXProperties::AddDefaultUserProperties() {
    if (!HasUserProperty(GX_IDS_UA_DEFAULTFONT))
        AddUserProperty(GX_IDS_UA_DEFAULTFONT, CGXStyle());
}

void CGXProperties::AddUserProperty(WORD id, const CGXStyle &style) { m_userProps[id] = style; }

void CGXProperties::SetUserProperty(WORD id, const CGXStyle &style) { m_userProps[id] = style; }

// An unknown id yields one shared empty style, made on the first call. A known id yields the
// stored entry itself, not a copy, so later changes to that entry show through the reference.
const CGXStyle &CGXProperties::GetUserProperty(WORD id) const {
    static const CGXStyle empty;
    auto found = m_userProps.find(id);
    return found == m_userProps.end() ? empty : found->second;
}

// An index outside 0 to GX_COLOR_COUNT - 1 reads as black, and SetColor ignores such an index.
COLORREF CGXProperties::GetColor(int index) const {
    return index >= 0 && index < GX_COLOR_COUNT ? m_colors[index] : RGB(0, 0, 0);
}

void CGXProperties::SetColor(int index, COLORREF color) {
    if (index >= 0 && index < GX_COLOR_COUNT)
        m_colors[index] = color;
}

// The array order is top, left, bottom, right; GetMargins and both profile methods use the same
// indexes.
void CGXProperties::SetMargins(int top, int left, int bottom, int right) {
    m_margins[0] = top;
    m_margins[1] = left;
    m_margins[2] = bottom;
    m_margins[3] = right;
}

void CGXProperties::GetMargins(int &top, int &left, int &bottom, int &right) const {
    top = m_margins[0];
    left = m_margins[1];
    bottom = m_margins[2];
    right = m_margins[3];
}

// Each number falls back to the member's present value, so a store that has just some of the names
// changes just those. An empty or unreadable section returns FALSE and changes nothing.
BOOL CGXProperties::ReadProfile() {
    auto values = lumarc::grid::ReadProfileSection(kPropertiesSection);
    if (values.empty())
        return FALSE;
    for (int i = 0; i < GX_COLOR_COUNT; ++i) {
        CString name;
        name.Format(L"Color%d", i);
        // Colours are stored as decimal numbers: white, RGB(255, 255, 255), is "16777215".
        m_colors[i] =
            static_cast<COLORREF>(ReadNumber(values, name, static_cast<long>(m_colors[i])));
    }
    // For this and the other flags a stored number other than 0 means on.
    m_markRowHeader = ReadNumber(values, L"MarkRowHeader", m_markRowHeader) != 0;
    m_markColHeader = ReadNumber(values, L"MarkColHeader", m_markColHeader) != 0;
    m_display3dButtons = ReadNumber(values, L"Display3dButtons", m_display3dButtons) != 0;
    m_horzLines = ReadNumber(values, L"DisplayHorzLines", m_horzLines) != 0;
    m_vertLines = ReadNumber(values, L"DisplayVertLines", m_vertLines) != 0;
    m_printRowHeaders = ReadNumber(values, L"PrintRowHeaders", m_printRowHeaders) != 0;
    m_printColHeaders = ReadNumber(values, L"PrintColHeaders", m_printColHeaders) != 0;
    m_printFrame = ReadNumber(values, L"PrintFrame", m_printFrame) != 0;
    m_margins[0] = static_cast<int>(ReadNumber(values, L"MarginTop", m_margins[0]));
    m_margins[1] = static_cast<int>(ReadNumber(values, L"MarginLeft", m_margins[1]));
    m_margins[2] = static_cast<int>(ReadNumber(values, L"MarginBottom", m_margins[2]));
    m_margins[3] = static_cast<int>(ReadNumber(values, L"MarginRight", m_margins[3]));
    m_centerHorz = ReadNumber(values, L"CenterHorizontal", m_centerHorz) != 0;
    m_centerVert = ReadNumber(values, L"CenterVertical", m_centerVert) != 0;
    ReadCells(values, L"Header", m_header);
    ReadCells(values, L"Footer", m_footer);
    for (const auto &[name, text] : values) {
        // 12 is the length of "UserProperty", and the digits after it are the id: "UserProperty7"
        // sets property 7. Unlike the header and footer cells, properties that the store does not
        // name are kept.
        if (name.Left(12) != L"UserProperty")
            continue;
        CGXStyle style;
        style.SetStyleString(text);
        m_userProps[static_cast<WORD>(std::wcstol(name.Mid(12).GetString(), nullptr, 10))] = style;
    }
    return TRUE;
}

// Saves each setting whether or not it differs from its default, so a later change of the defaults
// does not alter what is read back from a saved section.
void CGXProperties::WriteProfile() const {
    std::map<CString, CString> values;
    for (int i = 0; i < GX_COLOR_COUNT; ++i) {
        CString name;
        name.Format(L"Color%d", i);
        values[name] = Number(static_cast<long>(m_colors[i]));
    }
    values[L"MarkRowHeader"] = Number(m_markRowHeader);
    values[L"MarkColHeader"] = Number(m_markColHeader);
    values[L"Display3dButtons"] = Number(m_display3dButtons);
    values[L"DisplayHorzLines"] = Number(m_horzLines);
    values[L"DisplayVertLines"] = Number(m_vertLines);
    values[L"PrintRowHeaders"] = Number(m_printRowHeaders);
    values[L"PrintColHeaders"] = Number(m_printColHeaders);
    values[L"PrintFrame"] = Number(m_printFrame);
    values[L"MarginTop"] = Number(m_margins[0]);
    values[L"MarginLeft"] = Number(m_margins[1]);
    values[L"MarginBottom"] = Number(m_margins[2]);
    values[L"MarginRight"] = Number(m_margins[3]);
    values[L"CenterHorizontal"] = Number(m_centerHorz);
    values[L"CenterVertical"] = Number(m_centerVert);
    WriteCells(values, L"Header", m_header);
    WriteCells(values, L"Footer", m_footer);
    // Number turns the id into the decimal digits that ReadProfile takes from the end of the name.
    for (const auto &[id, style] : m_userProps)
        values[L"UserProperty" + Number(id)] = style.GetStyleString();
    lumarc::grid::WriteProfileSection(kPropertiesSection, values);
}

bool CGXProperties::operator==(const CGXProperties &o) const {
    for (int i = 0; i < GX_COLOR_COUNT; ++i)
        if (m_colors[i] != o.m_colors[i])
            return false;
    for (int i = 0; i < 4; ++i)
        if (m_margins[i] != o.m_margins[i])
            return false;
    // The cell tables and user properties come last, so they are compared only when the plain
    // flags before them agree.
    return m_markRowHeader == o.m_markRowHeader && m_markColHeader == o.m_markColHeader &&
           m_display3dButtons == o.m_display3dButtons && m_horzLines == o.m_horzLines &&
           m_vertLines == o.m_vertLines && m_printRowHeaders == o.m_printRowHeaders &&
           m_printColHeaders == o.m_printColHeaders && m_printFrame == o.m_printFrame &&
           m_centerHorz == o.m_centerHorz && m_centerVert == o.m_centerVert &&
           m_header == o.m_header && m_footer == o.m_footer && m_userProps == o.m_userProps;
}
