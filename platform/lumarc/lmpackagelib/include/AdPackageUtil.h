// The platform's package tool: each operation takes an argument vector like a command line (no
// program name) and writes its progress and refusals to the given stream; 0 means success.
#pragma once

#include <ostream>

class AdPackageUtil {
public:
    AdPackageUtil();
    ~AdPackageUtil();
    AdPackageUtil(const AdPackageUtil &) = delete;
    AdPackageUtil &operator=(const AdPackageUtil &) = delete;

    // name rev folder: makes the folder the source of that package revision.
    int RegisterPath(int argc, const wchar_t *const *argv, std::wostream &out);
    // -dbset set login password name rev -checkin|-nocheckin: installs a registered revision
    // into the connection set. A refused logon throws KeMsgException*.
    int InsertPackage(int argc, const wchar_t *const *argv, std::wostream &out);
    // -dbset set login password schema name rev -checkin|-nocheckin: applies an installed
    // revision to a schema of the set. A refused logon throws KeMsgException*.
    int ApplyToSchema(int argc, const wchar_t *const *argv, std::wostream &out);
};
