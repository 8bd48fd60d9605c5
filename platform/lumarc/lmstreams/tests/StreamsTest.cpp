// The platform's wide streams: UTF-8 files without a byte-order mark, the create-new mode that
// refuses an existing file, the console streams on the real descriptors, and their test hook.
#include "lmstreams.h"

#include <lumarc/text.h>
#include <testing/file_size_limit.h>
#include <testing/test_support.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using lumarc::testing::MakeScratchDir;
using lumarc::testing::ReadFile;
using lumarc::testing::WriteFile;

std::wstring Wide(const std::string &path) { return lumarc::text::FromUtf8(path); }

TEST(lmofstream, WritesUtf8WithoutByteOrderMark) {
    const std::string path = MakeScratchDir("ofstream") + "/report \u00e9.txt";
    {
        lmofstream out(Wide(path).c_str(), LM_OFSTREAM_TRUNCATE);
        ASSERT_TRUE(out.is_open());
        out << L"caf\u00e9 \u20ac \U0001D11E" << L'\n' << CString(L"rows: ") << 42 << L' ' << -7L
            << L' ' << 2.5 << L'\n';
        EXPECT_TRUE(out.good());
    }
    EXPECT_EQ("caf\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e\nrows: 42 -7 2.5\n", ReadFile(path));
}

TEST(lmofstream, CreateNewRefusesAnExistingFileAndLeavesItAlone) {
    const std::string path = MakeScratchDir("createnew") + "/out.txt";
    WriteFile(path, "someone else's");
    lmofstream out(Wide(path).c_str(), LM_OFSTREAM_CREATE_NEW);
    EXPECT_FALSE(out.is_open());
    EXPECT_TRUE(!out);
    out << L"ignored";
    EXPECT_EQ("someone else's", ReadFile(path));
}

TEST(lmofstream, CreateNewMakesAMissingFile) {
    const std::string path = MakeScratchDir("createnew2") + "/new.txt";
    {
        lmofstream out(Wide(path).c_str(), LM_OFSTREAM_CREATE_NEW);
        ASSERT_TRUE(out.is_open());
        out << L"fresh";
    }
    EXPECT_EQ("fresh", ReadFile(path));
}

TEST(lmofstream, OtherModesTruncate) {
    const std::string path = MakeScratchDir("truncate") + "/out.txt";
    WriteFile(path, "a much longer old content");
    {
        lmofstream out(Wide(path).c_str(), 0);
        out << L"new";
    }
    EXPECT_EQ("new", ReadFile(path));
}

TEST(lmofstream, UnopenablePathFailsWithoutThrowing) {
    const std::string path = MakeScratchDir("missing") + "/no/such/dir/out.txt";
    lmofstream out(Wide(path).c_str(), 0);
    EXPECT_FALSE(out.is_open());
    EXPECT_TRUE(out.fail());
    lmofstream nullPath(nullptr, 0);
    EXPECT_FALSE(nullPath.is_open());
}

TEST(lmofstream, CloseWritesEverythingAndFailsLaterOutput) {
    const std::string path = MakeScratchDir("close") + "/out.txt";
    lmofstream out(Wide(path).c_str(), 0);
    out << L"kept";
    out.close();
    EXPECT_EQ("kept", ReadFile(path));
    EXPECT_FALSE(out.is_open());
    out << L"lost";
    EXPECT_TRUE(out.fail());
    EXPECT_EQ("kept", ReadFile(path));
}

