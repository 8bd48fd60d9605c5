// The result grid's own cell controls and its display-settings dialog: the row header that
// shows the current-row arrow and the mastership or activity mark, the read-only data cell that
// the kit's Find searches through, and the kit's display-settings dialog with the user's font
// in its sample.
#pragma once

#include "DeskpanesApi.h"

#include <gridkit.h>

class CGridView;

// The kit's current-row arrow (the marks are the library's, WorkspaceImages.h).
constexpr UINT kCurrentRowArrowBitmap = 20022;

class DESKPANES_API CGridArrowRowHeader : public CGXControl {
    DECLARE_DYNAMIC(CGridArrowRowHeader)
public:
    // `replicated`: whether the grid's session is replicated (the arrow then leaves room for a
    // mark).
    CGridArrowRowHeader(CGXGridCore *pGrid, BOOL replicated);

    void Draw(CDC *pDC, CRect rect, ROWCOL nRow, ROWCOL nCol, const CGXStyle &style,
              const CGXStyle *pStandardStyle) override;

private:
    // Draws the bitmap at x, centred vertically in the rectangle, when it fits.
    static void DrawMark(CDC *pDC, CBitmap &bitmap, const CRect &rect, int x);

    BOOL m_replicated;
    CBitmap m_activity;
    CBitmap m_masteredHere;
    CBitmap m_masteredElsewhere;
    CBitmap m_arrow;
};

class DESKPANES_API CGXMyStatic : public CGXStatic {
    DECLARE_DYNAMIC(CGXMyStatic)
public:
    explicit CGXMyStatic(CGridView *pView);

    // Searches the row's data cells (the "dbid" column left out); a found row becomes current.
    BOOL FindText(GX_FR_STATE *pState, ROWCOL nRow, ROWCOL nCol, UINT nCurPos,
                  BOOL bSetCell = FALSE) override;

private:
    CGridView *m_pView;
};

class DESKPANES_API LMGXDisplayPropertiesDialog : public CGXDisplayPropertiesDialog {
public:
    LMGXDisplayPropertiesDialog(CGXProperties *pSettings, CGXStylesMap *pStylesMap,
                                BOOL *pbSaveDefault, BOOL bIsPrint = FALSE,
                                UINT nIDTemplate = GX_IDD_DISPLAYPROPERTIES,
                                CWnd *pParent = nullptr);
    ~LMGXDisplayPropertiesDialog() override;

    BOOL OnInitDialog() override;
    // The sample grid, as tests read what it shows.
    CGXGridWnd &SampleGrid() { return m_wndSample; }
};
