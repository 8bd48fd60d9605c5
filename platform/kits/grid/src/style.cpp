// Styles and fonts: attribute sets that compose, and their text form for the settings store.
#include "lumarc/grid/style.h"

#include <cmath>
#include <cwchar>
#include <map>
#include <mutex>
#include <utility>

// Keeps fonts and cell styles as sparse sets of attributes: a bit in m_include, or a flag in the
// font, says whether an attribute is set, and a value without its mark does not count. ChangeStyle
// combines two styles by these marks, with a mode that decides which side wins. GetStyleString and
// SetStyleString turn a style into "key=value;" text and back, with Escape and SplitPairs as
// matching halves that tell separators inside a value from real ones. The table of character sets
// by face name is shared by the process under a mutex.
IMPLEMENT_DYNCREATE(CGXStyle, CObject)

namespace {

std::mutex &FaceTableMutex() {
    static std::mutex mutex;
    return mutex;
}

// Keys are face names in lower case. Callers hold FaceTableMutex while they use the table.
std::map<CString, BYTE> &FaceTable() {
    static std::map<CString, BYTE> table;
    return table;
}

// Makes a text fit to stand between separators: a;b becomes a\;b, and a line feed becomes a
// backslash and the letter n. The backslash is escaped too, or SplitPairs could not tell a literal
// one from the start of an escape.
CString Escape(const CString &text) {
    CString out;
    for (int i = 0; i < text.GetLength(); ++i) {
        wchar_t c = text[i];
        if (c == L';' || c == L'=' || c == L'\\')
            out += L'\\';
        if (c == L'\n') {
            out += L"\\n";
            continue;
        }
        out += c;
    }
    return out;
}

// Splits "k=v;k=v" honouring the escapes of Escape.
std::vector<std::pair<CString, CString>> SplitPairs(const CString &text) {
    std::vector<std::pair<CString, CString>> pairs;
    CString key, value;
    bool inValue = false;
    auto flush = [&]() {
        // A pair counts once it has a key or an equals sign, so the empty stretch after a closing
        // semicolon adds nothing, while "Value=" still gives a pair with an empty value.
        if (!key.IsEmpty() || inValue)
            pairs.emplace_back(key, value);
        key.Empty();
        value.Empty();
        inValue = false;
    };
    for (int i = 0; i < text.GetLength(); ++i) {
        wchar_t c = text[i];
        // An escaped character goes straight into the key or value, past the separator tests
        // below. A single backslash at the very end has nothing to escape and is kept as text.
        if (c == L'\\' && i + 1 < text.GetLength()) {
            wchar_t next = text[++i];
            wchar_t literal = next == L'n' ? L'\n' : next;
            (inValue ? value : key) += literal;
        } else if (c == L';') {
            flush();
        } else if (c == L'=' && !inValue) {
            // Just the first plain equals sign parts key from value; later ones belong to the
            // value.
            inValue = true;
        } else {
            (inValue ? value : key) += c;
        }
    }
    // Takes in the last pair when the text does not end with a semicolon.
    flush();
    return pairs;
}

long ToLong(const CString &text) { return std::wcstol(text.GetString(), nullptr, 10); }

} // namespace

// ---- CGXFont ----

CGXFont &CGXFont::SetFaceName(LPCTSTR face) {
    m_face = face;
    m_hasFace = TRUE;
    return *this;
}

CGXFont &CGXFont::SetSize(double points) {
    m_size = points;
    m_hasSize = TRUE;
    return *this;
}

CGXFont &CGXFont::SetBold(BOOL bold) {
    m_bold = bold;
    m_hasBold = TRUE;
    return *this;
}

CGXFont &CGXFont::SetItalic(BOOL italic) {
    m_italic = italic;
    m_hasItalic = TRUE;
    return *this;
}

CGXFont &CGXFont::SetUnderline(BOOL underline) {
    m_underline = underline;
    m_hasUnderline = TRUE;
    return *this;
}

