// CFile and CMemFile: open flags, the two error conventions (Open returns FALSE and fills the
// exception, the other forms throw), positions and lengths, names, static helpers, memory files
// that grow, lie over a caller's buffer, and hand their buffer over.
#include <afx.h>

#include "mfc_test_support.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

using lumarc::mfc::testing::ThrowsAndDeletes;

// Joins the name to a scratch directory as UTF-8 bytes and converts the whole path to wide text,
// so tests can use names outside ASCII.
CString Scratch(const char *name) {
    std::string path = lumarc::testing::MakeScratchDir("files") + "/" + name;
    return lumarc::text::FromUtf8(path).c_str();
}

TEST(File, OpenFailureFillsTheExceptionAndTheConstructorThrows) {
    CString missing = Scratch("missing \u00E9.txt");
    CFile file;
    CFileException error;
    // Open reports through its result and the caller's exception object, which stays the caller's
    // to own. The constructor has no result to return, so the same failure arrives there as a
    // thrown pointer that the handler must Delete.
    EXPECT_FALSE(file.Open(missing, CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(error.m_lOsError, ENOENT);
    EXPECT_EQ(error.m_strFileName, missing);
    EXPECT_FALSE(file.Open(missing, CFile::modeRead)) << "the exception is optional";
    try {
        CFile thrower(missing, CFile::modeRead | CFile::shareDenyWrite);
        FAIL() << "opened a missing file";
    } catch (CFileException *e) {
        EXPECT_EQ(e->m_cause, CFileException::fileNotFound);
        EXPECT_EQ(e->m_strFileName, missing);
        e->Delete();
    }
}

TEST(File, WriteReadSeekAndLengths) {
    CString path = Scratch("data \U0001F600.bin");
    {
        // The inner scope closes the file through its destructor before the next block opens it
        // again.
        CFile file(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
        file.Write("hello world", 11);
        EXPECT_EQ(file.GetPosition(), 11u);
        EXPECT_EQ(file.GetLength(), 11u);
        EXPECT_EQ(file.GetFileName(), L"data \U0001F600.bin");
        EXPECT_EQ(file.GetFileTitle(), L"data \U0001F600");
        EXPECT_EQ(file.GetFilePath(), path);
        file.Flush();
    }
    {
        // modeCreate alone would empty an existing file; modeNoTruncate keeps its 11 bytes.
        CFile file(path, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite);
        EXPECT_EQ(file.GetLength(), 11u) << "modeNoTruncate keeps the content";
        // Five back from the end of 11 is position 6, the "w" of "world". The read then asks for
        // 16 bytes and gets the 5 that remain; a read at the end returns 0 and does not throw.
        EXPECT_EQ(file.Seek(-5, CFile::end), 6u);
        char buffer[16] = {};
        EXPECT_EQ(file.Read(buffer, 16), 5u);
        EXPECT_STREQ(buffer, "world");
        EXPECT_EQ(file.Read(buffer, 16), 0u);
        file.SeekToBegin();
        // Overwrites the "h", giving "Jello world"; the cut to 5 bytes leaves "Jello", which the
        // reader below expects.
        file.Write("J", 1);
        file.SetLength(5);
        EXPECT_EQ(file.SeekToEnd(), 5u);
        EXPECT_TRUE(ThrowsAndDeletes<CFileException>([&] { file.Seek(-10, CFile::begin); }));
        file.Close();
        // A second Close must do no harm, and the destructor still has to cope with the closed
        // file after it.
        file.Close();
    }
    CFileStatus status;
    ASSERT_TRUE(CFile::GetStatus(path, status));
    EXPECT_EQ(status.m_size, 5u);
    EXPECT_EQ(status.m_attribute & CFile::directory, 0);
    EXPECT_EQ(CString(status.m_szFullName), path);
    CFile reader(path, CFile::modeRead);
    // One byte longer than the text and zeroed, because Read adds no terminator.
    char content[6] = {};
    reader.Read(content, 5);
    EXPECT_STREQ(content, "Jello");
    EXPECT_TRUE(ThrowsAndDeletes<CFileException>([&] { reader.Write("x", 1); }));
}

TEST(File, CreateTruncatesRenameAndRemove) {
    CString path = Scratch("old.txt");
    CString renamed = Scratch("new.txt");
    {
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        file.Write("12345", 5);
    }
    {
        // Opening the 5-byte file again without modeNoTruncate empties it.
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        EXPECT_EQ(file.GetLength(), 0u);
    }
    CFile::Rename(path, renamed);
    CFileStatus status;
    EXPECT_FALSE(CFile::GetStatus(path, status));
    EXPECT_TRUE(CFile::GetStatus(renamed, status));
    CFile::Remove(renamed);
    EXPECT_FALSE(CFile::GetStatus(renamed, status));
    // The file is gone by now, so both helpers fail on their source. They have no result to return
    // and report by throwing.
    EXPECT_TRUE(ThrowsAndDeletes<CFileException>([&] { CFile::Remove(renamed); }));
    EXPECT_TRUE(ThrowsAndDeletes<CFileException>([&] { CFile::Rename(renamed, path); }));
}

TEST(MemFile, GrowsReadsBackAndDetachesAMallocBuffer) {
    // Grows in steps of 4 bytes while the writes are 3 bytes long, so writes often cross the end
    // of the current allocation. Ten of them give length 30.
    CMemFile file(4);
    for (int i = 0; i < 10; ++i)
        file.Write("abc", 3);
    EXPECT_EQ(file.GetLength(), 30u);
    file.Seek(3, CFile::begin);
    char buffer[4] = {};
    EXPECT_EQ(file.Read(buffer, 3), 3u);
    EXPECT_STREQ(buffer, "abc");
    // Seeking past the end does not change the length; the write does, to 40 + 1 = 41. Bytes 30 to
    // 39 were never written, and position 35 lies among them.
    file.Seek(40, CFile::begin);
    file.Write("z", 1);
    EXPECT_EQ(file.GetLength(), 41u);
    file.Seek(35, CFile::begin);
    EXPECT_EQ(file.Read(buffer, 1), 1u);
    EXPECT_EQ(buffer[0], '\0') << "a gap left by a seek reads as zeros";
    EXPECT_TRUE(ThrowsAndDeletes<CFileException>([&] { file.Seek(-1, CFile::begin); }));
    // Detach hands the buffer to the caller, who must release it with free, not delete. The file
    // is left empty.
    BYTE *detached = file.Detach();
    EXPECT_EQ(std::memcmp(detached, "abcabc", 6), 0);
    std::free(detached);
    EXPECT_EQ(file.GetLength(), 0u);
}

TEST(MemFile, OverACallersBufferForLoading) {
    BYTE data[] = {'l', 'o', 'a', 'd'};
    // Without a growth step the buffer's contents count as the file's data, so the length is 4
    // from the start and the buffer can never be enlarged.
    CMemFile file(data, sizeof data);
    EXPECT_EQ(file.GetLength(), 4u);
    char buffer[5] = {};
    EXPECT_EQ(file.Read(buffer, 10), 4u);
    EXPECT_STREQ(buffer, "load");
    file.SeekToBegin();
    file.Write("L", 1);
    EXPECT_EQ(data[0], 'L') << "writes go to the caller's buffer";
    file.SeekToEnd();
    try {
        // The position is 4 in a 4-byte buffer, so nothing fits. The failure is a
        // CMemoryException, not the CFileException that a bad seek throws.
        file.Write("more", 4);
        FAIL() << "a fixed buffer grew";
    } catch (CMemoryException *e) {
        e->Delete();
    }
    file.Close();
    EXPECT_EQ(data[1], 'o') << "closing never frees the caller's buffer";

    // Comes from malloc because a buffer attached with a growth step belongs to the file, which
    // may reallocate it. Ten bytes do not fit in 2, so the pointer must not be used or freed here
    // after the write.
    auto *grown = static_cast<BYTE *>(std::malloc(2));
    std::memcpy(grown, "ab", 2);
    CMemFile growing;
    growing.Attach(grown, 2, 16);
    EXPECT_EQ(growing.GetLength(), 0u) << "with growth the buffer is space to write";
    growing.Write("0123456789", 10);
    EXPECT_EQ(growing.GetLength(), 10u);
}

} // namespace
