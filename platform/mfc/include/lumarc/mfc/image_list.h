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
    // Headless there is nothing to drag; the calls only keep the list's state consistent.
    BOOL BeginDrag(int nImage, POINT ptHotSpot);
    static BOOL PASCAL DragEnter(CWnd *pWndLock, POINT point);
    static BOOL PASCAL DragMove(POINT pt);
    static BOOL PASCAL DragLeave(CWnd *pWndLock);
    static void PASCAL EndDrag();
};