// Sets every attribute of the font from the LOGFONT, except that a height of 0, which asks for a
// default, leaves the size as it was.
CGXFont &CGXFont::SetLogFont(const LOGFONT &logFont) {
    SetFaceName(logFont.lfFaceName);
    if (logFont.lfHeight != 0)
        SetSize(std::abs(logFont.lfHeight) * 72.0 / 96.0);
    // The weight shrinks to a yes or no: FW_BOLD and heavier count as bold, lighter weights as not
    // bold.
    SetBold(logFont.lfWeight >= FW_BOLD);
    SetItalic(logFont.lfItalic != 0);
    SetUnderline(logFont.lfUnderline != 0);
    return *this;
}

// Lays the attributes that other has set over this font and keeps the rest, so a font with just
// bold set changes nothing but the boldness.
CGXFont &CGXFont::ChangeFont(const CGXFont &other) {
    if (other.m_hasFace)
        SetFaceName(other.m_face);
    if (other.m_hasSize)
        SetSize(other.m_size);
    if (other.m_hasBold)
        SetBold(other.m_bold);
    if (other.m_hasItalic)
        SetItalic(other.m_italic);
    if (other.m_hasUnderline)
        SetUnderline(other.m_underline);
    return *this;
}

BOOL CGXFont::IsEmpty() const {
    return !m_hasFace && !m_hasSize && !m_hasBold && !m_hasItalic && !m_hasUnderline;
}

int CGXFont::GetPixelHeight() const {
    // The system's one font is 16 pixels high; a size scales it from its 12 points.
    if (!m_hasSize || m_size <= 0)
        return 16;
    // Turns points into pixels at 96 to the inch, the reverse of SetLogFont: 10 points give 13.33,
    // rounded to 13.
    return static_cast<int>(std::lround(m_size * 96.0 / 72.0));
}

// Two fonts must have the same attributes set, and values are compared just for those; a value
// whose flag is off makes no difference.
bool CGXFont::operator==(const CGXFont &o) const {
    return m_hasFace == o.m_hasFace && m_hasSize == o.m_hasSize && m_hasBold == o.m_hasBold &&
           m_hasItalic == o.m_hasItalic && m_hasUnderline == o.m_hasUnderline &&
           (!m_hasFace || m_face == o.m_face) && (!m_hasSize || m_size == o.m_size) &&
           (!m_hasBold || m_bold == o.m_bold) && (!m_hasItalic || m_italic == o.m_italic) &&
           (!m_hasUnderline || m_underline == o.m_underline);
}

void CGXFont::SetFaceCharSet(LPCTSTR face, BYTE charSet) {
    std::lock_guard<std::mutex> lock(FaceTableMutex());
    CString key(face);
    // MakeLower changes key in place, so faces match whatever their case. A second call for the
    // same face replaces the first.
    FaceTable()[key.MakeLower()] = charSet;
}

BYTE CGXFont::GetFaceCharSet(LPCTSTR face) {
    std::lock_guard<std::mutex> lock(FaceTableMutex());
    CString key(face);
    // Uses find and not operator[], so asking about an unknown face adds no entry; such a face
    // counts as ANSI_CHARSET.
    auto found = FaceTable().find(key.MakeLower());
    return found == FaceTable().end() ? static_cast<BYTE>(ANSI_CHARSET) : found->second;
}

// ---- CGXStyle ----

CGXStyle::CGXStyle(const CGXStyle &other) : CObject() { *this = other; }

// The copy constructor and the gxCopy mode of ChangeStyle rely on this operator, so a new member
// has to be copied here as well.
CGXStyle &CGXStyle::operator=(const CGXStyle &other) {
    if (this == &other)
        return *this;
    m_include = other.m_include;
    m_value = other.m_value;
    m_control = other.m_control;
    m_choiceList = other.m_choiceList;
    m_font = other.m_font;
    m_interior = other.m_interior;
    m_textColor = other.m_textColor;
    m_enabled = other.m_enabled;
    m_readOnly = other.m_readOnly;
    m_allowEnter = other.m_allowEnter;
    m_wrapText = other.m_wrapText;
    m_draw3dFrame = other.m_draw3dFrame;
    m_align = other.m_align;
    return *this;
}

