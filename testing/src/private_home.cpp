#include "testing/private_home.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include <unistd.h>

extern char **environ;

namespace lumarc::testing {
namespace {

namespace fs = std::filesystem;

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

} // namespace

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
    other.folder_.clear();
}

PrivateHome::~PrivateHome() {
    if (folder_.empty() || std::getenv("LUMARC_KEEP_TEST_HOME"))
        return;
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

void PrivateHome::Use() const {
    setenv("LUMARC_HOME", Home().c_str(), 1);
    setenv("TMPDIR", Scratch().c_str(), 1);
    setenv("TEMP", Scratch().c_str(), 1);
}

} // namespace lumarc::testing
