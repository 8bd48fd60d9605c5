// The request and notification ids that deskpanes shares with the desktop client, its documents
// and views, and the workspace tree window. The host and the windows outside the library use the
// same numbers, so every value here is fixed; each is written as its offset from WM_USER.
#pragma once

#include <windows.h>

// Requests to a workspace item's OnCmdMsg (code 0, the data in pExtra), and the requests the
// library sends to the host application's OnCmdMsg.
enum : UINT {
    UM_UPDATETITLE = WM_USER + 12,       // posted to an item's main view: rebuild the title
    UM_GETSESSION = WM_USER + 14,        // AdSessionPtr* out (may be null)
    UM_GETGRIDTEMPLATE = WM_USER + 15,   // to the host: CDocTemplate** out
    UM_GETCHARTTEMPLATE = WM_USER + 16,  // to the host: CDocTemplate** out
    UM_SUBMITNEW = WM_USER + 40,         // to the host: AdEntityDef* or null
    UM_ADDNODE = WM_USER + 41,           // to the tree: wParam source item or 0, lParam item
    UM_GETREPORTTEMPLATE = WM_USER + 46, // to the host: CDocTemplate** out
    UM_GETDBNAME = WM_USER + 47,         // CString* out, forwarded to the host
    UM_EDITQUERYDEF = WM_USER + 48,      // to the main window: label buffer, AdQueryDefPtr*
    UM_STALEPROBE = WM_USER + 50,        // to the host: non-zero suppresses the reconnect prompt
    UM_NOREPORTFORMATS = WM_USER + 54,   // to the main window: non-zero when none may be made
    UM_GETFORMMGR = WM_USER + 59,        // CPFormMgr** out
    UM_SETACTIVITY = WM_USER + 60,       // reaches items; no item answers it
    UM_BEFOREDBACCESS = WM_USER + 67,    // to the host: database work follows
    UM_ITEMMODIFIED = WM_USER + 95,      // to the tree: lParam the item's full path
    UM_DELETE = WM_USER + 100,
    UM_GETDISPLAYNAME = WM_USER + 101, // CString* out
    UM_EDIT = WM_USER + 102,           // the value for Edit
    UM_GETDBID = WM_USER + 103,        // CString* out
    UM_ISMODIFIED = WM_USER + 104,
    UM_ISWRITABLE = WM_USER + 105,
    UM_SETMODIFIED = WM_USER + 106,     // the flag as the pointer
    UM_GETFULLPATHNAME = WM_USER + 107, // CString* out
    UM_GETCHARTDEF = WM_USER + 108,     // AdChartDef** out (queries only)
    UM_GETQUERYDEF = WM_USER + 109,     // AdQueryDefPtr*, CReportFormat** or CCReport** out
    UM_RUN = WM_USER + 110,             // long* or null
    UM_SAVE = WM_USER + 111,            // 0 save, 1 save as
    UM_VIEWSQL = WM_USER + 112,         // reaches items; no item answers it
    UM_CLOSE = WM_USER + 113,           // the document using the item is going away
    UM_REQUERY = WM_USER + 118,
    UM_FRAMEREQUERY = WM_USER + 119, // to a document's frame: CString* out (a veto) or none
    UM_ISREVERTABLE = WM_USER + 120,
    UM_REVERT = WM_USER + 121,
    UM_HASMASTERSHIP = WM_USER + 123, // int* out (may be null)
};

// Notifications an item takes with a message's wParam (nCode) and lParam (pExtra) and relays to
// the main window; an item answers each with TRUE.
enum : UINT {
    UM_RECORDCOUNT = WM_USER + 31,     // posted: 1 and the count, or 0 and 0 to clear
    UM_RECORDSELECTION = WM_USER + 32, // posted: the view's selection record, or 0
    UM_UPDATETOOLBAR = WM_USER + 49,   // posted: 1 chart view, 0 record-form view
    UM_UPDATETITLEBAR = WM_USER + 53,  // sent with 0, 0
    UM_RUNTEMPQUERY = WM_USER + 125,   // nCode AdQueryDefPtr*, pExtra the name or null
    UM_RUNTEMPREPORT = WM_USER + 126,  // nCode CCReport*, pExtra the name
    UM_FORMMSG = WM_USER + 1000,       // sent: form-library code and data (118: int* out)
};

// Messages the workspace tree sends to its own window, so that a host that subclasses the window
// sees them; the paths are valid for the length of the call.
enum : UINT {
    UM_OPENSELECTED = WM_USER + 90, // wParam full path (0 for a folder), lParam kind
    UM_EDITSELECTED = WM_USER + 91, // wParam full path, lParam kind
    UM_ITEMRENAMED = WM_USER + 92,  // wParam old full path, lParam new full path
    UM_SELCHANGED = WM_USER + 93,   // lParam full path
    UM_ITEMDELETED = WM_USER + 96,  // lParam full path, before the deletion
    UM_SAVESELECTED = WM_USER + 97, // wParam full path, lParam kind
    UM_SAVEALL = WM_USER + 98,
};

// Notifications to the folder permissions dialog, sent with lParam equal to the message id: a
// grid change was made, another folder was chosen in the tree, a folder change was refused.
enum : UINT {
    UM_ACLCHANGED = WM_USER + 10,
    UM_ACLUNCHANGED = WM_USER + 11,
    UM_ACLBLOCKED = WM_USER + 12,
};

