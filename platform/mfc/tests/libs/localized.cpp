// A resource-only test library: only its string table, standing for a translation of
// extension A's texts.
#include <windef.h>

extern "C" int LocalizedMarker() { return 1; }
