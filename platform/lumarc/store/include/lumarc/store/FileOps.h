// Atomic file operations of the store: a file is built or copied under a temporary name in its
// target folder and renamed into place, so that a failure never leaves a half-written file.
#pragma once

#include <filesystem>
#include <functional>

namespace lumarc::store {

// Runs `build` on a fresh temporary path beside `target` (in the same folder, created when
// missing), then renames the result to `target`, replacing it. On failure the temporary file
// and its SQLite side files are removed and the failure propagates.
void BuildFileAtomically(const std::filesystem::path &target,
                         const std::function<void(const std::filesystem::path &)> &build);

// Copies a SQLite database (with whatever its WAL holds) to `target` through the online backup,
// atomically as above.
void CopyDatabaseAtomically(const std::filesystem::path &source,
                            const std::filesystem::path &target);

// Removes a SQLite file together with its -wal and -shm side files.
void RemoveDatabaseFiles(const std::filesystem::path &path);

} // namespace lumarc::store
