// The library's bitmap resources and the item image list (see WorkspaceImages.h).
#include "WorkspaceImages.h"

#include <lumarc/dllentry.h>
#include <lumarc/mfc/drawing.h>

namespace deskpanes {

namespace {

// Registers the library's bitmaps and icons under its own module while it is loaded.
class BitmapRegistration {
public:
    // The object is a static of this library, so its own address identifies the library's module
    // even when the library is loaded into another program.
    BitmapRegistration() : m_module(lumarc::win::ModuleFromAddress(this)) {
        for (UINT id : kItemBitmaps)
            lumarc::mfc::RegisterBitmapResource(m_module, id, 16, 16);
        lumarc::mfc::RegisterBitmapResource(m_module, kPermissionBitmap, 16, 16);
        for (UINT id : kGridMarkBitmaps)
            lumarc::mfc::RegisterBitmapResource(m_module, id, 8, 8);
        lumarc::mfc::RegisterBitmapResource(m_module, kFormShowBitmap, 8, 8);
        lumarc::mfc::RegisterBitmapResource(m_module, kFormEditBitmap, 8, 8);
        lumarc::mfc::RegisterIconResource(m_module, kStatusTabIcon, 16, 16);
    }
    // Takes back the whole module's registrations at once. Copying is deleted because a copy's
    // destructor would do this too early.
    ~BitmapRegistration() { lumarc::mfc::UnregisterBitmapResources(m_module); }
    BitmapRegistration(const BitmapRegistration &) = delete;
    BitmapRegistration &operator=(const BitmapRegistration &) = delete;

private:
    HMODULE m_module;
};

// Its lifetime is the library's: constructed with the statics at load, destroyed at unload.
const BitmapRegistration registration;

} // namespace

// An image's index is its bitmap's place in the array, so reordering the array changes what
// ItemImage's numbers show. Bitmap 142 stands fourth and becomes image 3, the plain grid query.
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

// Folders ignore both flags. For other types the site picks the pair and start-up picks within it:
// type 256 mastered elsewhere and run at start-up gives 16.
int ItemImage(long type, bool masteredHere, bool startUp) {
    switch (type) {
    case 4:
        return 1;
    case 2:
        return masteredHere ? (startUp ? 7 : 4) : (startUp ? 14 : 13);
    case 256:
        return masteredHere ? (startUp ? 9 : 5) : (startUp ? 16 : 15);
    case 512:
        return masteredHere ? (startUp ? 10 : 8) : (startUp ? 18 : 17);
    default:
        return masteredHere ? (startUp ? 6 : 3) : (startUp ? 12 : 11);
    }
}

namespace {

// Each leaf image as the item it shows: stored type, mastered here, start-up.
struct LeafImageMeaning {
    long type;
    bool masteredHere;
    bool startUp;
};

// The meaning of a leaf image (3-18); false for any other image.
bool MeaningOf(int image, LeafImageMeaning &meaning) {
    // Inverts ItemImage by trying its 16 leaf combinations, so the numbers are kept in one place.
    // This needs every combination to have its own image. Image 14, for example, is found as type
    // 2, mastered elsewhere, start-up.
    for (long type : {1L, 2L, 256L, 512L})
        for (bool masteredHere : {true, false})
            for (bool startUp : {false, true})
                if (ItemImage(type, masteredHere, startUp) == image) {
                    meaning = {type, masteredHere, startUp};
                    return true;
                }
    return false;
}

} // namespace

// Folder images have no leaf meaning and so fall back to 1 as well; a caller must tell folders
// apart beforehand.
long ImageItemType(int image) {
    LeafImageMeaning meaning{};
    return MeaningOf(image, meaning) ? meaning.type : 1;
}

// Type and site are kept and only the start-up flag is replaced: 13 switched on gives 14, and
// switching on 14 leaves it 14.
int StartUpImage(int image, bool startUp) {
    LeafImageMeaning meaning{};
    if (!MeaningOf(image, meaning))
        return image;
    return ItemImage(meaning.type, meaning.masteredHere, startUp);
}

// Drops both the site and the start-up form: 16 is type 256 and gives 5.
int PlainImage(int image) { return ItemImage(ImageItemType(image), true, false); }

// Folders are answered first because the leaf search does not know them. An image already in its
// other-site form gives 0, not itself, so this is not to be applied twice.
int OtherSiteImage(int image) {
    if (image == 1 || image == 2)
        return image;
    LeafImageMeaning meaning{};
    if (!MeaningOf(image, meaning) || !meaning.masteredHere)
        return 0;
    // The start-up form survives the change of site: 9 is a start-up report and becomes 16.
    return ItemImage(meaning.type, false, meaning.startUp);
}

} // namespace deskpanes
