// Hostile inputs and the proof that a parse never opened a file: a FIFO that records whether
// anyone opened it for reading (a watcher keeps offering to write; a reader that appears is
// served an empty text at once, so a faulty parser cannot hang).
#pragma once

#include "testing/test_support.h"

#include <atomic>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bundlemove::testing {

class WatchedFifo {
public:
    WatchedFifo() : path_(lumarc::testing::MakeScratchDir("fifo") + "/resource") {
        ::mkfifo(path_.c_str(), 0600);
        watcher_ = std::thread([this] {
            while (!stop_) {
                int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    opened_ = true;
                    ::close(fd);
                }
                ::usleep(1000);
            }
        });
    }
    ~WatchedFifo() {
        stop_ = true;
        watcher_.join();
    }
    const std::string &Path() const { return path_; }
    // Whether a reader ever opened it (checked after the parse has ended).
    bool Opened() {
        stop_ = true;
        return opened_;
    }

private:
    std::string path_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> opened_{false};
    std::thread watcher_;
};

inline std::string BillionLaughs(const std::string &root, const std::string &inner) {
    std::string out = "<?xml version=\"1.0\"?>\n<!DOCTYPE " + root + " [\n";
    out += "<!ENTITY l0 \"ha\">\n";
    for (int i = 1; i <= 9; ++i) {
        out += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k)
            out += "&l" + std::to_string(i - 1) + ";";
        out += "\">\n";
    }
    return out + "]>\n" + inner;
}

} // namespace bundlemove::testing
