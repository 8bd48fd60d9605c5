// The report runner (see ReportRun.h).
#include "ReportRun.h"

#include "CPTreeReport.h"
#include "CReportDoc.h"
#include "DeskpanesIds.h"
#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"
#include "ItemDocuments.h"

#include <AdBucketMgr.h>
#include <AdQueryFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <CPPromptQueryDlg.h>
#include <KeMsgException.h>
#include <lmcrdoc.h>

#include <memory>

namespace deskpanes {

namespace {

// The result set that only collects the prompted values reads no more than this.
constexpr long kPromptRows = 1024;

// Lets a unique_ptr own a format while its delete runs inside DeskpanesSilent. The 0 is only there
// to give the int call a result.
struct FormatDeleter {
    void operator()(CReportFormat *format) const {
        DeskpanesSilent<int>([&] {
            delete format;
            return 0;
        });
    }
};
using OwnedFormat = std::unique_ptr<CReportFormat, FormatDeleter>;

// The report's format, read from its stored item; null when it cannot be read.
OwnedFormat ReadFormat(AdSessionPtr session, long id) {
    // A bucket that is not found gives null without asking for its format, and the caller treats
    // every null alike.
    return OwnedFormat(DeskpanesSilent<CReportFormat *>([&]() -> CReportFormat * {
        AdBucketPtr stored = ::GetBucket(session, id);
        return stored ? ::GetReportFormat(stored) : nullptr;
    }));
}

} // namespace

// With a path, the start-up sentence naming the report comes first and the message follows
// directly; without one, the message stands alone. The box is raised on the given window itself,
// not on one the framework would pick.
void ReportRunErrors::OwnedBox(const CString &message) const {
    CString text;
    if (!m_path.IsEmpty())
        AfxFormatString1(text, IDS_STARTUP_REPORT_FAILED, m_path);
    text += message;
    ::MessageBoxW(m_owner, text, AfxGetAppName(), MB_OK | MB_ICONWARNING);
}

// Takes over the exception on both branches, so the caller must not touch it afterwards. Without
// an owner it goes whole to ReportCaught.
void ReportRunErrors::Show(CException *failure) const {
    if (m_owner == nullptr) {
        ReportCaught(failure);
        return;
    }
    // The text is copied out before the exception is deleted. The zeroed buffer is a valid empty
    // string even if the exception supplies nothing.
    wchar_t text[2048] = {};
    failure->GetErrorMessage(text, 2048);
    failure->Delete();
    OwnedBox(text);
}

void ReportRunErrors::Show(const CString &text) const {
    if (m_owner == nullptr)
        AfxMessageBox(text, MB_OK);
    else
        OwnedBox(text);
}

// Without an owner the id goes straight to the framework's box; with one the text must be loaded
// first, because OwnedBox puts the report's name before it.
void ReportRunErrors::Show(UINT id) const {
    if (m_owner == nullptr) {
        AfxMessageBox(id, MB_OK);
        return;
    }
    CString text;
    text.LoadString(id);
    OwnedBox(text);
}

// Works from the cheapest check to the visible result: template, format, query, prompted values,
// document, run. Everything up to the prompts happens before a document exists, so those failures
// can return at once; later ones must reach the clean-up at the end.
BOOL RunReportItem(CCReport *report, CPTreeReport *item, HWND owner) {
    CWaitCursor wait;
    if (report == nullptr || item == nullptr)
        return FALSE;
    const CString path = item->MakeFullPathName();
    const ReportRunErrors errors(owner, path);

    CDocTemplate *docTemplate = nullptr;
    // This request has its own handlers because a failure here is shown with its own text, while a
    // failure in the later block is shown as a missing source.
    try {
        docTemplate = RequestTemplate(UM_GETREPORTTEMPLATE);
    } catch (CException *failure) {
        errors.Show(failure);
        return FALSE;
    } catch (...) {
        CString pattern, text;
        pattern.LoadString(IDS_REPORT_CREATE_FAILED);
        text.Format(pattern, static_cast<LPCTSTR>(path));
        errors.Show(text);
        return FALSE;
    }
    // A host without a report template ends the run without a message, and so does a report whose
    // format id is 0.
    if (docTemplate == nullptr)
        return FALSE;

    AdSessionPtr session = item->GetSession();
    const long formatId = report->GetReportFormatID();
    if (formatId == 0)
        return FALSE;
    // From here the format is owned locally, so each early return below frees it.
    OwnedFormat format = ReadFormat(session, formatId);
    if (!format) {
        CString text;
        AfxFormatString1(text, IDS_REPORT_FORMAT_BAD, report->GetReportFormatPath());
        errors.Show(text);
        return FALSE;
    }

    // Declared outside the try block so that the clean-up can still reach a document opened before
    // an exception.
    CDocument *opened = nullptr;
    try {
        AdBucketMgr manager(session);
        AdQueryDefPtr query = report->GetQueryDef(&manager);
        if (!query) {
            CString text;
            text.LoadString(IDS_REPORT_SOURCE_GONE);
            KeMessage message(text);
            message.SetDest(1);
            message.SetType(3);
            ThrowKeMsgException(message);
        }
        // Built only to collect the prompted values of this run; the document runs it.
        AdResultSetPtr prompted = BuildResultSet(session, query);
        prompted->SetBufferSize(kPromptRows);
        prompted->SetMaxRowsInMemory(kPromptRows);
        // The dialog appears only for a query that has prompted filters and no declared SQL. In
        // the other cases the pointer is cleared and the document is handed a null result set.
        if (prompted->HasPromptedFilters() && query->GetDeclaredSQL().IsEmpty()) {
            CPPromptQueryDlg dialog(prompted);
            if (dialog.DoModal() != IDOK) {
                // Cancelling the prompts is not a failure: the result set is taken apart, nothing
                // is shown and no document has been opened yet.
                UnbuildResultSet(session, prompted);
                return FALSE;
            }
        } else {
            prompted = AdResultSetPtr();
        }

        // The path argument carries the item's address, not a file name. It only works with a
        // template that expects an item pointer here.
        opened = docTemplate->OpenDocumentFile(reinterpret_cast<LPCTSTR>(item), TRUE);
        auto *document = dynamic_cast<CReportDoc *>(opened);
        // A document of another class fails this cast. The format then stays with its local owner,
        // and control falls through to the clean-up, which closes the window.
        if (document != nullptr) {
            // The prompted values are handed over before the report is set and run, so they are in
            // place when the document executes.
            document->SetPromptedResultSet(prompted);
            // Ownership of the format leaves this function here, whether or not the call succeeds;
            // it must not be used or freed below.
            if (document->SetCRReport(format.release(), query)) {
                const CQueryDoc::ExecuteStatus status = document->ExecuteReport(0);
                if (status == CQueryDoc::Executed) {
                    CCmdTarget *target = document->GetTreeQuery();
                    if (target != nullptr) {
                        // The count travels by value inside the pointer argument, so the receiver
                        // must convert it back to an integer and never dereference it.
                        target->OnCmdMsg(UM_RECORDCOUNT, 1,
                                         reinterpret_cast<void *>(
                                             static_cast<INT_PTR>(document->GetRecordCount())),
                                         nullptr);
                        target->OnCmdMsg(UM_RECORDSELECTION, 0, nullptr, nullptr);
                    }
                }
                // A run without records (status 2) is a success too: its window shows the empty
                // report, and no count is told.
                if (status != CQueryDoc::Cancelled && status != CQueryDoc::Failed) {
                    document->UpdateAllViews(nullptr, kHintOpened);
                    return TRUE;
                }
            }
        }
    } catch (CException *failure) {
        // The exception's own text is dropped: whatever was thrown, the person reads the one
        // message about the report's source.
        failure->Delete();
        errors.Show(IDS_REPORT_SOURCE_GONE);
    }

    // The run failed after the document may have opened: the document shows its error and its
    // frame goes, so no half-shown report stays.
    if (opened != nullptr) {
        // The context message is set first so that it is in place when ReportError runs.
        if (auto *document = dynamic_cast<CReportDoc *>(opened)) {
            if (LMReportErrorInfo *error = document->GetErrorInfoHolder())
                error->SetContextMessage(IDS_REPORT_EXECUTE_FAILED);
            document->ReportError();
        }
        // The frame is reached through the first view. A document without a view has no frame to
        // find here and is left as it is.
        POSITION position = opened->GetFirstViewPosition();
        CView *view = position != nullptr ? opened->GetNextView(position) : nullptr;
        CFrameWnd *frame = view != nullptr ? view->GetParentFrame() : nullptr;
        if (frame != nullptr)
            frame->DestroyWindow();
    }
    return FALSE;
}

} // namespace deskpanes