CGXStyle &CGXStyle::SetValue(LPCTSTR value) {
    // Null becomes an empty text, and the value still counts as set, which differs from having no
    // value.
    m_value = value == nullptr ? L"" : value;
    m_include |= kValue;
    return *this;
}

CGXStyle &CGXStyle::SetValue(CString &&value) {
    m_value = std::move(value);
    m_include |= kValue;
    return *this;
}

// Moves the text out but leaves the kValue bit on, so the style still claims a value, now an empty
// one. The moving form of ChangeStyle depends on that.
CString CGXStyle::TakeValue() {
    CString value = std::move(m_value);
    // A moved-from string may hold anything, so it is emptied outright.
    m_value.Empty();
    return value;
}

CGXStyle &CGXStyle::SetValue(long value) {
    CString text;
    text.Format(L"%ld", value);
    return SetValue(text);
}

// Switching the value on marks whatever text is there as set; switching it off drops the text too.
CGXStyle &CGXStyle::SetIncludeValue(BOOL include) {
    if (include) {
        m_include |= kValue;
    } else {
        m_include &= ~static_cast<DWORD>(kValue);
        m_value.Empty();
    }
    return *this;
}

CGXStyle &CGXStyle::SetControl(WORD controlId) {
    m_control = controlId;
    m_include |= kControl;
    return *this;
}

CGXStyle &CGXStyle::SetChoiceList(LPCTSTR list) {
    m_choiceList = list;
    m_include |= kChoiceList;
    return *this;
}

// The font has no bit in m_include, as its own flags say what is set. Each mode other than gxCopy
// lays the given font over the present one.
CGXStyle &CGXStyle::SetFont(const CGXFont &font, GXModifyType mt) {
    if (mt == gxCopy)
        m_font = font;
    else
        m_font.ChangeFont(font);
    return *this;
}

CGXStyle &CGXStyle::SetInterior(COLORREF color) {
    m_interior = color;
    m_include |= kInterior;
    return *this;
}

CGXStyle &CGXStyle::SetTextColor(COLORREF color) {
    m_textColor = color;
    m_include |= kTextColor;
    return *this;
}

CGXStyle &CGXStyle::SetEnabled(BOOL enabled) {
    m_enabled = enabled;
    m_include |= kEnabled;
    return *this;
}

CGXStyle &CGXStyle::SetReadOnly(BOOL readOnly) {
    m_readOnly = readOnly;
    m_include |= kReadOnly;
    return *this;
}

CGXStyle &CGXStyle::SetAllowEnter(BOOL allow) {
    m_allowEnter = allow;
    m_include |= kAllowEnter;
    return *this;
}

CGXStyle &CGXStyle::SetWrapText(BOOL wrap) {
    m_wrapText = wrap;
    m_include |= kWrapText;
    return *this;
}

CGXStyle &CGXStyle::SetDraw3dFrame(BOOL frame) {
    m_draw3dFrame = frame;
    m_include |= kDraw3dFrame;
    return *this;
}

CGXStyle &CGXStyle::SetHorizontalAlignment(DWORD align) {
    m_align = align;
    m_include |= kAlign;
    return *this;
}

void CGXStyle::Free() { *this = CGXStyle(); }

// Gives the same result as the copying form, but moves the value's text when it would be taken,
// which spares a copy of a long text. When it would not be taken, source is left unchanged.
void CGXStyle::ChangeStyle(CGXStyle &&source, GXModifyType mt) {
    // Decided before anything is merged, because the merge itself can turn on the kValue bit that
    // gxApplyNew tests.
    const bool takesValue =
        (source.m_include & kValue) != 0 &&
        (mt == gxCopy || mt == gxOverride || (mt == gxApplyNew && (m_include & kValue) == 0));
    if (!takesValue) {
        ChangeStyle(static_cast<const CGXStyle &>(source), mt);
        return;
    }
    // The rest is copied with an empty value, which the moved one then replaces.
    CString value = source.TakeValue();
    ChangeStyle(static_cast<const CGXStyle &>(source), mt);
    // The kValue bit is on by now: the merge took over the emptied value together with its mark.
    m_value = std::move(value);
}

