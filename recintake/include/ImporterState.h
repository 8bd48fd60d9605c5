// The hooks through which a host that keeps its own MFC module state links recintake into it:
// the init hook remembers the host's state and adds recintake to the current state's chain of
// extension libraries; the fixup hook gives a state without a resource handle the remembered
// state's handles and application name.
#pragma once

#include "AdImportConfigurationDataParser.h"

struct AFX_MODULE_STATE;

RECINTAKE_API void ImporterStateInit(AFX_MODULE_STATE *state);
RECINTAKE_API void ImporterStateFixup(AFX_MODULE_STATE *state);
