// Everything lmcoreutil offers, for callers that want it in one include.
#pragma once

#include "AdEnumText.h"
#include "AdFileUtil.h"
#include "AdMessageUtil.h"
#include "AdNumberText.h"
#include "AdStringList.h"
#include "AdStringUtil.h"
