// The report engine document (see CCRDoc.h).
#include "CCRDoc.h"

#include "CADORs.h"
#include "CCRView.h"
#include "CReportFormat.h"
#include "lmcrdoc.h"

#include <OutputFiles.h>
#include <lumarc/ReplacingFile.h>
#include <lumarc/text.h>

#include <algorithm>
#include <fstream>
#include <memory>

namespace {

constexpr wchar_t kNothingToRun[] = L"The report has no report format or no query to run.";
constexpr wchar_t kNoRecordSource[] =
    L"The report format's fields are not all fields of the query's record type.";
constexpr wchar_t kAnswersDoNotFit[] =
    L"The answers given to the query's prompts do not fit the report's query.";
constexpr wchar_t kNoReportFolder[] = L"The folder for report pages cannot be used.";
constexpr wchar_t kPageNotWritten[] = L"The report page could not be written: %s";
// The page's name when the report's own name leaves nothing usable.
constexpr wchar_t kFallbackName[] = L"report";

// The last label of an item path ("Personal\\Weekly" -> "Weekly").
CString LastPart(const CString &path) {
    const int slash = std::max(path.ReverseFind(L'\\'), path.ReverseFind(L'/'));
    return path.Mid(slash + 1);
}

// A failure of one run step: the text the person is shown.
struct RunFailure {
    CString text;
};

[[noreturn]] void Fail(const CString &text) { throw RunFailure{text}; }

// The exception's text (it is freed here).
CString TextOf(CException *failure) {
    wchar_t text[2048] = {};
    if (!failure->GetErrorMessage(text, 2048) || text[0] == L'\0')
        wcscpy(text, L"The report could not be run.");
    failure->Delete();
    return text;
}

// A record source of the report with the person's answers to its prompted comparisons.
std::unique_ptr<CADORs> OpenSource(AdQueryDefPtr query, CReportFormat *format,
                                   const AdResultSetPtr &prompted) {
    std::unique_ptr<CADORs> source(CreateADORsFromQueryDef(query, format, 1, 1));
    if (!source)
        Fail(kNoRecordSource);
    // A run that dropped the person's answers would list records they did not ask for.
    if (prompted && !source->CopyPromptedValues(*prompted))
        Fail(kAnswersDoNotFit);
    return source;
}

} // namespace

CCRDoc::CCRDoc() = default;
CCRDoc::~CCRDoc() = default;

BOOL CCRDoc::OnOpenDocument(const wchar_t *path) {
    m_name = path != nullptr ? path : L"";
    return TRUE;
}

void CCRDoc::DeleteContents() {
    m_pages.Clear();
    m_records = 0;
    m_output.Empty();
}

// The engine keeps nothing the person could lose: a frame may always close.
BOOL CCRDoc::CanCloseFrame(CFrameWnd *) { return TRUE; }

CCRDoc::ExecuteStatus CCRDoc::ExecuteReport(CWnd *view) {
    m_records = 0;
    m_errors.Clear();
    m_output.Empty();
    m_pages.Clear();
    ExecuteStatus status = Failed;
    try {
        if (!m_query || m_format == nullptr)
            Fail(kNothingToRun);
        const lumarc::report::ReportLayout layout = ReportLayoutOf(*m_format);

        const CString folder = lumarc::output::OutputFolder("reports");
        if (folder.IsEmpty())
            Fail(kNoReportFolder);
        CString name = lumarc::output::SafeFileName(LastPart(m_name));
        if (name.IsEmpty())
            name = kFallbackName;
        const CString path = folder + L"/" + name + L".html";

        // The page is written first, from a source of its own: the view's pages come from a
        // second one, so no run ever holds all its rows.
        std::unique_ptr<CADORs> pageRows = OpenSource(m_query, m_format, m_prompted);
        lumarc::report::RunSummary summary;
        CString writeError;
        const int error = lumarc::files::ReplaceFile(
            lumarc::text::ToUtf8(path.GetString()), [&](const std::string &temporary) {
                try {
                    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
                    if (!out)
                        return false;
                    summary = lumarc::report::WriteHtml(layout, *pageRows, out);
                    out.flush();
                    return out.good();
                } catch (CException *failure) {
                    writeError = TextOf(failure);
                    return false;
                }
            });
        pageRows.reset();
        if (error != 0) {
            CString text;
            text.Format(kPageNotWritten, writeError.IsEmpty() ? static_cast<LPCTSTR>(path)
                                                              : static_cast<LPCTSTR>(writeError));
            Fail(text);
        }
        m_output = path;
        m_records = summary.records;

        std::unique_ptr<CADORs> viewRows = OpenSource(m_query, m_format, m_prompted);
        m_pages.Build(layout, *viewRows);
        status = m_records > 0 ? Executed : ExecutedEmpty;
    } catch (const RunFailure &failure) {
        m_errors.SetDetails(failure.text);
    } catch (CException *failure) {
        m_errors.SetDetails(TextOf(failure));
    }
    if (status == Failed) {
        m_records = 0;
        m_pages.Clear();
    }
    if (auto *reportView = dynamic_cast<CCRView *>(view))
        reportView->SetEngineDocument(this);
    if (view != nullptr && view->GetSafeHwnd() != nullptr)
        view->Invalidate();
    return status;
}

void CCRDoc::close_engine() { DeleteContents(); }

// The engine is this library itself: there is nothing to start.
BOOL CCRDoc::InitEngine() { return TRUE; }

BOOL CCRDoc::InitEngine(const wchar_t *) { return TRUE; }

int CCRDoc::SetCRReport(CReportFormat *format, AdQueryDefPtr &query) {
    m_format = format;
    m_query = query;
    return m_format != nullptr && m_query;
}

void CCRDoc::ReportError() {
    const CString text = m_errors.GetText();
    if (!text.IsEmpty())
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}
