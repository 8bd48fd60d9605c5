// The chart kit's window: CChart2D, a child window of class "C1Chart2DU8" that holds a chart's
// data handle, type, texts, colours and legend as data, and draws them with the kit's drawing
// core (lumarc/kits/chart.h): on the screen and in print through the recording device context
// (one bitmap blit of the rendered picture), and into real BMP and JPEG files.
#pragma once

#include "lumarc/kits/chart.h"

#include <afxwin.h>

#include <memory>
#include <string>
#include <vector>

// The data of a chart: sets (series) of Y values over points. A missing value is a hole.
struct XrtData;
typedef XrtData *XrtDataHandle;

// A hole: points without a value are skipped in drawing.
extern const double XRT_HUGE_VAL;

XrtDataHandle XrtDataCreate(int nSets, int nPoints);
void XrtDataDestroy(XrtDataHandle data);
int XrtDataGetNSets(XrtDataHandle data);
// Every set has the same number of points; set is checked all the same.
int XrtDataGetNPoints(XrtDataHandle data, int set);
// XRT_HUGE_VAL for a hole or an index out of range.
double XrtDataGetYElement(XrtDataHandle data, int set, int point);
BOOL XrtDataSetYElement(XrtDataHandle data, int set, int point, double value);

// Chart types as the kit numbers them.
#define XRT_TYPE_PLOT 1
#define XRT_TYPE_BAR 2
#define XRT_TYPE_PIE 3
#define XRT_TYPE_STACKING_BAR 4
#define XRT_TYPE_AREA 5

class CChart2D : public CWnd {
    DECLARE_DYNAMIC(CChart2D)
public:
    CChart2D();
    ~CChart2D() override;

    static const wchar_t *ClassName() { return L"C1Chart2DU8"; }
    BOOL Create(LPCTSTR lpszWindowName, DWORD dwStyle, const RECT &rect, CWnd *pParentWnd,
                UINT nID);
    using CWnd::Create;

    // The data handle is the caller's: the chart only reads it, until replaced or detached.
    void SetData(XrtDataHandle data);
    XrtDataHandle GetData() const { return m_data; }
    void SetChartType(int type);
    int GetChartType() const { return m_spec.type; }
    void SetHeader(const CString &header);
    CString GetHeader() const;
    void SetPointLabels(const std::vector<CString> &labels);
    void SetSetLabels(const std::vector<CString> &labels);
    CString GetPointLabel(int point) const;
    CString GetSetLabel(int set) const;
    // 0x00BBGGRR; the palette's colour when never set.
    void SetSetColour(int set, COLORREF colour);
    void SetLegendPosition(lumarc::kits::chart::LegendPosition position);
    void SetBackground(COLORREF colour) { m_spec.background = colour; }
    void SetDisplay(const lumarc::kits::chart::ChartDisplay &display) { m_spec.display = display; }
    const lumarc::kits::chart::ChartDisplay &GetDisplay() const { return m_spec.display; }

    // The chart as the kit describes it (data read from the handle now).
    lumarc::kits::chart::ChartSpec Spec() const;
    lumarc::kits::chart::Picture Render(int width, int height) const;
    // Draws the chart into the rectangle of a device context; kind and scale are the kit's
    // print arguments and change nothing headless.
    void DrawToDC(CDC *pDC, int kind, int scale, int x, int y, int width, int height);
    // Files of the window's client size (the picture at 640x480 when the window has none).
    BOOL ExportBmp(const CString &path) const;
    BOOL ExportJpeg(const CString &path, int quality = 90) const;

    // The set and point drawn under a client point (for a pie: set 0 and the slice); FALSE
    // over anything that is not data. This is what a drill-down click asks.
    BOOL PickPoint(CPoint point, int &set, int &pointIndex) const;

    afx_msg void OnPaint();
    // A double click on data picks that set and point (OnPointPicked).
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);

protected:
    // What a picked point means is the owner's business; the kit itself does nothing.
    virtual void OnPointPicked(int set, int point);

    // The size of the pictures the window writes: its client size, 640x480 without one.
    CSize ExportSize() const;

    DECLARE_MESSAGE_MAP()

private:

    XrtDataHandle m_data;
    lumarc::kits::chart::ChartSpec m_spec;
    std::vector<COLORREF> m_setColours;
};
