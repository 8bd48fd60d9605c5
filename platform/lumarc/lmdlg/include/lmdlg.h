// Everything lmdlg offers: the dialogs the desktop UI shows over query definitions and result
// sets.
#pragma once

#include "CChangeMastershipDlg.h"
#include "CPLegalValueDlg.h"
#include "CPMaskEdit.h"
#include "CPPromptQueryDlg.h"
