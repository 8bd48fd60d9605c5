// CPrintInfo: the state of one print or preview job as the view's printing members see it.
#pragma once

#include "afxstr.h"
#include "lumarc/mfc/geometry.h"

class CPrintInfo {
public:
    CPrintInfo();
    // Deletes a printer context nobody took.
    ~CPrintInfo();
    CPrintInfo(const CPrintInfo &) = delete;
    CPrintInfo &operator=(const CPrintInfo &) = delete;

    void SetMinPage(UINT nMinPage) { m_nMinPage = nMinPage; }
    void SetMaxPage(UINT nMaxPage) { m_nMaxPage = nMaxPage; }
    UINT GetMinPage() const { return m_nMinPage; }
    UINT GetMaxPage() const { return m_nMaxPage; }
    // The range chosen in the print dialog, or all pages.
    UINT GetFromPage() const { return m_nFromPage != 0 ? m_nFromPage : m_nMinPage; }
    UINT GetToPage() const { return m_nToPage != 0 ? m_nToPage : m_nMaxPage; }
    UINT GetOffsetPage() const { return static_cast<UINT>(m_nOffsetPage); }

    BOOL m_bDocObject;
    DWORD m_dwFlags;
    int m_nOffsetPage;
    // Printing straight to the printer, without the print dialog (ID_FILE_PRINT_DIRECT).
    BOOL m_bDirect;
    BOOL m_bPreview;
    BOOL m_bContinuePrinting;
    UINT m_nCurPage;
    UINT m_nNumPreviewPages;
    CString m_strPageDesc;
    LPVOID m_lpUserData;
    // The printable page of the current page, in logical units.
    CRect m_rectDraw;

    UINT m_nMinPage;
    UINT m_nMaxPage;
    UINT m_nFromPage;
    UINT m_nToPage;
    // The printer context DoPreparePrinting made; the printing loop takes it.
    HDC m_hPrinterDC;
};
