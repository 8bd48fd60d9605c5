// Chart pictures: names reduced to safe file names inside the picture folder (or nothing
// written), a real BMP that python3 reads back, an old picture kept whole when a new one cannot
// be written completely, what stands at the picture's path refused or kept, the same picture
// copied to the clipboard, and the folder's own rules (where it is, its mode, and a folder that is
// a link or someone else's refused).
#include "ChartObjFixture.h"

#include "testing/private_home.h"
#include "testing/test_support.h"

#include <afxres.h>

#include <lumarc/CStringText.h>
#include <lumarc/text.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using lmutil_testing::ChartObjTest;
using lumarc::testing::Utf8;

std::set<std::string> FilesIn(const std::string &folder) {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class ChartExportTest : public ChartObjTest {
protected:
    void SetUp() override {
        ChartObjTest::SetUp();
        AdChartDef look;
        look.Title = L"Defects";
        chart->DrawChart(&look, FALSE);
    }

    std::string Charts() const { return lumarc::testing::TestHome() + "/charts"; }
};

TEST_F(ChartExportTest, NamesAreReducedToSafeFileNamesInsideThePictureFolder) {
    const std::wstring wideName(300, L'名');
    struct Case {
        std::wstring name;
        std::string file; // "" nothing written
    };
    // clang-format off
    const std::vector<Case> cases = {
        {L"Defects by severity", "Defects by severity.bmp"},
        {L"../x", "_x.bmp"},
        {L"a/b", "a_b.bmp"},
        {L"a\\b", "a_b.bmp"},
        {L"x<>:|?*\"y", "x_______y.bmp"},
        {L"tab\there", "tab_here.bmp"},
        {L".hidden", "hidden.bmp"},
        {L"  padded  ", "padded.bmp"},
        {L"名前", "名前.bmp"},
        {L"Résumé-2024_v1.2", "Résumé-2024_v1.2.bmp"},
        {L"chart.BMP", "chart.BMP"},
        {L"report.bmp.sh", "report.bmp.sh.bmp"},
        {std::wstring(300, L'a'), std::string(100, 'a') + ".bmp"},
        // 80 characters of three bytes each: the name with ".bmp" stays a legal file name.
        {wideName, lumarc::text::ToUtf8(std::wstring(80, L'名')) + ".bmp"},
        {L"..", ""},
        {L"", ""},
        {L"   ", ""},
        {L"/", "_.bmp"},
    };
    // clang-format on
    const std::string folder = Utf8(CPChartObj::PictureFolder());
    ASSERT_EQ(folder, Charts());
    std::set<std::string> written;
    for (const Case &c : cases) {
        SCOPED_TRACE(lumarc::text::ToUtf8(c.name));
        const CString name(c.name.c_str());
        if (c.file.empty()) {
            EXPECT_EQ(CPChartObj::ExportPath(name), CString());
            EXPECT_FALSE(chart->Export(name));
            continue;
        }
        const std::string path = folder + "/" + c.file;
        EXPECT_EQ(Utf8(CPChartObj::ExportPath(name)), path);
        ASSERT_TRUE(chart->Export(name));
        EXPECT_EQ(Utf8(chart->GetLastExportPath()), path);
        written.insert(c.file);
    }
    // Nothing but the pictures: no temporary file left, nothing beside the folder.
    EXPECT_EQ(FilesIn(folder), written);
    EXPECT_FALSE(fs::exists(lumarc::testing::TestHome() + "/x.bmp"));
    EXPECT_FALSE(fs::exists(lumarc::testing::TestHome() + "/x"));
}

TEST_F(ChartExportTest, ThePictureIsABitmapOfTheChartWindowsSize) {
    ASSERT_TRUE(chart->Export(L"By severity"));
    const std::string path = Utf8(chart->GetLastExportPath());
    ASSERT_EQ(path, Charts() + "/By severity.bmp");
    const char *reader = R"(
import struct, sys, os
data = open(sys.argv[1], 'rb').read()
assert data[:2] == b'BM', 'no BMP signature'
size, offset = struct.unpack_from('<I', data, 2)[0], struct.unpack_from('<I', data, 10)[0]
w, h, planes, bits = struct.unpack_from('<iiHH', data, 18)
row = (w * 3 + 3) // 4 * 4
colours = {data[offset + y * row + x * 3: offset + y * row + x * 3 + 3]
           for y in range(h) for x in range(w)}
print(w, h, bits, size == len(data) == offset + row * h, len(colours) > 1)
)";
    lumarc::testing::ProcessResult python =
        lumarc::testing::RunProcess({lumarc::testing::Python(), "-c", reader, path});
    ASSERT_EQ(python.status, 0) << python.err;
    EXPECT_EQ(python.out, "400 300 24 True True\n");
}

