// Scratch installations for javaferry's tests: a folder with Lumarc/ and common/ below it, a copy
// of the built javaferry in Lumarc/, and whatever libraries a test places beside it. Most tests
// fill the preload rows with copies of a stub library that writes its own load and unload to the
// debugger output, so the log shows exactly which file of which row was loaded, and when.
#pragma once

#include <string>
#include <vector>

namespace javaferry::testing {

struct PreloadRow {
    int row;
    std::string file;     // the Linux file name javaferry looks for
    std::string provider; // "system" or the CMake target that builds the file
};

// The preload list as the table beside javaferry's sources gives it.
const std::vector<PreloadRow> &PreloadRows();

class ScratchInstallation {
public:
    enum Folder { Product, Common, SystemSearch };

    // A fresh installation below the test's home, holding only javaferry so far.
    explicit ScratchInstallation(const std::string &name);

    const std::string &Root() const { return root_; }
    std::string Javaferry() const;
    std::string PathOf(Folder folder, const std::string &file) const;
    // The folder a test process puts on LD_LIBRARY_PATH: the system search's own place, which
    // also holds the platform layer the host and javaferry use.
    std::string SystemSearchDir() const { return PathOf(SystemSearch, ""); }

    // Every preload row as a copy of the logging stub, where a real installation keeps it (the
    // two deliverables in Lumarc/, everything else in common/), and the given bridge in common/.
    void PlaceAllRows(const std::string &bridge);
    void PlaceStub(Folder folder, const std::string &file);
    void PlaceCopy(Folder folder, const std::string &file, const std::string &source);
    // A file that exists but that the system cannot load.
    void PlaceGarbage(Folder folder, const std::string &file);
    void Remove(Folder folder, const std::string &file);
    // The folder a row's file goes to in PlaceAllRows.
    static Folder HomeOf(const PreloadRow &row);

private:
    std::string root_;
};

// Paths of what the build made for these tests.
std::string LoggingStubLibrary();
std::string BridgeLibrary();       // the lmjniproxy stand-in
std::string GappedBridgeLibrary(); // a bridge that lacks some entry points

} // namespace javaferry::testing
