// The library's bitmap resources and the item image list (see WorkspaceImages.h).
#include "WorkspaceImages.h"

#include <lumarc/dllentry.h>
#include <lumarc/mfc/drawing.h>

namespace deskpanes {

namespace {

// Registers the library's bitmaps under its own module while it is loaded.
class BitmapRegistration {
public:
    BitmapRegistration() : m_module(lumarc::win::ModuleFromAddress(this)) {
        for (UINT id : kItemBitmaps)
            lumarc::mfc::RegisterBitmapResource(m_module, id, 16, 16);
        lumarc::mfc::RegisterBitmapResource(m_module, kPermissionBitmap, 16, 16);
    }
    ~BitmapRegistration() { lumarc::mfc::UnregisterBitmapResources(m_module); }
    BitmapRegistration(const BitmapRegistration &) = delete;
    BitmapRegistration &operator=(const BitmapRegistration &) = delete;

private:
    HMODULE m_module;
};

const BitmapRegistration registration;

} // namespace

BOOL LoadItemImages(CImageList &images) {
    if (!images.Create(16, 16, ILC_MASK, static_cast<int>(std::size(kItemBitmaps)), 3))
        return FALSE;
    for (UINT id : kItemBitmaps) {
        CBitmap bitmap;
        bitmap.LoadBitmap(id);
        images.Add(bitmap, RGB(255, 255, 255));
    }
    return TRUE;
}

} // namespace deskpanes
