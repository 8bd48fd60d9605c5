// Bitmap and icon resources by module, and CBitmap: a resource is a size, found through the same
// module chain as strings, dialogs and menus.
#include "internal.h"
#include "lumarc/mfc/dc.h"
#include "lumarc/mfc/drawing.h"
#include "lumarc/mfc/extension_module.h"
#include "lumarc/mfc/gdi_objects.h"
#include "lumarc/mfc/module_state.h"
#include "lumarc/mfc/resource_strings.h"

#include <winbase.h>

#include <map>
#include <mutex>

namespace lumarc::mfc {

namespace {

// Bitmaps and icons are separate resource types: one id may name one of each.
enum class ImageKind { Bitmap, Icon };

// Sizes are filed under the module handle first, then under kind and id together, so bitmap 5 and
// icon 5 of one module are separate entries. The lock must be held for every access to the map.
struct ImageRegistry {
    std::mutex lock;
    std::map<HMODULE, std::map<std::pair<ImageKind, UINT>, SIZE>> modules;
};

// The registry is built on first use and never deleted, so code that runs during static
// construction or destruction can still reach it.
ImageRegistry &TheImageRegistry() {
    static ImageRegistry *registry = new ImageRegistry;
    return *registry;
}

// Writes the size only on a match, and a null module simply finds nothing, so the chain search can
// pass handles on unchecked.
bool FindImageInModule(HMODULE module, ImageKind kind, UINT id, SIZE &size) {
    if (module == nullptr)
        return false;
    ImageRegistry &registry = TheImageRegistry();
    std::lock_guard<std::mutex> lock(registry.lock);
    auto table = registry.modules.find(module);
    if (table == registry.modules.end())
        return false;
    auto found = table->second.find({kind, id});
    if (found == table->second.end())
        return false;
    size = found->second;
    return true;
}

void RegisterImage(HMODULE module, ImageKind kind, UINT id, int width, int height) {
    ImageRegistry &registry = TheImageRegistry();
    std::lock_guard<std::mutex> lock(registry.lock);
    // Indexing creates the module's table on its first registration, and registering the same kind
    // and id again replaces the earlier size.
    registry.modules[module][{kind, id}] = SIZE{width, height};
}

// The first match wins: the current resource module (or the executable if none is set), then the
// extension libraries in list order, then the framework. An id registered in both the first module
// and a library therefore gets the first module's size.
bool FindImageInChain(ImageKind kind, UINT id, SIZE &size) {
    AFX_MODULE_STATE *state = AfxGetModuleState();
    HMODULE first = state->m_hCurrentResourceHandle;
    if (FindImageInModule(first != nullptr ? first : GetModuleHandleW(nullptr), kind, id, size))
        return true;
    {
        // Held so the library list stays put during the walk. The registry lock is taken inside it
        // on each lookup, so code holding the registry lock must not ask for this one, or the two
        // could deadlock.
        std::lock_guard<std::recursive_mutex> lock(internal::FrameworkLock());
        for (CDynLinkLibrary *library = state->m_libraryList; library != nullptr;
             library = library->m_pNextDLL) {
            if (FindImageInModule(library->m_hResource, kind, id, size))
                return true;
        }
    }
    return FindImageInModule(FrameworkModule(), kind, id, size);
}

} // namespace

bool FindBitmapResourceIn(HMODULE module, UINT id, SIZE &size) {
    return FindImageInModule(module, ImageKind::Bitmap, id, size);
}

void RegisterBitmapResource(HMODULE module, UINT id, int width, int height) {
    RegisterImage(module, ImageKind::Bitmap, id, width, height);
}

void RegisterIconResource(HMODULE module, UINT id, int width, int height) {
    RegisterImage(module, ImageKind::Icon, id, width, height);
}

// Erases the module's whole table, icons included. A module that registered nothing is left as it
// is.
void UnregisterBitmapResources(HMODULE module) {
    ImageRegistry &registry = TheImageRegistry();
    std::lock_guard<std::mutex> lock(registry.lock);
    registry.modules.erase(module);
}

bool FindBitmapResource(UINT id, SIZE &size) {
    return FindImageInChain(ImageKind::Bitmap, id, size);
}

bool FindIconResource(UINT id, SIZE &size) { return FindImageInChain(ImageKind::Icon, id, size); }

} // namespace lumarc::mfc

extern "C" HBITMAP WINAPI LoadBitmapW(HINSTANCE module, LPCWSTR name) {
    SIZE size{};
    // Only the one module is searched here, not the chain that CBitmap::LoadBitmap follows. The
    // integer test comes first because a real string pointer cast to UINT would be looked up as a
    // meaningless id.
    if (!IS_INTRESOURCE(name) || !lumarc::mfc::FindBitmapResourceIn(
                                     module != nullptr ? module : GetModuleHandleW(nullptr),
                                     static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name)), size)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // The registry holds no pixels, so the bitmap gets the registered size at 24 bits per pixel
    // and no initial image data.
    return CreateBitmap(size.cx, size.cy, 1, 24, nullptr);
}

IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)

BOOL CBitmap::LoadBitmap(UINT nIDResource) {
    SIZE size{};
    if (!lumarc::mfc::FindBitmapResource(nIDResource, size)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return FALSE;
    }
    return Attach(reinterpret_cast<HGDIOBJ>(::CreateBitmap(size.cx, size.cy, 1, 24, nullptr)));
}

BOOL CBitmap::LoadBitmap(LPCTSTR lpszResourceName) {
    if (!IS_INTRESOURCE(lpszResourceName)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return FALSE;
    }
    // An integer name carries the id in the pointer value itself, so MAKEINTRESOURCE(130) reaches
    // the UINT overload as 130.
    return LoadBitmap(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpszResourceName)));
}

BOOL CBitmap::CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount,
                           const void *lpBits) {
    return Attach(
        reinterpret_cast<HGDIOBJ>(::CreateBitmap(nWidth, nHeight, nPlanes, nBitcount, lpBits)));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC *pDC, int nWidth, int nHeight) {
    // The null test must come first, since the call reads m_hDC through the pointer.
    return pDC != nullptr &&
           Attach(reinterpret_cast<HGDIOBJ>(::CreateCompatibleBitmap(pDC->m_hDC, nWidth, nHeight)));
}

int CBitmap::GetBitmap(BITMAP *pBitMap) const {
    // Returns the number of bytes stored in the structure, or zero on failure.
    return ::GetObjectW(m_hObject, sizeof(BITMAP), pBitMap);
}

BOOL CBrush::CreatePatternBrush(CBitmap *pBitmap) {
    return pBitmap != nullptr &&
           Attach(reinterpret_cast<HGDIOBJ>(::CreatePatternBrush(static_cast<HBITMAP>(*pBitmap))));
}
