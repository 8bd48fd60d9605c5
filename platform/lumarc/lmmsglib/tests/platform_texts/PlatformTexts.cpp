// A platform library in miniature: its string table joins the platform message registry while
// it is loaded.
#include "lumarc/PlatformMessages.h"

LUMARC_PLATFORM_MESSAGES()
