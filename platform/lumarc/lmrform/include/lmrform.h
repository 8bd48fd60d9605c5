// Everything lmrform offers: the form sheet of record forms, the layouts it is drawn from, the
// messages between the sheet and its view, and the interface of the client's form manager.
#pragma once

#include "CPFormMgr.h"
#include "RFormLayout.h"
#include "RFormProtocol.h"
#include "RFormSheet.h"
