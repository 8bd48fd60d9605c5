// The walks over the host's document templates that find the documents opened for a workspace
// item. A document belongs to an item when it is a CQueryDoc whose command target is the item;
// an item keeps no list of its documents.
#pragma once

#include "DeskpanesApi.h"

#include <afxwin.h>

class CQueryDoc;

namespace deskpanes {

// The template the host application answers to a template request (UM_GETGRIDTEMPLATE,
// UM_GETCHARTTEMPLATE, UM_GETREPORTTEMPLATE); null when the host has none.
DESKPANES_API CDocTemplate *RequestTemplate(UINT request);

// The first document of `docTemplate` opened for `item`; null for a null template or none.
DESKPANES_API CQueryDoc *FindItemDocument(CDocTemplate *docTemplate, CCmdTarget *item);

// Whether any document of the application is opened for `item`.
DESKPANES_API bool HasItemDocuments(CCmdTarget *item);

// Closes every document opened for `item`, in every template: the first view is told to revert
// the record being edited (command 33278), then the view's frame is destroyed. Documents
// without a view are left alone. Items call it first when they are destroyed.
DESKPANES_API void CloseItemDocuments(CCmdTarget *item);

// Posts UM_UPDATETITLE to the main view of every document of `item` (its report view for a
// report document, else its grid view), after a rename or a change of the modified mark.
DESKPANES_API void RefreshItemTitles(CCmdTarget *item);

// Makes `replacement` the command target of every document of `item` and updates their views
// with hint 0x400 (Save As, and the saving of a temporary item).
DESKPANES_API void RetargetItemDocuments(CCmdTarget *item, CCmdTarget *replacement);

} // namespace deskpanes
