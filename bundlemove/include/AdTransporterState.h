// The hooks through which a host that keeps its own MFC module state links bundlemove into it:
// the init hook remembers the host's state and adds bundlemove to the current state's chain of
// extension libraries; the fixup hook gives a state without a resource handle the remembered
// state's handles and application name.
#pragma once

#include "BundlemoveApi.h"

struct AFX_MODULE_STATE;

BUNDLEMOVE_API void AdTransporterStateInit(AFX_MODULE_STATE *state);
BUNDLEMOVE_API void AdTransporterStateFixup(AFX_MODULE_STATE *state);
