// The COM core and OLE Automation together, as most automation code includes them.
#pragma once

#include "objbase.h"
#include "oleauto.h"
