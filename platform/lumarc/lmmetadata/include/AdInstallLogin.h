// The login check of a schema repository that set-up programs run before they make a client
// use it: the account must exist in that repository and the password must match.
#pragma once

#include "AdTypes.h"

#include <afx.h>

// Checks `login` and `password` against the schema repository that `db` names (vendors 2 and 3
// keep it in the file of that path). 0 when the login is accepted; otherwise nonzero with `error`
// filled (an unknown account, a wrong password, a file that is not a repository, a vendor this
// store does not serve).
int AdInstallXCheckSchemaRepoLogin(AdDbVendor_t vendor, const wchar_t *db, const wchar_t *login,
                                   const wchar_t *password, CString &error);
