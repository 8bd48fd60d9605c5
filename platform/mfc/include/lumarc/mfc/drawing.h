// What the recording device contexts recorded: the drawing of each window and the print jobs,
// for hosts and tests to read. Each record is one drawing call with its logical coordinates as
// given (mapping calls are recorded too, so the device coordinates can be worked out).
#pragma once

#include <windef.h>

#include <string>
#include <vector>

namespace lumarc::mfc {

struct DrawRecord {
    // The Windows call without "W"/"Ex": "TextOut", "FillRect", "SetMapMode", "StartPage", ...
    std::string operation;
    std::vector<long> arguments;
    std::wstring text;
};

struct PrintedPage {
    std::vector<DrawRecord> records;
};

struct PrintJob {
    std::wstring documentName;
    // A preview renders the pages without a printer.
    bool preview = false;
    // FALSE when the document was aborted.
    bool completed = false;
    std::vector<PrintedPage> pages;
};

// What has been drawn on the window since it was created or last cleared (empty for a dead
// handle).
std::vector<DrawRecord> GetWindowDrawing(HWND window);
void ClearWindowDrawing(HWND window);

// The print jobs ended since the last call, oldest first; taking them empties the spool.
std::vector<PrintJob> TakePrintJobs();

// Bitmap resources are headless: a module registers each one's size under its id, and
// LoadBitmap makes a bitmap of that size. A later registration of an id replaces the earlier.
void RegisterBitmapResource(HMODULE module, UINT id, int width, int height);
// Icon resources likewise: a size under an id of the module's icons (ids apart from bitmaps').
void RegisterIconResource(HMODULE module, UINT id, int width, int height);
// Forgets every bitmap and icon resource of the module.
void UnregisterBitmapResources(HMODULE module);
// The size of the bitmap resource through the resource chain (current resource handle, its
// extension libraries, the framework); false when none has it.
bool FindBitmapResource(UINT id, SIZE &size);
// The size of the module's own bitmap resource.
bool FindBitmapResourceIn(HMODULE module, UINT id, SIZE &size);
// The size of the icon resource through the resource chain; false when none has it.
bool FindIconResource(UINT id, SIZE &size);

// The character set of the stock fonts (ANSI_CHARSET unless set), as the system's language
// would give it.
void SetSystemCharSet(BYTE charSet);

} // namespace lumarc::mfc
