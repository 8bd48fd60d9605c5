// The headless image lists and CImageList over them.
#include "lumarc/mfc/image_list.h"

#include <map>
#include <mutex>

namespace {

struct ImageListData {
    int cx = 0;
    int cy = 0;
    int count = 0;
};

struct ImageLists {
    std::mutex lock;
    std::map<HIMAGELIST, ImageListData> lists;
    // Handles are never reused, so a destroyed list's handle is refused.
    ULONG_PTR next = 1;
};

ImageLists &Lists() {
    static ImageLists lists;
    return lists;
}

template <typename Action>
auto WithList(HIMAGELIST list, Action action,
              decltype(action(std::declval<ImageListData &>())) missing) {
    ImageLists &lists = Lists();
    std::lock_guard<std::mutex> guard(lists.lock);
    auto it = lists.lists.find(list);
    return it == lists.lists.end() ? missing : action(it->second);
}

} // namespace

HIMAGELIST WINAPI ImageList_Create(int cx, int cy, UINT, int, int) {
    if (cx <= 0 || cy <= 0)
        return nullptr;
    ImageLists &lists = Lists();
    std::lock_guard<std::mutex> guard(lists.lock);
    auto handle = reinterpret_cast<HIMAGELIST>(lists.next++ << 4);
    lists.lists[handle] = {cx, cy, 0};
    return handle;
}

BOOL WINAPI ImageList_Destroy(HIMAGELIST list) {
    ImageLists &lists = Lists();
    std::lock_guard<std::mutex> guard(lists.lock);
    return lists.lists.erase(list) != 0;
}

int WINAPI ImageList_GetImageCount(HIMAGELIST list) {
    return WithList(
        list, [](ImageListData &data) { return data.count; }, 0);
}

BOOL WINAPI ImageList_SetImageCount(HIMAGELIST list, UINT count) {
    return WithList(
        list, [count](ImageListData &data) { return (data.count = static_cast<int>(count)), TRUE; },
        FALSE);
}

int WINAPI ImageList_AddPicture(HIMAGELIST list) {
    return WithList(
        list, [](ImageListData &data) { return data.count++; }, -1);
}

BOOL WINAPI ImageList_Remove(HIMAGELIST list, int index) {
    return WithList(
        list,
        [index](ImageListData &data) {
            if (index == -1) {
                data.count = 0;
                return TRUE;
            }
            if (index < 0 || index >= data.count)
                return FALSE;
            --data.count;
            return TRUE;
        },
        FALSE);
}

BOOL WINAPI ImageList_GetIconSize(HIMAGELIST list, int *cx, int *cy) {
    return WithList(
        list,
        [cx, cy](ImageListData &data) {
            if (cx != nullptr)
                *cx = data.cx;
            if (cy != nullptr)
                *cy = data.cy;
            return TRUE;
        },
        FALSE);
}

IMPLEMENT_DYNAMIC(CImageList, CObject)

CImageList::~CImageList() { DeleteImageList(); }

BOOL CImageList::Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow) {
    return Attach(ImageList_Create(cx, cy, nFlags, nInitial, nGrow));
}

BOOL CImageList::Attach(HIMAGELIST hImageList) {
    if (hImageList == nullptr || m_hImageList != nullptr)
        return FALSE;
    m_hImageList = hImageList;
    return TRUE;
}

HIMAGELIST CImageList::Detach() {
    HIMAGELIST list = m_hImageList;
    m_hImageList = nullptr;
    return list;
}

BOOL CImageList::DeleteImageList() {
    if (m_hImageList == nullptr)
        return FALSE;
    return ImageList_Destroy(Detach());
}

int CImageList::Add(HICON) { return ImageList_AddPicture(m_hImageList); }

int CImageList::Add(HBITMAP, COLORREF) { return ImageList_AddPicture(m_hImageList); }

namespace {

thread_local lumarc::mfc::DragImageState t_drag;

} // namespace

lumarc::mfc::DragImageState lumarc::mfc::GetDragImageState() { return t_drag; }

BOOL CImageList::BeginDrag(int nImage, POINT) {
    if (nImage < 0 || nImage >= GetImageCount())
        return FALSE;
    t_drag = lumarc::mfc::DragImageState{true, false, {}};
    return TRUE;
}

BOOL PASCAL CImageList::DragEnter(CWnd *, POINT point) {
    if (!t_drag.dragging)
        return FALSE;
    t_drag.shown = true;
    t_drag.position = point;
    return TRUE;
}

BOOL PASCAL CImageList::DragMove(POINT pt) {
    if (!t_drag.dragging)
        return FALSE;
    t_drag.position = pt;
    return TRUE;
}

BOOL PASCAL CImageList::DragLeave(CWnd *) {
    t_drag.shown = false;
    return TRUE;
}

BOOL PASCAL CImageList::DragShowNolock(BOOL bShow) {
    if (!t_drag.dragging)
        return FALSE;
    t_drag.shown = bShow != FALSE;
    return TRUE;
}

void PASCAL CImageList::EndDrag() { t_drag = lumarc::mfc::DragImageState{}; }
