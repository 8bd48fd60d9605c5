// "LUMARC.WORKSPACE": the stored queries, charts and reports of the session's workspace, and the
// report and chart managers that turn one into an HTML file or a JPEG picture.
#pragma once

#include "ObjectBase.h"

#include <AdResultSet.h>
#include <AdSession.h>
#include <ReportEngine.h>

namespace lumarc::objectmodel {

class CWorkspaceObject : public ObjectBase<IOMWorkspace>,
                         public CComCoClass<CWorkspaceObject, &CLSID_OMWorkspace> {
public:
    DECLARE_REGISTRY_RESOURCEID(102)
    DECLARE_NOT_AGGREGATABLE(CWorkspaceObject)
    LUMARC_OBJECT_MODEL_MAP(CWorkspaceObject, IOMWorkspace)

    // A workspace already bound to the session.
    static IDispatch *Make(AdSessionPtr session);

    STDMETHODIMP SetSession(IDispatch *session) override;
    STDMETHODIMP GetQueryList(LONG folders, VARIANT *paths) override;
    STDMETHODIMP GetQueryDef(BSTR pathOrName, IDispatch **queryDef) override;
    STDMETHODIMP GetReportMgr(BSTR pathOrName, IDispatch **manager) override;
    STDMETHODIMP GetChartMgr(IDispatch **manager) override;
    STDMETHODIMP GetUneditedQueries(LONG folders, VARIANT *paths) override;

private:
    template <class Body> HRESULT Run(Body &&body) {
        return Guarded(IID_IOMWorkspace, kWorkspaceSource, body);
    }
    AdSessionPtr Session() const;

    AdSessionPtr m_session;
};

// Report job states (callers wait while it is kReportRunning).
enum ReportStatus : LONG {
    kReportNotStarted = 0,
    kReportRunning = 2,
    kReportDone = 3,
    kReportFailed = 4,
};

class CReportMgrObject : public ObjectBase<IOMReportMgr> {
public:
    LUMARC_OBJECT_MODEL_MAP(CReportMgrObject, IOMReportMgr)

    // A grid query's (or chart's) rows, printed as the grid shows them under `name`.
    static IDispatch *Make(AdSessionPtr session, AdQueryDefPtr queryDef, const CString &name);
    // The report item of that id (`path` names it in errors): its format over its query.
    static IDispatch *MakeForReport(AdSessionPtr session, long reportId, const CString &path);

    STDMETHODIMP SetHTMLFileName(BSTR path) override;
    STDMETHODIMP ExecuteReport() override;
    STDMETHODIMP GetReportPrintJobStatus(LONG *status) override;

private:
    static IDispatch *Made(AdSessionPtr session, AdQueryDefPtr queryDef, long reportId,
                           const CString &name);
    void RunReportItem() const;
    void RunQuery() const;
    void WritePage(const lumarc::report::ReportLayout &layout,
                   lumarc::report::RowSource &rows) const;

    AdSessionPtr m_session;
    AdQueryDefPtr m_def;
    long m_reportId = 0; // 0: a grid query's rows
    CString m_name;
    CString m_path;
    LONG m_status = kReportNotStarted;
};

class CChartMgrObject : public ObjectBase<IOMChartMgr> {
public:
    LUMARC_OBJECT_MODEL_MAP(CChartMgrObject, IOMChartMgr)

    static IDispatch *Make();

    STDMETHODIMP SetResultSet(IDispatch *resultSet) override;
    STDMETHODIMP get_Width(LONG *width) override;
    STDMETHODIMP put_Width(LONG width) override;
    STDMETHODIMP get_Height(LONG *height) override;
    STDMETHODIMP put_Height(LONG height) override;
    STDMETHODIMP MakeJPEG(BSTR path, VARIANT_BOOL *made) override;

private:
    AdResultSetPtr m_rows;
    LONG m_width = 600;
    LONG m_height = 600;
};

} // namespace lumarc::objectmodel
