// lmquery: query definitions, their serialisation and result sets.
#pragma once

#include "AdQueryDef.h"
#include "AdQueryFunctions.h"
#include "AdQueryTypes.h"
#include "AdResultSet.h"
