// Where the system keeps its per-user state.
#include "lumarc/home.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace lumarc::win {

std::string HomePath() {
    const char *home = std::getenv("LUMARC_HOME");
    std::string path;
    if (home && *home) {
        path = home;
    } else {
        const char *user = std::getenv("HOME");
        if (!user || !*user) {
            const passwd *entry = getpwuid(getuid());
            user = entry && entry->pw_dir ? entry->pw_dir : "/tmp";
        }
        path = std::string(user) + "/.lumarc";
    }
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string HomeDirectory() {
    std::string path = HomePath();
    // Create each missing level; only the home itself is made private, the levels above it
    // belong to whoever set the variable.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
    // A failure shows when the caller uses the folder, with the caller's own error.
    mkdir(path.c_str(), 0700);
    return path;
}

} // namespace lumarc::win
