// Which field paths a query may use (AdFieldDef.h).
#include "AdFieldDef.h"

// PLACEHOLDER until the rule lands: every path.
int AdIsFieldPathLegalForQuery(const AdFieldPath *path) { return path != nullptr ? 1 : 0; }
