// The form manager interface: its destructor is defined here, so that every module that
// implements or holds one shares one table of virtual functions.
#include "CPFormMgr.h"

CPFormMgr::~CPFormMgr() = default;
