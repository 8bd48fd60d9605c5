// CPChartObj: the desktop client's chart window, the kit's CChart2D filled from a chart query.
// It builds its data from a chart definition and the query's executed result (through
// CPDataSet, so the store's grouped rows are only arranged, never counted again), takes every
// display setting of the chart definition, and tells its parent window what the person did on
// it: a point picked for drill-down, properties wanted, the definition changed, a repaint.
#pragma once

#include <AdQueryDef.h>
#include <AdResultSet.h>
#include <lumarc/kits/chart_window.h>

#include <memory>

// Messages the chart object sends to its parent window.
enum : UINT {
    CHARTOBJ_QUERYDIRTY = WM_USER + 42,     // the chart definition was changed on the chart
    CHARTOBJ_DRILLDOWN = WM_USER + 43,      // wParam the set, lParam the point (a pie: slice, 0)
    CHARTOBJ_EDITPROPERTIES = WM_USER + 44, // the person asked for the chart's properties
    CHARTOBJ_REPAINT = WM_USER + 3001,      // the chart was drawn anew
};

class CPChartObj : public CChart2D {
    DECLARE_DYNAMIC(CPChartObj)
public:
    // kind 0: a chart document's chart; 1: a preview on the chart's property pages.
    explicit CPChartObj(int kind);
    ~CPChartObj() override;

    int GetKind() const { return m_kind; }

    // The data from the executed result of the chart's query; FALSE when no chart can be made
    // of it (the caller shows the rows instead). `redraw` draws at once.
    BOOL ConstructChart(AdChartDef *chart, AdResultSetPtr rows, BOOL redraw);
    // A preview's data: a copy of `source`'s data (none when `source` is null).
    BOOL ConstructChart(AdChartDef *chart, CPChartObj *source);
    // Keeps a copy of the definition's display settings (drawn by the next DrawChart).
    void SetChartDef(AdChartDef *chart);
    // Applies every display setting of `chart` (type, titles, axis titles, legend, grids, 3D,
    // colours, border, markers, bar spacing, pie order and threshold) and draws.
    BOOL DrawChart(AdChartDef *chart, BOOL redraw);

    // 1 when the chart's item is saved in the workspace tree, 0 for a temporary one.
    void SetInTree(int inTree) { m_inTree = inTree; }
    int GetInTree() const { return m_inTree; }

    // Writes the chart as a BMP picture named after `name` (reduced to a safe file name) into
    // the chart picture folder; an existing picture of that name is replaced only once the new
    // one is complete, by the rules of the one replacing writer (a FIFO, a device or a picture
    // the person may not write is refused). FALSE when nothing was written.
    BOOL Export(const CString &name);
    // Where Export writes the picture for `name` ("" when the name leaves no file name).
    static CString ExportPath(const CString &name);
    // The folder chart pictures are written to (made when missing).
    static CString PictureFolder();
    // The path of the last picture Export wrote ("" before any).
    const CString &GetLastExportPath() const { return m_lastExport; }

    // Labels of the data drawn (the no-value text for a group without a value).
    CString GetPointLabel(int point) const;
    CString GetSetLabel(int set) const;
    CString GetNoValueString() const;
    int GetSetCount() const;
    int GetPointCount() const;
    // The value drawn for a set at a point (the kit's hole value where there is none).
    double GetValue(int set, int point) const;

    BOOL OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) override;

protected:
    void OnPointPicked(int set, int point) override;

private:
    // Added with the chart object's drawing: the definition's settings and the data handed to
    // the kit, a redraw that tells the parent, and the chart's own commands.
    void ApplyDefinition();
    void HandDataToKit();
    void Redraw();
    afx_msg void OnEditCopy();
    DECLARE_MESSAGE_MAP()
    // End of the additions.

    struct Data;
    int m_kind;
    int m_inTree = 0;
    CString m_lastExport;
    std::unique_ptr<Data> m_data;
};
