// lmole: connects the calling program to the platform's automation servers once COM is up.
#pragma once

// Idempotent and never fails; nothing is read back. Gives how many times it has been called.
int ConnectToMarlockOLEServers();
