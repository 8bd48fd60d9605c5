// The look and content of a cell: CGXStyle holds any subset of a cell's attributes (a value, the
// control that shows it, a choice list, a font, colours, flags), so styles compose: the grid
// lays the standard style, then the header or row/column styles, then the cell's own on top.
// A style has a text form (key=value pairs) in which the settings store keeps it.
#pragma once

#include <afxwin.h>

#include "lumarc/grid/range.h"

// A font as a set of attributes, each present or not.
class CGXFont {
public:
    CGXFont &SetFaceName(LPCTSTR face);
    // Points; the grid draws it at 96 dots per inch.
    CGXFont &SetSize(double points);
    CGXFont &SetBold(BOOL bold);
    CGXFont &SetItalic(BOOL italic);
    CGXFont &SetUnderline(BOOL underline);
    // Takes face, height (at 96 dpi), weight, italic and underline from the LOGFONT.
    CGXFont &SetLogFont(const LOGFONT &logFont);
    // The attributes that `other` holds replace these.
    CGXFont &ChangeFont(const CGXFont &other);

    CString GetFaceName() const { return m_face; }
    double GetSize() const { return m_size; }
    BOOL GetBold() const { return m_bold; }
    BOOL GetItalic() const { return m_italic; }
    BOOL GetUnderline() const { return m_underline; }
    BOOL GetIncludeFaceName() const { return m_hasFace; }
    BOOL GetIncludeSize() const { return m_hasSize; }
    BOOL GetIncludeBold() const { return m_hasBold; }
    BOOL IsEmpty() const;
    // The character height in pixels at zoom 100.
    int GetPixelHeight() const;
    bool operator==(const CGXFont &other) const;

    // The character set the font table gives a face (ANSI_CHARSET unless set).
    static void SetFaceCharSet(LPCTSTR face, BYTE charSet);
    static BYTE GetFaceCharSet(LPCTSTR face);

private:
    friend class CGXStyle;
    CString m_face;
    double m_size = 0;
    BOOL m_bold = FALSE;
    BOOL m_italic = FALSE;
    BOOL m_underline = FALSE;
    BOOL m_hasFace = FALSE;
    BOOL m_hasSize = FALSE;
    BOOL m_hasBold = FALSE;
    BOOL m_hasItalic = FALSE;
    BOOL m_hasUnderline = FALSE;
};

// Control ids of the kit's built-in cell controls.
constexpr WORD GX_IDS_CTRL_STATIC = 52512;
constexpr WORD GX_IDS_CTRL_DEFAULT_STATIC = 52513;
constexpr WORD GX_IDS_CTRL_EDIT = 52514;
constexpr WORD GX_IDS_CTRL_CBS_DROPDOWNLIST = 52529;
constexpr WORD GX_IDS_CTRL_HEADER = 52533;

class CGXStyle : public CObject {
    DECLARE_DYNCREATE(CGXStyle)
public:
    CGXStyle() = default;
    CGXStyle(const CGXStyle &other);
    CGXStyle &operator=(const CGXStyle &other);
    ~CGXStyle() override = default;

    CGXStyle &SetValue(LPCTSTR value);
    // Takes the text over: a cell's value may be megabytes, and the grid copies none of them.
    CGXStyle &SetValue(CString &&value);
    CGXStyle &SetValue(long value);
    CGXStyle &SetControl(WORD controlId);
    CGXStyle &SetChoiceList(LPCTSTR list);
    CGXStyle &SetFont(const CGXFont &font, GXModifyType mt = gxOverride);
    CGXStyle &SetInterior(COLORREF color);
    CGXStyle &SetTextColor(COLORREF color);
    CGXStyle &SetEnabled(BOOL enabled);
    CGXStyle &SetReadOnly(BOOL readOnly);
    CGXStyle &SetAllowEnter(BOOL allow);
    CGXStyle &SetWrapText(BOOL wrap);
    CGXStyle &SetDraw3dFrame(BOOL frame);
    CGXStyle &SetHorizontalAlignment(DWORD align);
    CGXStyle &SetIncludeValue(BOOL include);

