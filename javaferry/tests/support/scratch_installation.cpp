// Scratch installations and the preload table for javaferry's tests.
#include "scratch_installation.h"

#include "testing/test_support.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace javaferry::testing {

const std::vector<PreloadRow> &PreloadRows() {
    static const std::vector<PreloadRow> rows = [] {
        std::vector<PreloadRow> result;
        std::ifstream in(JAVAFERRY_PRELOAD_TABLE);
        if (!in)
            throw std::runtime_error("cannot read " JAVAFERRY_PRELOAD_TABLE);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream fields(line);
            PreloadRow row;
            std::string number;
            std::getline(fields, number, '\t');
            std::getline(fields, row.file, '\t');
            std::getline(fields, row.provider, '\t');
            row.row = std::stoi(number);
            result.push_back(row);
        }
        return result;
    }();
    return rows;
}

ScratchInstallation::ScratchInstallation(const std::string &name)
    : root_(lumarc::testing::MakeScratchDir(name)) {
    fs::create_directories(PathOf(Product, ""));
    fs::create_directories(PathOf(Common, ""));
    fs::create_directories(PathOf(SystemSearch, ""));
    fs::copy_file(JAVAFERRY_LIBRARY, Javaferry());
    // The platform layer searches beside itself for bare names. A copy of it in the system-search
    // folder (first on LD_LIBRARY_PATH) keeps the build tree, which holds every real library,
    // out of the search, so that "found nowhere" can happen.
    PlaceCopy(SystemSearch, "libplatwin.so", JAVAFERRY_PLATWIN);
    PlaceCopy(SystemSearch, "libplatmfc.so", JAVAFERRY_PLATMFC);
}

std::string ScratchInstallation::Javaferry() const { return PathOf(Product, "libjavaferry.so"); }

std::string ScratchInstallation::PathOf(Folder folder, const std::string &file) const {
    static const char *const names[] = {"/Lumarc/", "/common/", "/system/"};
    return root_ + names[folder] + file;
}

ScratchInstallation::Folder ScratchInstallation::HomeOf(const PreloadRow &row) {
    return row.provider == "bundlemove" || row.provider == "recintake" ? Product : Common;
}

void ScratchInstallation::PlaceAllRows(const std::string &bridge) {
    for (const PreloadRow &row : PreloadRows())
        if (!fs::exists(PathOf(HomeOf(row), row.file)))
            PlaceStub(HomeOf(row), row.file);
    PlaceCopy(Common, "liblmjniproxy.so", bridge);
}

void ScratchInstallation::PlaceStub(Folder folder, const std::string &file) {
    PlaceCopy(folder, file, LoggingStubLibrary());
}

void ScratchInstallation::PlaceCopy(Folder folder, const std::string &file,
                                    const std::string &source) {
    // Copies, not links: each row must be a file of its own, as it is in a real installation.
    fs::copy_file(source, PathOf(folder, file), fs::copy_options::overwrite_existing);
}

void ScratchInstallation::PlaceGarbage(Folder folder, const std::string &file) {
    lumarc::testing::WriteFile(PathOf(folder, file), "this is not a shared object\n");
}

void ScratchInstallation::Remove(Folder folder, const std::string &file) {
    fs::remove(PathOf(folder, file));
}

std::string LoggingStubLibrary() { return JAVAFERRY_LOGGING_STUB; }
std::string BridgeLibrary() { return JAVAFERRY_BRIDGE; }
std::string GappedBridgeLibrary() { return JAVAFERRY_GAPPED_BRIDGE; }

} // namespace javaferry::testing
