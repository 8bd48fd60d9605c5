// The pictures of workspace items: the bitmap (and icon) resources of the library and the one image
// list of item pictures that every tree of workspace items (the workspace pane, the item picker)
// shows. Bitmaps are headless (a registered size under an id); the library registers its own while
// it is loaded.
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
// The icon of the status pane's tab.
inline constexpr UINT kStatusTabIcon = 155;
// The result grid's row-header marks: mastered here ("+"), mastered at another site ("-"), the
// current activity ("A").
inline constexpr UINT kMasteredHereBitmap = 197;
inline constexpr UINT kMasteredElsewhereBitmap = 198;
inline constexpr UINT kActivityMarkBitmap = 199;
inline constexpr UINT kGridMarkBitmaps[] = {kMasteredHereBitmap, kMasteredElsewhereBitmap,
                                            kActivityMarkBitmap};
// The record form's background around its form sheet: while a record is shown, while it is
// edited.
inline constexpr UINT kFormShowBitmap = 181;
inline constexpr UINT kFormEditBitmap = 182;

// The image of an item of that stored type: 1 for a folder; for a leaf its kind's picture (grid
// query 3, chart 4, report 5, report format 8; any other type a grid query's), its start-up form
// (6, 7, 9, 10) and the forms of items mastered at another site (11-18).
DESKPANES_API int ItemImage(long type, bool masteredHere, bool startUp);
// The stored type a leaf image stands for: 2 chart (4, 7, 13, 14), 256 report (5, 9, 15, 16),
// 512 report format (8, 10, 17, 18), 1 grid query for every other image.
DESKPANES_API long ImageItemType(int image);
// The image with its start-up form switched on or off (3 <-> 6, 11 <-> 12, 4 <-> 7, 13 <-> 14,
// 5 <-> 9, 15 <-> 16, 8 <-> 10, 17 <-> 18); images outside those pairs are given back unchanged.
DESKPANES_API int StartUpImage(int image, bool startUp);
// The plain picture of the image's kind (3, 4, 5 or 8): what a copy of the item shows.
DESKPANES_API int PlainImage(int image);
// The image once the item is mastered at another site: 1 and 2 stay, 3-10 become their
// other-site forms (3 -> 11, 4 -> 13, 5 -> 15, 6 -> 12, 7 -> 14, 8 -> 17, 9 -> 16, 10 -> 18),
// any other image 0.
DESKPANES_API int OtherSiteImage(int image);

// Makes `images` the item image list: 16 by 16 pictures with a mask, grown by 3, one per entry
// of kItemBitmaps with white as the transparent colour. FALSE when the list cannot be made.
DESKPANES_API BOOL LoadItemImages(CImageList &images);

} // namespace deskpanes
