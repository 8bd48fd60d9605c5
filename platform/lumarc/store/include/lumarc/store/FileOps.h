// Atomic file operations of the store: a file is built or copied through the one writer
// (lumarc/ReplacingFile.h) at its temporary beside the target and renamed into place, so that a
// failure, a kill or a power loss never leaves a half-written file under the name, and what a
// killed build left is removed by the next build of the same name. A file is never placed beside
// a -journal, -wal or -shm that SQLite would take for its own: the first open would roll that
// journal back into it or apply that log to it, whoever wrote them.
#pragma once

#include <filesystem>
#include <functional>

namespace lumarc::store {

// A store file is placed only in a folder no other user may make files in, below folders no
// other user may rename in (sticky ones aside): anywhere else another user could make its -wal
// the moment its name appears, or whenever it is closed, and SQLite would take that log for the
// database's own. Anywhere else kFolderOpenToOthers names the folder, before anything is built.
// What writes killed half-way left in the folder (the writer's hidden temporaries of any name,
// this user's and no longer held) is removed first.
// Runs `build` on the writer's temporary path beside `target` (in the same folder, created when
// missing; the file there is empty, which SQLite takes for a new database), then renames the
// result to `target`, replacing it. On failure the temporary file and its SQLite side files are
// removed and the failure propagates; a temporary the writer cannot make, or a rename that fails,
// throws the store's database failure with the reason.
// Side files at `target`'s name are looked at before the build, again right before the rename
// (the fault point "PlaceFile" lies between that look and the rename) and once more after it.
// Beside a new name any side file is refused with kFileExists naming it, and left as it is; a
// file that comes to the new name meanwhile is refused the same way, never replaced. A database
// being replaced has its own side files (the writing user's regular files) ended by SQLite, which
// writes its log back into it and removes them; any other side file, or one a connection open
// elsewhere keeps, is refused. One that comes between the last look and the rename takes the
// placed file away again (a replaced file is gone by then) and is refused the same way.
void BuildFileAtomically(const std::filesystem::path &target,
                         const std::function<void(const std::filesystem::path &)> &build);

// Copies a SQLite database (with whatever its WAL holds) to `target` through the online backup,
// atomically as above.
void CopyDatabaseAtomically(const std::filesystem::path &source,
                            const std::filesystem::path &target);

// Removes a SQLite file together with its -journal, -wal and -shm side files: SQLite ends them
// first where it can (a checkpoint and the last close), and whatever is left of them goes before
// the file, so a removal ended half-way never leaves a side file without its database (the fault
// point "RemoveFile" lies between them).
void RemoveDatabaseFiles(const std::filesystem::path &path);

} // namespace lumarc::store
