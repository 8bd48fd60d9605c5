// The Windows API subset, all of it.
#pragma once

#include "windef.h"
#include "winbase.h"
#include "winreg.h"
#include "shellapi.h"
#include "wincrt.h"