// The result windows: the grid view's own messages and commands, what the record form and the
// host send it, and what it posts to its frame.
enum : UINT {
    UM_UPDATEROW = WM_USER + 11,            // to the grid view: does nothing, answers 0
    UM_GETROWCOUNT = WM_USER + 18,          // to the grid view: lParam int* out
    UM_FORMSETID = WM_USER + 19,            // to the grid view: lParam the form's record id
    UM_SETGRIDFONT = WM_USER + 26,          // to the grid view: read the user's grid font again
    UM_DISPLAYFORM = WM_USER + 28,          // to the grid view: wParam reload, lParam row
    UM_SETFRAMETAB = WM_USER + 33,          // posted to a result frame: wParam the tab
    UM_GETFRAMETAB = WM_USER + 34,          // to a result frame: answers its tab
    UM_SETFORMSIZE = WM_USER + 35,          // to a result frame: lParam CSize* (-1, -1 asks)
    UM_SETCOUNTS = WM_USER + 39,            // to the grid view: report counts and selection again
    UM_QUERYDIRTY = WM_USER + 42,           // from the chart window: the chart definition changed
    UM_DRILLDOWN = WM_USER + 43,            // from the chart window: wParam set, lParam point
    UM_EDITPROPERTIES = WM_USER + 44,       // from the chart window: the chart's properties
    UM_GRIDLOADED = WM_USER + 45,           // posted to the grid's frame: lParam 1 loaded, 0 none
    UM_CLEARROWSEL = WM_USER + 51,          // to the grid view: wParam the row to deselect
    UM_AFTERKEY = WM_USER + 57,             // posted by the grid view to itself after paging
    UM_SETQUERY = WM_USER + 58,             // command to a document: the item as pExtra
    UM_CANEDITCOPY = WM_USER + 124,         // probe command: int* out
    UM_CANEXPORTGRID = WM_USER + 128,       // probe command: int* out
    UM_CANPRINTSETUP = WM_USER + 129,       // probe command: int* out
    UM_CANSHOWPROPERTIES = WM_USER + 130,   // probe command: int* out
    UM_CANFINDTEXT = WM_USER + 131,         // probe command: int* out
    UM_CANGENERATEREPORT = WM_USER + 132,   // probe command: int* out
    UM_UPDATEROWFROMENTITY = WM_USER + 133, // command to the grid view: AdEntityPtr* as pExtra
    UM_OC2REPAINT = WM_USER + 3001,         // from the chart window: it was drawn anew
};

// The record form view's messages (from the host, the grid view or the view itself) and the
// command it answers with an int* out in pExtra.
enum : UINT {
    UM_DOMULTIPLEACTIONS = WM_USER + 13,     // posted to itself: the next row of a batch
    UM_MOVETORECORD = WM_USER + 20,          // wParam 0 first, 1 previous, 2 next, 3 last, 4 id
    UM_GETCURRENTID = WM_USER + 21,          // lParam CString* out: the id without site prefix
    UM_ISLASTSHOWN = WM_USER + 22,           // lParam int* out
    UM_ISFIRSTSHOWN = WM_USER + 23,          // lParam int* out
    UM_MAKEACTIONSPOPUP = WM_USER + 29,      // wParam with-modify flag, lParam CMenu* to fill
    UM_SELECTRECORD = WM_USER + 61,          // lParam FormSelectRecord*
    UM_GETSELECTEDRECORD = WM_USER + 62,     // lParam CRecordSelectionInfo* out
    UM_GETORIGINAL = WM_USER + 63,           // lParam CString* out
    UM_COMMITFORM = WM_USER + 64,            // wParam non-zero: Cancel is offered too
    UM_MAKEACTIONSPOPUPNONUM = WM_USER + 65, // as UM_MAKEACTIONSPOPUP, items not numbered
    UM_MAKEACTIONSSETTONUM = WM_USER + 66,   // numbering of action items back on
    UM_CANREVERTSKIPALL = WM_USER + 127,     // command, pExtra int* out
};

// The record form's commands (WM_COMMAND ids).
enum : UINT {
    ID_EDIT_DUPLICATE = 33139,
    ID_EDIT_MODIFY_ENTITY = 33142,
    ID_TB_CHANGE_STATE = 33210,
    ID_VIEW_CHILDLINKS = 33224,
    ID_VIEW_DUPLICATES = 33225,
    ID_VIEW_FIRST = 33226,
    ID_VIEW_HISTORY = 33235,
    ID_VIEW_LAST = 33236,
    ID_VIEW_NEXT = 33237,
    ID_VIEW_PARENTLINKS = 33238,
    ID_VIEW_PREVIOUS = 33239,
    ID_VIEW_ORIGINAL = 33288,
    ID_ACTIONS_APPLY = 33290,
    ID_PRINT_DEFECT = 33407,
};

// Hints of the record-form document's UpdateAllViews (besides the item's, below).
enum : LPARAM {
    kHintRecordSaved = 0x10,     // hint object the AdEntity saved or reverted in another window
    kHintRecordLoaded = 0x20,    // CPFormDoc::DisplayForm loaded a record
    kHintRecordDeleted = 0x1000, // the form shows no record any more
};

// Code of UM_FORMMSG that asks whether an editing record form may close without a prompt.
constexpr WPARAM kFormMsgMayClose = 118;

// The record form's "Revert/Skip All" command, sent to the first view of each open document of an
// item that is being destroyed.
constexpr UINT kCommandRevertSkipAll = 33278;

// Hints an item passes to its documents' UpdateAllViews.
enum : LPARAM {
    kHintRequeried = 0x40,   // a re-execution ended with status 2 or 3
    kHintOpened = 0x100,     // a document was opened (and run), a report ran or was edited
    kHintRefresh = 0x200,    // before re-executing with the refresh argument
    kHintRetargeted = 0x400, // the documents' item was replaced by a new stored copy
};
