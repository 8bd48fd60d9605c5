// Grid-wide settings that a person edits in the kit's dialogs: colours, header marks, the
// look of lines and buttons, printing (headers, margins, centring, page header and footer
// cells) and numbered user properties holding styles. ReadProfile/WriteProfile keep them in the
// settings store (the registry store under HKEY_CURRENT_USER, lumarc/grid/profile.h).
#pragma once

#include "lumarc/grid/style.h"

#include <map>

// A small table of cells (rows and columns from 1) for the page header and footer.
class CGXData {
public:
    BOOL StoreStyleRowCol(ROWCOL row, ROWCOL col, const CGXStyle *pStyle,
                          GXModifyType mt = gxOverride);
    // The cell's style; FALSE (and an empty style) when the cell has none.
    BOOL GetStyleRowCol(ROWCOL row, ROWCOL col, CGXStyle &style) const;
    CString GetValueRowCol(ROWCOL row, ROWCOL col) const;
    void RemoveAll() { m_cells.clear(); }
    const std::map<std::pair<ROWCOL, ROWCOL>, CGXStyle> &Cells() const { return m_cells; }
    bool operator==(const CGXData &other) const { return m_cells == other.m_cells; }

private:
    std::map<std::pair<ROWCOL, ROWCOL>, CGXStyle> m_cells;
};

// Colour indexes of GetColor.
constexpr int GX_COLOR_GRIDLINES = 0;
constexpr int GX_COLOR_BACKGROUND = 1;
constexpr int GX_COLOR_FIXEDLINES = 2;
constexpr int GX_COLOR_COUNT = 3;

// The user property that carries the grid's default font style.
constexpr WORD GX_IDS_UA_DEFAULTFONT = 51005;

class CGXProperties : public CObject {
    DECLARE_DYNAMIC(CGXProperties)
public:
    CGXProperties();
    CGXProperties(const CGXProperties &other);
    CGXProperties &operator=(const CGXProperties &other);
    ~CGXProperties() override = default;

    // The user properties every grid knows (the default font style, 51005, empty).
    void AddDefaultUserProperties();
    void AddUserProperty(WORD id, const CGXStyle &style);
    void SetUserProperty(WORD id, const CGXStyle &style);
    // The property's style (an empty style when it was never added).
    const CGXStyle &GetUserProperty(WORD id) const;
    BOOL HasUserProperty(WORD id) const { return m_userProps.count(id) != 0; }

    COLORREF GetColor(int index) const;
    void SetColor(int index, COLORREF color);
    BOOL GetMarkRowHeader() const { return m_markRowHeader; }
    void SetMarkRowHeader(BOOL mark) { m_markRowHeader = mark; }
    BOOL GetMarkColHeader() const { return m_markColHeader; }
    void SetMarkColHeader(BOOL mark) { m_markColHeader = mark; }
    BOOL GetDisplay3dButtons() const { return m_display3dButtons; }
    void SetDisplay3dButtons(BOOL display) { m_display3dButtons = display; }
    BOOL GetDisplayHorzLines() const { return m_horzLines; }
    void SetDisplayHorzLines(BOOL display) { m_horzLines = display; }
    BOOL GetDisplayVertLines() const { return m_vertLines; }
    void SetDisplayVertLines(BOOL display) { m_vertLines = display; }

    BOOL GetPrintRowHeaders() const { return m_printRowHeaders; }
    void SetPrintRowHeaders(BOOL print) { m_printRowHeaders = print; }
    BOOL GetPrintColHeaders() const { return m_printColHeaders; }
    void SetPrintColHeaders(BOOL print) { m_printColHeaders = print; }
    BOOL GetPrintFrame() const { return m_printFrame; }
    void SetPrintFrame(BOOL print) { m_printFrame = print; }
    // Margins in the kit's margin unit (GetMarginUnit per centimetre-like step).
    void SetMargins(int top, int left, int bottom, int right);
    void GetMargins(int &top, int &left, int &bottom, int &right) const;
    static int GetMarginUnit() { return 72; }
    BOOL GetCenterHorizontal() const { return m_centerHorz; }
    void SetCenterHorizontal(BOOL center) { m_centerHorz = center; }
    BOOL GetCenterVertical() const { return m_centerVert; }
    void SetCenterVertical(BOOL center) { m_centerVert = center; }
    // Page header and footer cells (row 1, columns 1-3: left, centre, right).
    CGXData &GetDataHeader() { return m_header; }
    CGXData &GetDataFooter() { return m_footer; }
    const CGXData &GetDataHeader() const { return m_header; }
    const CGXData &GetDataFooter() const { return m_footer; }

    // The saved defaults (profile section "Properties"); FALSE when none were saved, leaving
    // these properties as they are.
    BOOL ReadProfile();
    void WriteProfile() const;

    bool operator==(const CGXProperties &other) const;

private:
    COLORREF m_colors[GX_COLOR_COUNT];
    BOOL m_markRowHeader = TRUE;
    BOOL m_markColHeader = TRUE;
    BOOL m_display3dButtons = TRUE;
    BOOL m_horzLines = TRUE;
    BOOL m_vertLines = TRUE;
    BOOL m_printRowHeaders = TRUE;
    BOOL m_printColHeaders = TRUE;
    BOOL m_printFrame = FALSE;
    int m_margins[4] = {72, 72, 72, 72};
    BOOL m_centerHorz = FALSE;
    BOOL m_centerVert = FALSE;
    CGXData m_header;
    CGXData m_footer;
    std::map<WORD, CGXStyle> m_userProps;
};
