// Where the test main's own lines go: the standard output and error the program started with, kept
// on descriptors of their own, so that no case can close or redirect them (gtest's death tests
// capture standard error into a file of theirs while they run). Written with system calls only,
// so a signal handler may write them.
#pragma once

namespace lumarc::testing {

// Keeps the program's standard output and error as they are now, and this process as the
// program's own; called once, early in main.
void KeepStandardOutputs();

// Whether this is the program's own process (not a process a case forked, such as a death
// test's child, which inherits the handlers and hooks and ends as it likes).
bool InProgramProcess();

// Writes to the kept standard error in the program's own process, to the current standard error
// in any other (a death test's child writes where its parent reads).
void WriteText(const char *text);
// `number` in decimal, without the formatting functions a handler may not call.
void WriteNumber(long number);

// The file a descriptor is, to tell whether a part closed it or pointed it elsewhere.
struct OpenFile {
    bool open = false;
    unsigned long long device = 0;
    unsigned long long inode = 0;
    bool operator==(const OpenFile &other) const {
        return open == other.open && device == other.device && inode == other.inode;
    }
};
OpenFile FileOf(int descriptor);

// Puts the kept standard output (1) or standard error (2) back in its place.
void PutBackStandardOutput(int descriptor);

} // namespace lumarc::testing
