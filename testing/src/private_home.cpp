/*
 * Gives a test program a temporary folder of its own and puts environment variables back after
 * they were changed. Fresh makes the folder, the private constructor fills it, Use points the
 * process's variables into it, and Remove, run by the destructor at the latest, deletes the whole
 * tree. Use does not undo its settings; a SavedEnvironment taken before it can.
 */
#include "testing/private_home.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

extern char **environ;

namespace lumarc::testing {
namespace {

namespace fs = std::filesystem;

// The first '=' splits an entry, so "A=b=c" gives A the value "b=c".
std::map<std::string, std::string> CurrentEnvironment() {
    std::map<std::string, std::string> entries;
    for (char **e = environ; *e; ++e) {
        std::string entry = *e;
        std::size_t equals = entry.find('=');
        if (equals != std::string::npos)
            entries[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    return entries;
}

// Records the first thing that could not be removed; false.
bool Left(const std::string &path, int error, std::string *failure) {
    if (failure != nullptr && failure->empty())
        *failure = path + ": " + std::strerror(error);
    return false;
}

bool RemoveEntry(const std::string &path, std::string *failure) {
    struct stat found = {};
    // lstat does not follow a symbolic link, so the link itself is unlinked and its target stays.
    // An entry that is already gone counts as removed.
    if (lstat(path.c_str(), &found) != 0)
        return errno == ENOENT || Left(path, errno, failure);
    if (!S_ISDIR(found.st_mode))
        return unlink(path.c_str()) == 0 || errno == ENOENT || Left(path, errno, failure);
    // Its entries can be listed and removed only with the owner's permissions back; a folder of
    // another's keeps its bits, and what it holds is named below.
    if ((found.st_mode & S_IRWXU) != S_IRWXU)
        chmod(path.c_str(), (found.st_mode | S_IRWXU) & 07777);
    DIR *folder = opendir(path.c_str());
    if (folder == nullptr)
        return Left(path, errno, failure);
    // The names are gathered and the folder closed before going deeper, so removals do not disturb
    // the listing and nested levels hold no descriptors open.
    std::vector<std::string> names;
    while (const dirent *entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(folder);
    bool emptied = true;
    // RemoveEntry stands left of &&, so the remaining entries are still tried after one has
    // failed.
    for (const std::string &name : names)
        emptied = RemoveEntry(path + "/" + name, failure) && emptied;
    if (rmdir(path.c_str()) == 0 || errno == ENOENT)
        return true;
    return emptied ? Left(path, errno, failure) : false;
}

} // namespace

bool RemoveFolder(const std::string &folder, std::string *failure) {
    // Left keeps text that is already there, so an old message would hide the new one.
    if (failure != nullptr)
        failure->clear();
    return RemoveEntry(folder, failure);
}

SavedEnvironment::SavedEnvironment() : saved_(CurrentEnvironment()) {}

SavedEnvironment::~SavedEnvironment() { Restore(); }

void SavedEnvironment::Restore() const {
    for (const auto &[name, value] : CurrentEnvironment())
        if (!saved_.count(name))
            unsetenv(name.c_str());
    for (const auto &[name, value] : saved_) {
        const char *now = std::getenv(name.c_str());
        if (!now || value != now)
            setenv(name.c_str(), value.c_str(), 1);
    }
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable(const char *name, const char *value)
    : name_(name) {
    // Saved before the change, because setenv may invalidate what getenv returned.
    if (const char *old = std::getenv(name))
        saved_ = old;
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
    if (saved_)
        setenv(name_.c_str(), saved_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

PrivateHome PrivateHome::Fresh(const std::string &prefix) {
    std::error_code error;
    fs::path temp = fs::temp_directory_path(error);
    if (error)
        temp = "/tmp";
    // mkdtemp writes the name it chose over the six X's, so the string must be writable.
    std::string pattern = (temp / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
        std::perror(("mkdtemp " + pattern).c_str());
        std::exit(2);
    }
    return PrivateHome(pattern);
}

PrivateHome::PrivateHome(std::string folder) : folder_(std::move(folder)) {
    fs::create_directories(Home());
    fs::create_directories(Scratch());
}

PrivateHome::PrivateHome(PrivateHome &&other) noexcept : folder_(std::move(other.folder_)) {
    // A moved-from string may keep its text, and the other's destructor would then delete this
    // folder.
    other.folder_.clear();
}

PrivateHome::~PrivateHome() { Remove(); }

bool PrivateHome::Remove(std::string *failure) {
    // The name is given up first, so a later call, the destructor's included, does nothing and
    // returns true, even after a failed removal.
    const std::string folder = std::move(folder_);
    folder_.clear();
    if (folder.empty() || std::getenv("LUMARC_KEEP_TEST_HOME"))
        return true;
    return RemoveFolder(folder, failure);
}

void PrivateHome::Use() const {
    setenv("LUMARC_HOME", Home().c_str(), 1);
    // temp_directory_path reads TMPDIR, so a later Fresh makes its folder inside this one's
    // scratch.
    setenv("TMPDIR", Scratch().c_str(), 1);
    setenv("TEMP", Scratch().c_str(), 1);
}

} // namespace lumarc::testing
