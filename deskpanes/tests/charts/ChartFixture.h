// The chart windows' tests: the client logged on as alice, charts on defects saved in her
// personal folder and opened as a person opens them (a double-click on the tree's entry), and
// what the chart object drew read back as labels and values.
#pragma once

#include "ChartSheetFixture.h"
#include "DeskClientDocuments.h"
#include "DeskClientFixture.h"

#include <CChartView.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace charts_test {

// The chart window's "Edit properties" command, and on its property sheet the labels page (the
// second tab) with its title control: the sheet's fixture holds its ids.
using chartsheet_test::kEditProperties;
using chartsheet_test::kLabelsTab;
using chartsheet_test::kTitle;

// The state the host's menu would show for a command.
struct CommandState {
    CString text;
    BOOL enabled = TRUE;
};

class ChartTest : public deskclient::testing::DeskClientTest {
protected:
    void SetUp() override;

    AdSessionPtr Session() { return m_app->GetSession(); }
    AdEntityDef *Defects();
    // A chart on defects saved in alice's personal folder, shaped by `shape` (fields, chart
    // part); its id.
    long SaveChart(const std::wstring &name, const std::function<void(AdQueryDefPtr)> &shape);
    // The chart a person defines for defects by severity: the severity grouped, the records
    // counted, severity on X and the count on Y.
    static void BySeverity(AdQueryDefPtr query);
    // Opens the saved chart as a person does: logged on again (the tree shows what was stored),
    // its entry double-clicked. The chart document, or null.
    CChartDoc *Open(const std::wstring &name);
    // The entry of the saved chart in the tree (after Open).
    HTREEITEM EntryOf(const std::wstring &name);
    // The frame of a chart document.
    static CDeskClientChartFrame *FrameOf(CChartDoc *document);
    static CPChartObj *ChartOf(CChartDoc *document);
    // A submitted defect with that headline and severity (and other fields' values).
    void NewDefect(const std::wstring &headline, const std::wstring &severity,
                   const std::map<std::wstring, std::wstring> &values = {});

    // What the chart draws: for each set label, each point label's value.
    using Drawn = std::map<std::wstring, std::map<std::wstring, double>>;
    static Drawn DrawnValues(CPChartObj &chart);

    // A menu command chosen in the main window, and what the menu would show for one (disabled
    // when nothing handles it).
    void Pick(UINT command);
    CommandState StateOf(UINT command);
    // What a probe command of the host (an int* answer) answers, sent through the main window as
    // the host sends it; -1 when nothing answered.
    int Probe(UINT command);
};

} // namespace charts_test