// gxCopy replaces the whole style, gxExclude takes away what source has set, gxApplyNew fills just
// the gaps, and with the remaining modes source wins wherever it has an attribute set.
void CGXStyle::ChangeStyle(const CGXStyle &source, GXModifyType mt) {
    if (mt == gxCopy) {
        *this = source;
        return;
    }
    if (mt == gxExclude) {
        // Clearing the bits is enough: apart from the value and font, the old data stays in its
        // members, but comparison and text output skip it while its bit is off.
        m_include &= ~source.m_include;
        if (source.m_include & kValue)
            m_value.Empty();
        // If source sets even one font attribute, the whole font is dropped, not just that
        // attribute.
        if (!source.m_font.IsEmpty())
            m_font = CGXFont();
        return;
    }
    const bool onlyNew = mt == gxApplyNew;
    // Tells whether an attribute comes over from source: it must be set there and, for gxApplyNew,
    // not yet set here. The setters below then turn on the bit along with the value.
    auto take = [&](DWORD bit) {
        return (source.m_include & bit) != 0 && (!onlyNew || (m_include & bit) == 0);
    };
    if (take(kValue))
        SetValue(source.m_value);
    if (take(kControl))
        SetControl(source.m_control);
    if (take(kChoiceList))
        SetChoiceList(source.m_choiceList);
    if (take(kInterior))
        SetInterior(source.m_interior);
    if (take(kTextColor))
        SetTextColor(source.m_textColor);
    if (take(kEnabled))
        SetEnabled(source.m_enabled);
    if (take(kReadOnly))
        SetReadOnly(source.m_readOnly);
    if (take(kAllowEnter))
        SetAllowEnter(source.m_allowEnter);
    if (take(kWrapText))
        SetWrapText(source.m_wrapText);
    if (take(kDraw3dFrame))
        SetDraw3dFrame(source.m_draw3dFrame);
    if (take(kAlign))
        SetHorizontalAlignment(source.m_align);
    // To let present attributes win, this font is laid over a copy of source's. If this one is
    // bold and source has 10 points and not bold, the result has 10 points and is bold.
    if (onlyNew) {
        CGXFont merged = source.m_font;
        merged.ChangeFont(m_font);
        m_font = merged;
    } else {
        m_font.ChangeFont(source.m_font);
    }
}

// Writes just the attributes that are set, in a fixed order, and replaces what text held. A style
// with the value a;b that is enabled gives Value=a\;b;Enabled=1; and an empty style gives an empty
// text.
void CGXStyle::GetStyleString(CString &text) const {
    text.Empty();
    // Keys are fixed words without separators, so the value alone needs escaping.
    auto add = [&](const wchar_t *key, const CString &value) {
        text += key;
        text += L'=';
        text += Escape(value);
        text += L';';
    };
    auto number = [](long v) {
        CString s;
        s.Format(L"%ld", v);
        return s;
    };
    if (m_include & kValue)
        add(L"Value", m_value);
    if (m_include & kControl)
        add(L"Control", number(m_control));
    if (m_include & kChoiceList)
        add(L"ChoiceList", m_choiceList);
    if (m_include & kInterior)
        add(L"Interior", number(static_cast<long>(m_interior)));
    if (m_include & kTextColor)
        add(L"TextColor", number(static_cast<long>(m_textColor)));
    if (m_include & kEnabled)
        add(L"Enabled", number(m_enabled));
    if (m_include & kReadOnly)
        add(L"ReadOnly", number(m_readOnly));
    if (m_include & kAllowEnter)
        add(L"AllowEnter", number(m_allowEnter));
    if (m_include & kWrapText)
        add(L"WrapText", number(m_wrapText));
    if (m_include & kDraw3dFrame)
        add(L"Draw3dFrame", number(m_draw3dFrame));
    if (m_include & kAlign)
        add(L"Align", number(static_cast<long>(m_align)));
    if (m_font.m_hasFace)
        add(L"FaceName", m_font.m_face);
    if (m_font.m_hasSize) {
        CString size;
        // %g drops trailing zeros and keeps up to six significant digits, so 12.0 is written as
        // "12" and 10.5 as "10.5".
        size.Format(L"%g", m_font.m_size);
        add(L"Size", size);
    }
    if (m_font.m_hasBold)
        add(L"Bold", number(m_font.m_bold));
    if (m_font.m_hasItalic)
        add(L"Italic", number(m_font.m_italic));
    if (m_font.m_hasUnderline)
        add(L"Underline", number(m_font.m_underline));
}

