// The chart property sheet (CChartProperites.h).
#include "CChartProperites.h"

#include "CChartAgingPage.h"
#include "CChartDistPage.h"
#include "CChartTrendPage.h"
#include "CChartView.h"
#include "CQueryTypePage.h"
#include "ChartDisplayPages.h"
#include "DeskpanesSeams.h"

// PLACEHOLDER: the page arrangement lands with the chart sheet.
IMPLEMENT_DYNAMIC(CChartProperites, CPropSheetContextHelp)

BEGIN_MESSAGE_MAP(CChartProperites, CPropSheetContextHelp)
END_MESSAGE_MAP()

CChartProperites::CChartProperites(AdSessionPtr session, AdQueryDefPtr query, CPChartObj *chart,
                                   int wizard, CWnd *parent, AdQueryDefPtr source)
    : CPropSheetContextHelp(1514u, parent), m_queryDef(query), m_sourceQueryDef(source),
      m_wizard(wizard), m_pChartObj(chart), m_session(session) {}
CChartProperites::~CChartProperites() = default;
void CChartProperites::ChangeChartKind(int) {}
void CChartProperites::ShowStylePage() {}
BOOL CChartProperites::OnInitDialog() { return CPropSheetContextHelp::OnInitDialog(); }

namespace deskpanes {

void InstallChartSeams() {
    ChartDefaultsHook() = [](AdChartDef *chart) { CChartDoc::InitChartDef(chart); };
}

} // namespace deskpanes
