// Everything lmutil offers, for callers that want it in one include.
#pragma once

#include "CPFileSystem.h"
#include "CPRegistry.h"
#include "CPStatusMessage.h"
#include "LMHelp.h"
#include "LMLoadString.h"
#include "LMLogFont.h"
#include "LMToolHelpDlg.h"