    const CString &GetValue() const { return m_value; }
    // The value, taken out of the style (left without one).
    CString TakeValue();
    WORD GetControl() const { return m_control; }
    const CString &GetChoiceList() const { return m_choiceList; }
    const CGXFont &GetFont() const { return m_font; }
    COLORREF GetInterior() const { return m_interior; }
    COLORREF GetTextColor() const { return m_textColor; }
    BOOL GetEnabled() const { return m_enabled; }
    BOOL GetReadOnly() const { return m_readOnly; }
    BOOL GetAllowEnter() const { return m_allowEnter; }
    BOOL GetWrapText() const { return m_wrapText; }
    BOOL GetDraw3dFrame() const { return m_draw3dFrame; }
    DWORD GetHorizontalAlignment() const { return m_align; }

    BOOL GetIncludeValue() const { return (m_include & kValue) != 0; }
    BOOL GetIncludeControl() const { return (m_include & kControl) != 0; }
    BOOL GetIncludeChoiceList() const { return (m_include & kChoiceList) != 0; }
    BOOL GetIncludeFont() const { return !m_font.IsEmpty(); }
    BOOL GetIncludeInterior() const { return (m_include & kInterior) != 0; }
    BOOL GetIncludeTextColor() const { return (m_include & kTextColor) != 0; }
    BOOL GetIncludeEnabled() const { return (m_include & kEnabled) != 0; }
    BOOL GetIncludeReadOnly() const { return (m_include & kReadOnly) != 0; }
    BOOL GetIncludeAllowEnter() const { return (m_include & kAllowEnter) != 0; }
    BOOL GetIncludeWrapText() const { return (m_include & kWrapText) != 0; }
    BOOL GetIncludeDraw3dFrame() const { return (m_include & kDraw3dFrame) != 0; }
    BOOL IsEmpty() const { return m_include == 0 && m_font.IsEmpty(); }

    // Applies `source` by the modify type: gxOverride sets what source holds, gxApplyNew only
    // what this lacks, gxCopy replaces everything, gxExclude removes what source holds.
    void ChangeStyle(const CGXStyle &source, GXModifyType mt);
    // As above, the value moved from `source` rather than copied where it is taken.
    void ChangeStyle(CGXStyle &&source, GXModifyType mt);
    void Free();

    // The text form, "Key=value;..." with ";", "=" and "\" escaped by "\".
    void GetStyleString(CString &text) const;
    CString GetStyleString() const;
    // Replaces the style by the one the text describes; unknown keys are skipped.
    void SetStyleString(LPCTSTR text);

    bool operator==(const CGXStyle &other) const;
    bool operator!=(const CGXStyle &other) const { return !(*this == other); }

private:
    enum : DWORD {
        kValue = 1 << 0,
        kControl = 1 << 1,
        kChoiceList = 1 << 2,
        kInterior = 1 << 3,
        kTextColor = 1 << 4,
        kEnabled = 1 << 5,
        kReadOnly = 1 << 6,
        kAllowEnter = 1 << 7,
        kWrapText = 1 << 8,
        kDraw3dFrame = 1 << 9,
        kAlign = 1 << 10,
    };
    DWORD m_include = 0;
    CString m_value;
    WORD m_control = 0;
    CString m_choiceList;
    CGXFont m_font;
    COLORREF m_interior = RGB(255, 255, 255);
    COLORREF m_textColor = RGB(0, 0, 0);
    BOOL m_enabled = TRUE;
    BOOL m_readOnly = FALSE;
    BOOL m_allowEnter = TRUE;
    BOOL m_wrapText = TRUE;
    BOOL m_draw3dFrame = FALSE;
    DWORD m_align = DT_LEFT;
};
