// Everything lmuserdata offers, for callers that want it in one include.
#pragma once

#include "AdEntity.h"
#include "AdEntityMgr.h"
#include "AdHistory.h"
#include "AdUserDataFunctions.h"
