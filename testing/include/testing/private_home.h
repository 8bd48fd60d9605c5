// A place of its own for a test, a test program, a benchmark or a fuzz run, and the environment
// put back as it was: the one helper the test main, the benchmarks and the fuzz targets share.
// It needs nothing but the standard library, so programs without gtest can use it.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace lumarc::testing {

// Every variable of the environment, saved when made; Restore() (and the end of the object)
// sets back what changed and removes what was added since.
class SavedEnvironment {
public:
    SavedEnvironment();
    ~SavedEnvironment();
    SavedEnvironment(const SavedEnvironment &) = delete;
    SavedEnvironment &operator=(const SavedEnvironment &) = delete;

    void Restore() const;

private:
    std::map<std::string, std::string> saved_; // NAME -> value
};

// One variable set to a value (or removed, for nullptr) for the life of the object, then put
// back as it was.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(const char *name, const char *value);
    ScopedEnvironmentVariable(const char *name, const std::string &value)
        : ScopedEnvironmentVariable(name, value.c_str()) {}
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable &) = delete;
    ScopedEnvironmentVariable &operator=(const ScopedEnvironmentVariable &) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

// Removes `folder` and all in it, giving each folder in it back its owner's permission to read,
// write and enter it as the walk comes to it: a test that marks a folder read-only or closed to
// everyone (to see how the code meets it) leaves nothing behind, whoever runs it. Links are
// removed, never followed. True when the folder is gone (or was never there); else false, with
// `failure` naming the first thing that could not be removed and why.
bool RemoveFolder(const std::string &folder, std::string *failure = nullptr);

// A folder holding home/ and tmp/, removed with the object unless $LUMARC_KEEP_TEST_HOME is set.
// Use() points $LUMARC_HOME at home/ and TMPDIR and TEMP at tmp/, so settings, stores, mail
// folders and temporary files stay inside it.
class PrivateHome {
public:
    // A fresh folder `<prefix>-XXXXXX` below the temporary folder; a program that cannot make
    // one says so and ends, as nothing it runs could be kept out of the person's own home.
    static PrivateHome Fresh(const std::string &prefix);
    // The given folder, made when missing.
    explicit PrivateHome(std::string folder);
    PrivateHome(PrivateHome &&other) noexcept;
    PrivateHome &operator=(PrivateHome &&) = delete;
    PrivateHome(const PrivateHome &) = delete;
    ~PrivateHome();

    // Removes the folder now (RemoveFolder), unless $LUMARC_KEEP_TEST_HOME keeps it; false, with
    // `failure` saying what was left, when it could not. Either way the object removes no more.
    bool Remove(std::string *failure = nullptr);

    void Use() const;

    const std::string &Folder() const { return folder_; }
    std::string Home() const { return folder_ + "/home"; }
    std::string Scratch() const { return folder_ + "/tmp"; }

private:
    std::string folder_; // empty once moved from
};

} // namespace lumarc::testing
