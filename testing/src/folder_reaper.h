// The removal of a test program's own folder however the program ends. The main's place (and below
// it every suite's and case's) is removed by the main as it returns; a program that ends another
// way (a crash, its own time limit, SIGKILL from a runner or from CTest's limit, `_exit`) would
// leave it in the temporary folder. A small process of its own, the reaper, removes it then: it
// is started first thing in the main, before any thread or other process, and leaves the
// program's process tree at once (a process of the program's ancestors' or of the system's, never
// a child or descendant the program's parts or its watcher see), in a session of its own, so no
// kill of the program's process group, of its watcher's or of the whole tree of processes the
// runner started reaches it. It reads the folder from a pipe whose write end only the program
// holds (closed on exec, so the programs the cases start do not keep it; a pipe that ends before
// a folder came means there is none), then waits for the program's process to end, not for the
// pipe (a child forked without exec keeps the pipe, a case may close every descriptor), and
// removes the folder the program handed it however its folders are marked (RemoveFolder), and
// only if that is still the very folder (its device and inode), never what took its name. It keeps
// the program's standard output and error open until then, so whoever reads the program's output to
// its end (CTest, a test that runs a program) finds the folder gone.
#pragma once

#include <string>

namespace lumarc::testing {

// Starts the reaper; called first in the main. Nothing is started in a death test's child that
// runs the program again: its place lies inside the case's, which the program removes.
void StartTheFolderReaper(char **argv);

// Called in the watcher of the program's end (end_watcher.h) once the program runs in a process
// of its own: the watcher lets go of the pipe, which the program alone holds from then on.
void LeaveTheFolderReaperToTheProgram();

// Hands the reaper the program's folder (made by this process, with nothing of another's in it);
// the first folder handed is the one. Nothing is handed when $LUMARC_KEEP_TEST_HOME keeps it.
void RemoveAtTheProgramsEnd(const std::string &folder);

} // namespace lumarc::testing
