// CImageList over the headless image lists: a list knows its picture size and how many pictures
// it holds, which is all a headless control needs to lay out its items. A list made by Create
// owns its handle and destroys it with itself.
#pragma once

#include "commctrl.h"
#include "lumarc/mfc/runtime_class.h"

class CWnd;

class CImageList : public CObject {
    DECLARE_DYNAMIC(CImageList)
public:
    CImageList() = default;
    ~CImageList() override;
    CImageList(const CImageList &) = delete;
    CImageList &operator=(const CImageList &) = delete;

    HIMAGELIST m_hImageList = nullptr;

    operator HIMAGELIST() const { return m_hImageList; }
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }
    BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
    BOOL Attach(HIMAGELIST hImageList);
    HIMAGELIST Detach();
    BOOL DeleteImageList();
    int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
    BOOL SetImageCount(UINT uNewCount) { return ImageList_SetImageCount(m_hImageList, uNewCount); }
    int Add(HICON hIcon);
    int Add(HBITMAP hbmImage, COLORREF crMask);
    BOOL Remove(int nImage) { return ImageList_Remove(m_hImageList, nImage); }
    // Headless there is nothing to draw; the calls keep the one drag of the thread (see
    // lumarc::mfc::GetDragImageState) as a caller would see it on screen.
    BOOL BeginDrag(int nImage, POINT ptHotSpot);
    static BOOL PASCAL DragEnter(CWnd *pWndLock, POINT point);
    static BOOL PASCAL DragMove(POINT pt);
    static BOOL PASCAL DragLeave(CWnd *pWndLock);
    // Shows or hides the drag image without touching the locked window; FALSE without a drag.
    static BOOL PASCAL DragShowNolock(BOOL bShow);
    static void PASCAL EndDrag();
};

namespace lumarc::mfc {

// The thread's drag image: under way from BeginDrag to EndDrag, shown by DragEnter and
// DragShowNolock(TRUE), hidden by DragLeave and DragShowNolock(FALSE), at the last point given.
struct DragImageState {
    bool dragging = false;
    bool shown = false;
    POINT position{};
};
DragImageState GetDragImageState();

} // namespace lumarc::mfc