// Written through the one writer: while the stream is open the name holds the file before it,
// whole; closed, the new one takes its place; a stream whose writes failed (a disk with no more
// room) leaves the file before it and nothing beside it. A new file is made only where nothing
// stood, then or when it is closed.
TEST(lmofstream, TheFileTakesItsPlaceWholeOnlyWhenTheStreamIsClosed) {
    const std::string folder = MakeScratchDir("replacing");
    const std::string path = folder + "/report.txt";
    WriteFile(path, "old report");
    {
        lmofstream out(Wide(path).c_str(), LM_OFSTREAM_TRUNCATE);
        out << L"new report" << std::flush;
        EXPECT_EQ("old report", ReadFile(path));
    }
    EXPECT_EQ("new report", ReadFile(path));

    lmofstream failing(Wide(path).c_str(), LM_OFSTREAM_TRUNCATE);
    ASSERT_TRUE(failing.is_open());
    {
        lumarc::testing::FileSizeLimit limit(4);
        failing << L"a report longer than the disk has room for";
        failing.close();
    }
    EXPECT_TRUE(failing.bad());
    EXPECT_EQ("new report", ReadFile(path));

    const std::string fresh = folder + "/fresh.txt";
    lmofstream late(Wide(fresh).c_str(), LM_OFSTREAM_CREATE_NEW);
    ASSERT_TRUE(late.is_open());
    late << L"mine";
    WriteFile(fresh, "someone else's, made meanwhile");
    late.close();
    EXPECT_TRUE(late.bad());
    EXPECT_EQ("someone else's, made meanwhile", ReadFile(fresh));

    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"fresh.txt", "report.txt"}));
}

// Points a descriptor at a file for the life of the object and puts it back afterwards.
class RedirectedDescriptor {
public:
    RedirectedDescriptor(int fd, const std::string &path, int flags) : fd_(fd), saved_(dup(fd)) {
        const int file = open(path.c_str(), flags, 0644);
        dup2(file, fd);
        close(file);
    }
    ~RedirectedDescriptor() {
        dup2(saved_, fd_);
        close(saved_);
    }
    RedirectedDescriptor(const RedirectedDescriptor &) = delete;
    RedirectedDescriptor &operator=(const RedirectedDescriptor &) = delete;

private:
    int fd_;
    int saved_;
};

TEST(ConsoleStreams, OutputIsUtf8OnDescriptorOneAndFlushedAtOnce) {
    const std::string path = MakeScratchDir("stdout") + "/out.txt";
    {
        RedirectedDescriptor redirect(1, path, O_WRONLY | O_CREAT | O_TRUNC);
        get_lmcout() << CString(L"Tabelle \u00fc") << L": " << 3;
        EXPECT_EQ("Tabelle \xc3\xbc: 3", ReadFile(path)) << "written without an explicit flush";
    }
}

TEST(ConsoleStreams, InputDecodesUtf8AcrossReadBoundaries) {
    // Enough text that multi-byte characters straddle the descriptor reads.
    std::wstring expected;
    for (int i = 0; i < 3000; ++i)
        expected += L"\u00e9\u20ac\U0001D11Ex";
    expected += L"\nsecond line";
    const std::string path = MakeScratchDir("stdin") + "/in.txt";
    WriteFile(path, lumarc::text::ToUtf8(expected));

    RedirectedDescriptor redirect(0, path, O_RDONLY);
    // The console input is the process's: a later reader must not find it at its end.
    struct ClearedAtEnd {
        ~ClearedAtEnd() { get_lmcin().clear(); }
    } cleared;
    std::wstring first, second;
    std::getline(get_lmcin(), first);
    std::getline(get_lmcin(), second);
    EXPECT_EQ(expected.substr(0, expected.find(L'\n')), first);
    EXPECT_EQ(L"second line", second);
    wchar_t extra;
    EXPECT_FALSE(get_lmcin().get(extra));
}

TEST(ConsoleStreams, TestsCanSwapTheStreams) {
    std::wostringstream captured;
    std::wistringstream typed(L"yes\n");
    EXPECT_EQ(nullptr, set_lmcout(&captured));
    EXPECT_EQ(nullptr, set_lmcin(&typed));
    get_lmcout() << L"Proceed? ";
    std::wstring answer;
    get_lmcin() >> answer;
    EXPECT_EQ(&captured, set_lmcout(nullptr));
    EXPECT_EQ(&typed, set_lmcin(nullptr));
    EXPECT_EQ(L"Proceed? ", captured.str());
    EXPECT_EQ(L"yes", answer);
    EXPECT_NE(static_cast<std::wostream *>(&captured), &get_lmcout());
}

TEST(ConsoleStreams, CStringInsertionHonoursWidth) {
    std::wostringstream out;
    out.width(6);
    out << CString(L"ab") << L'|';
    EXPECT_EQ(L"    ab|", out.str());
}

} // namespace
