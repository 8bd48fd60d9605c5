// Everything lmuserdata offers, for callers that want it in one include.
#pragma once

#include "AdBucket.h"
#include "AdBucketMgr.h"
#include "AdEntity.h"
#include "AdEntityMgr.h"
#include "AdFolder.h"
#include "AdHistory.h"
#include "AdPreferenceFunctions.h"
#include "AdUserDataFunctions.h"
#include "AdWorkspaceFunctions.h"
