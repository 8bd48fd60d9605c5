// The pictures of workspace items: the bitmap resources of the library and the one image list of
// item pictures that every tree of workspace items (the workspace pane, the item picker) shows.
// Bitmaps are headless (a registered size under an id); the library registers its own while it
// is loaded.
#pragma once

#include "DeskpanesApi.h"

#include <afxcmn.h>
#include <afxwin.h>

namespace deskpanes {

// The bitmaps of the item image list, in image order: index 1 open folder, 2 closed folder, 3
// grid query, 4 chart, 5 report, 6 start-up grid query, 7 start-up chart, 8 report format, 9
// start-up report, 10 start-up report format, 11-18 the same kinds mastered at another site
// (grid query, start-up grid query, chart, start-up chart, report, start-up report, report
// format, start-up report format).
inline constexpr UINT kItemBitmaps[] = {145, 143, 141, 142, 140, 144, 146, 147, 149, 148,
                                        150, 151, 152, 111, 112, 113, 114, 115, 116};
// The permission sheet of the folder permissions trees.
inline constexpr UINT kPermissionBitmap = 124;

// Makes `images` the item image list: 16 by 16 pictures with a mask, grown by 3, one per entry
// of kItemBitmaps with white as the transparent colour. FALSE when the list cannot be made.
DESKPANES_API BOOL LoadItemImages(CImageList &images);

} // namespace deskpanes
