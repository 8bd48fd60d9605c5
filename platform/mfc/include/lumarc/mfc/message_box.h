// The framework's message boxes. The caption is the application name; the box is answered by
// the installed UiDriver (lumarc/ui_driver.h), or by the style's default button without one.
#pragma once

#include "afxstr.h"
#include "winuser.h"

int AFXAPI AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT helpId = 0);
// The text is string `promptId` of the resource chain; helpId -1 means "the prompt's own help
// context" (0x30000 + promptId).
int AFXAPI AfxMessageBox(UINT promptId, UINT type = MB_OK, UINT helpId = static_cast<UINT>(-1));
