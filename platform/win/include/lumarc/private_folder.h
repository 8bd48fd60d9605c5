// A temporary folder that belongs to one piece of work: made only for this process's user
// (mode 0700, a fresh name no one else can have chosen), and removed with everything in it when
// the owner goes. What is written there cannot be redirected by a link someone else placed in
// a shared temporary folder.
#pragma once

#include <string>

namespace lumarc::win {

class PrivateFolder {
public:
    // The folder's name will be <temporary folder>/<prefix>-XXXXXX.
    explicit PrivateFolder(std::string prefix) : prefix_(std::move(prefix)) {}
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;

    // The folder, made now when it does not exist yet; empty when it cannot be made.
    const std::string &Path();

private:
    std::string prefix_;
    std::string path_;
};

} // namespace lumarc::win
