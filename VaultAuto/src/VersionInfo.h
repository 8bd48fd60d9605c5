// The version data of the VaultAuto library, as an installer reads it: the names it shows and
// the mark of a self-registering server.
#pragma once

struct VaultAutoVersionInfo {
    const wchar_t *fileDescription;
    const wchar_t *productName;
    const wchar_t *fileVersion;
    // Present: the library registers itself through DllRegisterServer.
    const wchar_t *oleSelfRegister;
};

extern "C" const VaultAutoVersionInfo VaultAutoVersion;