TEST_F(ChartExportTest, AnOldPictureIsReplacedOnlyByACompleteNewOne) {
    ASSERT_TRUE(chart->Export(L"Weekly"));
    const std::string path = Charts() + "/Weekly.bmp";
    const std::string old = lumarc::testing::ReadFile(path);
    ASSERT_GT(old.size(), 1000u);

    AdChartDef other;
    other.Title = L"Something else";
    other.ChartType = 3;
    chart->DrawChart(&other, FALSE);
    {
        // The disk fills up after a kilobyte of the new picture.
        struct rlimit saved {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = 1000;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const BOOL exported = chart->Export(L"Weekly");
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        EXPECT_FALSE(exported);
    }
    EXPECT_EQ(lumarc::testing::ReadFile(path), old);
    EXPECT_EQ(FilesIn(Charts()), std::set<std::string>{"Weekly.bmp"});

    // A folder in the picture's place is not replaced either.
    fs::create_directory(Charts() + "/Folder.bmp");
    lumarc::testing::WriteFile(Charts() + "/Folder.bmp/inside", "kept");
    EXPECT_FALSE(chart->Export(L"Folder"));
    EXPECT_EQ(lumarc::testing::ReadFile(Charts() + "/Folder.bmp/inside"), "kept");
    EXPECT_EQ(FilesIn(Charts()), (std::set<std::string>{"Folder.bmp", "Weekly.bmp"}));

    // Room again: the new picture replaces the old one.
    ASSERT_TRUE(chart->Export(L"Weekly"));
    EXPECT_NE(lumarc::testing::ReadFile(path), old);
}

// What stands at the picture's path decides as it does for every file the system writes: a
// picture replaced keeps its permission bits but never set-id bits; a read-only picture or a FIFO
// in its place is refused and stays as it was.
TEST_F(ChartExportTest, APictureIsReplacedByTheRulesOfEveryFileWritten) {
    struct Case {
        const wchar_t *name;
        std::function<void(const std::string &)> make;
        bool replaced;
        mode_t mode; // the permission bits after the export
    };
    const auto file = [](mode_t mode) {
        return [mode](const std::string &path) {
            lumarc::testing::WriteFile(path, "old picture");
            ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        };
    };
    const Case cases[] = {
        {L"Shared", file(0644), true, 0644},
        {L"Group", file(0640), true, 0640},
        {L"SetId", file(06775), true, 0775},
        {L"ReadOnly", file(0444), false, 0444},
        {L"Fifo",
         [](const std::string &path) {
             ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
             ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
         },
         false, 0666},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(lumarc::text::ToUtf8(c.name));
        const std::string path = Utf8(CPChartObj::ExportPath(c.name));
        c.make(path);
        EXPECT_EQ(chart->Export(c.name), c.replaced ? TRUE : FALSE);
        struct stat status {};
        ASSERT_EQ(::lstat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.mode);
        // At most the head of the file is compared, so a picture written over it is not printed.
        if (!c.replaced && S_ISREG(status.st_mode))
            EXPECT_EQ(lumarc::testing::ReadFile(path).substr(0, 64), "old picture");
        else if (!c.replaced)
            EXPECT_TRUE(S_ISFIFO(status.st_mode));
        else
            EXPECT_EQ(lumarc::testing::ReadFile(path).substr(0, 2), "BM");
    }
    EXPECT_EQ(FilesIn(Charts()), (std::set<std::string>{"Fifo.bmp", "Group.bmp", "ReadOnly.bmp",
                                                        "SetId.bmp", "Shared.bmp"}));
}

// Edit > Copy on the chart: the clipboard holds the same picture as the file, as the bitmap
// without the file's header.
TEST_F(ChartExportTest, CopyPutsThePictureOnTheClipboard) {
    ASSERT_TRUE(chart->Export(L"Copied"));
    const std::string file = lumarc::testing::ReadFile(Charts() + "/Copied.bmp");
    ASSERT_GT(file.size(), 54u);
    chart->SendMessage(WM_COMMAND, ID_EDIT_COPY);
    ASSERT_TRUE(::IsClipboardFormatAvailable(CF_DIB));
    ASSERT_TRUE(::OpenClipboard(nullptr));
    HANDLE data = ::GetClipboardData(CF_DIB);
    std::string copied;
    if (data != nullptr)
        copied.assign(static_cast<const char *>(::GlobalLock(data)), ::GlobalSize(data));
    ::EmptyClipboard();
    ::CloseClipboard();
    EXPECT_EQ(copied, file.substr(14));
}

TEST_F(ChartExportTest, WithoutAHomeThePicturesGoToAPrivateTemporaryFolder) {
    lumarc::testing::ScopedEnvironmentVariable home("LUMARC_HOME", nullptr);
    wchar_t temp[MAX_PATH + 1] = {};
    ASSERT_GT(::GetTempPathW(MAX_PATH + 1, temp), 0u);
    const std::string expected =
        (fs::path(lumarc::text::ToUtf8(temp)) / ("lumarc-charts-" + std::to_string(::geteuid())))
            .lexically_normal()
            .string();
    EXPECT_EQ(Utf8(CPChartObj::PictureFolder()), expected);
    struct stat status {};
    ASSERT_EQ(::stat(expected.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ASSERT_TRUE(chart->Export(L"Temporary"));
    EXPECT_TRUE(fs::exists(expected + "/Temporary.bmp"));

    // Someone else's folder of that name is not written into.
    fs::remove_all(expected);
    fs::create_directory(expected);
    ASSERT_EQ(::chown(expected.c_str(), ::geteuid() + 4242, ::getegid()), 0);
    EXPECT_EQ(CPChartObj::PictureFolder(), CString());
    EXPECT_FALSE(chart->Export(L"Temporary"));
    EXPECT_TRUE(fs::is_empty(expected));
}

TEST_F(ChartExportTest, APictureFolderThatIsALinkOrAFileIsRefused) {
    const std::string elsewhere = lumarc::testing::MakeScratchDir("elsewhere");
    fs::create_directory_symlink(elsewhere, Charts());
    EXPECT_EQ(CPChartObj::PictureFolder(), CString());
    EXPECT_EQ(CPChartObj::ExportPath(L"Linked"), CString());
    EXPECT_FALSE(chart->Export(L"Linked"));
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_EQ(chart->GetLastExportPath(), CString());

    fs::remove(Charts());
    lumarc::testing::WriteFile(Charts(), "not a folder");
    EXPECT_FALSE(chart->Export(L"Filed"));
    EXPECT_EQ(lumarc::testing::ReadFile(Charts()), "not a folder");
}

} // namespace
