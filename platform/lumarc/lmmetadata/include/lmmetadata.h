// Everything lmmetadata offers, for callers that want it in one include.
#pragma once

#include "AdAccessControl.h"
#include "AdActionDef.h"
#include "AdEntityDef.h"
#include "AdFieldDef.h"
#include "AdFormDef.h"
#include "AdHookDef.h"
#include "AdMetadataFunctions.h"
#include "AdMetadataMgr.h"
#include "AdObject.h"
#include "AdSchema.h"
#include "AdSession.h"
#include "AdSets.h"
#include "AdSmartPtr.h"
#include "AdTypes.h"