CString CGXStyle::GetStyleString() const {
    CString text;
    GetStyleString(text);
    return text;
}

// Starts from an empty style, so attributes that the text does not name end up unset. Unknown keys
// are skipped, and of a repeated key the last one counts. The keys must match those of
// GetStyleString, or the attribute is lost on the way back.
void CGXStyle::SetStyleString(LPCTSTR text) {
    Free();
    for (const auto &[key, value] : SplitPairs(CString(text))) {
        if (key == L"Value")
            SetValue(value);
        else if (key == L"Control")
            SetControl(static_cast<WORD>(ToLong(value)));
        else if (key == L"ChoiceList")
            SetChoiceList(value);
        else if (key == L"Interior")
            SetInterior(static_cast<COLORREF>(ToLong(value)));
        else if (key == L"TextColor")
            SetTextColor(static_cast<COLORREF>(ToLong(value)));
        else if (key == L"Enabled")
            SetEnabled(ToLong(value) != 0);
        else if (key == L"ReadOnly")
            SetReadOnly(ToLong(value) != 0);
        else if (key == L"AllowEnter")
            SetAllowEnter(ToLong(value) != 0);
        else if (key == L"WrapText")
            SetWrapText(ToLong(value) != 0);
        else if (key == L"Draw3dFrame")
            SetDraw3dFrame(ToLong(value) != 0);
        else if (key == L"Align")
            SetHorizontalAlignment(static_cast<DWORD>(ToLong(value)));
        else if (key == L"FaceName")
            m_font.SetFaceName(value);
        else if (key == L"Size")
            m_font.SetSize(std::wcstod(value.GetString(), nullptr));
        else if (key == L"Bold")
            m_font.SetBold(ToLong(value) != 0);
        else if (key == L"Italic")
            m_font.SetItalic(ToLong(value) != 0);
        else if (key == L"Underline")
            m_font.SetUnderline(ToLong(value) != 0);
    }
}

bool CGXStyle::operator==(const CGXStyle &o) const {
    // With the marks equal on both sides, testing this style's bits below is enough. Data under a
    // cleared bit, such as gxExclude leaves behind, does not make two styles differ.
    if (m_include != o.m_include || !(m_font == o.m_font))
        return false;
    return (!(m_include & kValue) || m_value == o.m_value) &&
           (!(m_include & kControl) || m_control == o.m_control) &&
           (!(m_include & kChoiceList) || m_choiceList == o.m_choiceList) &&
           (!(m_include & kInterior) || m_interior == o.m_interior) &&
           (!(m_include & kTextColor) || m_textColor == o.m_textColor) &&
           (!(m_include & kEnabled) || m_enabled == o.m_enabled) &&
           (!(m_include & kReadOnly) || m_readOnly == o.m_readOnly) &&
           (!(m_include & kAllowEnter) || m_allowEnter == o.m_allowEnter) &&
           (!(m_include & kWrapText) || m_wrapText == o.m_wrapText) &&
           (!(m_include & kDraw3dFrame) || m_draw3dFrame == o.m_draw3dFrame) &&
           (!(m_include & kAlign) || m_align == o.m_align);
}
