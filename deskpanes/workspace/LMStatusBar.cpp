// PLACEHOLDER - to be written: The status pane (see LMStatusBar.h).

#include "LMStatusBar.h"

IMPLEMENT_DYNAMIC(LMStatusBar, SECControlBar)
BEGIN_MESSAGE_MAP(LMStatusBar, SECControlBar)
    ON_WM_CREATE()
    ON_WM_SIZE()
END_MESSAGE_MAP()
LMStatusBar::LMStatusBar() = default;
LMStatusBar::~LMStatusBar() = default;
int LMStatusBar::OnCreate(LPCREATESTRUCT createStruct) { return SECControlBar::OnCreate(createStruct); }
void LMStatusBar::OnSize(UINT type, int cx, int cy) { SECControlBar::OnSize(type, cx, cy); }
