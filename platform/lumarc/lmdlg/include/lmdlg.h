// Everything lmdlg offers: the dialogs the desktop UI shows over query definitions and result
// sets.
#pragma once

#include "CChangeMastershipDlg.h"
#include "CPPromptQueryDlg.h"
