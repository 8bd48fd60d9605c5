// Atomic file operations of the store: a file is built or copied through the one writer
// (lumarc/ReplacingFile.h) at its temporary beside the target and renamed into place, so that a
// failure, a kill or a power loss never leaves a half-written file under the name, and what a
// killed build left is removed by the next build of the same name.
#pragma once

#include <filesystem>
#include <functional>

namespace lumarc::store {

// Runs `build` on the writer's temporary path beside `target` (in the same folder, created when
// missing; the file there is empty, which SQLite takes for a new database), then renames the
// result to `target`, replacing it. On failure the temporary file and its SQLite side files are
// removed and the failure propagates; a temporary the writer cannot make, or a rename that fails,
// throws the store's database failure with the reason.
void BuildFileAtomically(const std::filesystem::path &target,
                         const std::function<void(const std::filesystem::path &)> &build);

// Copies a SQLite database (with whatever its WAL holds) to `target` through the online backup,
// atomically as above.
void CopyDatabaseAtomically(const std::filesystem::path &source,
                            const std::filesystem::path &target);

// Removes a SQLite file together with its -wal and -shm side files.
void RemoveDatabaseFiles(const std::filesystem::path &path);

} // namespace lumarc::store
