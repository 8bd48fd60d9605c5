// Where the test main's own lines go: the standard output and error the program started with, kept
// on descriptors of their own, so that no case can redirect them (gtest's death tests capture
// standard error into a file of theirs while they run), and the one writer of those lines. A case
// that closes every descriptor above 2 (closefrom(3)) or every one closes those too: the copy is
// then made again from the program's own descriptor where it is still that file, else from the
// watcher of the program's end, which holds the outputs the program started with. Written with
// system calls only, so a signal handler may write them.
#pragma once

#include <cstddef>

namespace lumarc::testing {

// Keeps the program's standard output and error as they are now, and this process as the
// program's own; called once, early in main. `runsTheCases`: false in a death test's child that
// runs the program again, which is no process of the program the harness reports on.
void KeepStandardOutputs(bool runsTheCases);

// Whether this is the program's own process, the one that runs the cases (not a process a case
// forked, such as a death test's child, which inherits the handlers and hooks and ends as it
// likes).
bool InProgramProcess();

// What a line of the harness says: its mark is what a reader and scripts/shuffled.py look for.
enum class Mark {
    Crashed,   // the program ended with a signal while the part ran
    Timeout,   // the part outlived its time limit
    Sanitizer, // a sanitizer's report in the part
    Leaked,    // memory the part left that nothing reaches
    Exited,    // the program ended while the part ran
    Stopped,   // processes the part left running are killed
    Threads,   // threads the part left running
    Output,    // standard output or error the part left closed or pointed elsewhere
    Umask,     // the umask the part left changed
    Signals,   // signal actions, blocked signals or an alarm the part left changed
};

// One line of the harness: "<mark> <part>: <text>" (the time-out's "<mark> <part> <text>", a
// sentence about the part), built in storage of its own and written whole at the end of the
// statement that builds it, in one write where it fits, to the kept standard error in the
// program's own process and to the current one in any other (a death test's child writes where
// its parent reads). A line that names the end of the program begins on a line of its own: the
// program may have ended half-way through a line of its output. No allocation, so a handler may
// write one.
class HarnessLine {
public:
    HarnessLine(Mark mark, const char *part);
    ~HarnessLine();
    HarnessLine(const HarnessLine &) = delete;
    HarnessLine &operator=(const HarnessLine &) = delete;

    // Text (nothing for null) and numbers, in decimal or octal, without the formatting functions
    // a handler may not call.
    HarnessLine &operator<<(const char *text);
    HarnessLine &operator<<(long number);
    HarnessLine &Octal(unsigned long number, int digits);
    // "SIGABRT", or "signal N" for one without a name.
    HarnessLine &Signal(int signal);

private:
    void Flush();

    char text_[2048];
    size_t length_ = 0;
};

// The one line that names the processes a part left running and that are killed; `when`: "it"
// (the part ended) or "the program" (it ended with the part).
void WriteStopped(const char *part, int count, const char *when);

// Writes text as it is to the kept standard error (the sanitizer's summary a line names).
void WriteText(const char *text);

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

// Whether the kept copy of standard output (1) or error (2) is as it was kept, was made again
// since the last check (a part closed it or took its number over, and the harness's lines would
// have been lost), or is lost (it cannot be made again: the lines go to descriptor 2).
enum class KeptCopy { Intact, MadeAgain, Lost };
KeptCopy CheckKeptCopy(int stream);

// Puts the kept standard output (1) or standard error (2) back in its place.
void PutBackStandardOutput(int descriptor);

} // namespace lumarc::testing
