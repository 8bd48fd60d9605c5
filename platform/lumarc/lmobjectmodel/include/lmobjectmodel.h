// lmobjectmodel: connects the calling program to the platform's automation object model.
#pragma once

// Idempotent and never fails; nothing is read back. Gives how many times it has been called.
__attribute__((visibility("default"))) int ConnectToMarlockOM();
