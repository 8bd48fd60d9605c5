// The walks over the host's documents that belong to a workspace item (see ItemDocuments.h).
#include "ItemDocuments.h"

#include "CQueryDoc.h"
#include "DeskpanesIds.h"

#include <set>
#include <utility>
#include <vector>

namespace deskpanes {

namespace {

CQueryDoc *ItemDocument(CDocument *document, CCmdTarget *item) {
    auto *queryDoc = DYNAMIC_DOWNCAST(CQueryDoc, document);
    return queryDoc != nullptr && queryDoc->GetTreeQuery() == item ? queryDoc : nullptr;
}

// Calls `visit` with every document of every template of the application.
template <class Visit> void ForEachDocument(Visit &&visit) {
    CWinApp *app = AfxGetApp();
    if (app == nullptr)
        return;
    POSITION templates = app->GetFirstDocTemplatePosition();
    while (templates != nullptr) {
        CDocTemplate *docTemplate = app->GetNextDocTemplate(templates);
        POSITION position = docTemplate->GetFirstDocPosition();
        while (position != nullptr)
            visit(docTemplate->GetNextDoc(position));
    }
}

// Every document of the application opened for `item`, template by template. The list is
// taken whole before anything is done to it: closing or updating a document may change the
// templates' lists.
std::vector<CQueryDoc *> ItemDocuments(CCmdTarget *item) {
    std::vector<CQueryDoc *> found;
    if (item != nullptr)
        ForEachDocument([&](CDocument *document) {
            if (CQueryDoc *itemDocument = ItemDocument(document, item))
                found.push_back(itemDocument);
        });
    return found;
}

// Whether `document` is still one of the application's documents (an earlier step may have
// closed it).
bool IsOpen(CQueryDoc *document) {
    bool open = false;
    ForEachDocument([&](CDocument *each) { open = open || each == document; });
    return open;
}

} // namespace

bool HasItemDocuments(CCmdTarget *item) { return !ItemDocuments(item).empty(); }

CDocTemplate *RequestTemplate(UINT request) {
    CDocTemplate *docTemplate = nullptr;
    if (CWinApp *app = AfxGetApp())
        app->OnCmdMsg(request, 0, &docTemplate, nullptr);
    return docTemplate;
}

CQueryDoc *FindItemDocument(CDocTemplate *docTemplate, CCmdTarget *item) {
    if (docTemplate == nullptr)
        return nullptr;
    POSITION position = docTemplate->GetFirstDocPosition();
    while (position != nullptr)
        if (CQueryDoc *document = ItemDocument(docTemplate->GetNextDoc(position), item))
            return document;
    return nullptr;
}

void CloseItemDocuments(CCmdTarget *item) {
    // One frame at a time, looking afresh after each: destroying a frame frees its document
    // (and whatever the reverting view set off), so no pointer from before is trusted.
    std::set<std::pair<CQueryDoc *, CView *>> done;
    for (;;) {
        CQueryDoc *next = nullptr;
        CView *view = nullptr;
        for (CQueryDoc *document : ItemDocuments(item)) {
            view = document->GetView();
            if (view != nullptr && done.count({document, view}) == 0) {
                next = document;
                break;
            }
        }
        if (next == nullptr)
            return;
        done.insert({next, view});
        view->SendMessage(WM_COMMAND, kCommandRevertSkipAll, 0);
        if (!IsOpen(next) || next->GetView() != view)
            continue;
        if (CFrameWnd *frame = view->GetParentFrame())
            frame->DestroyWindow();
    }
}

void RefreshItemTitles(CCmdTarget *item) {
    for (CQueryDoc *document : ItemDocuments(item))
        if (CView *view = document->GetMainView())
            view->PostMessage(UM_UPDATETITLE, 0, 0);
}

void RetargetItemDocuments(CCmdTarget *item, CCmdTarget *replacement) {
    for (CQueryDoc *document : ItemDocuments(item)) {
        document->SetTreeQuery(replacement);
        document->UpdateAllViews(nullptr, kHintRetargeted);
    }
}

} // namespace deskpanes
