// The one way the data folder's small files are opened for reading: only a regular file of at
// most a given size. A link is never followed, and a FIFO or device is refused before it is
// opened; the open itself never waits, so one swapped in meanwhile cannot hang the reader.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tolvara {

// Opens `path` for reading and fills `info` with the status of what was opened; the caller
// closes the descriptor. Throws std::filesystem::filesystem_error: ENOENT when there is nothing,
// ELOOP for a link, EISDIR for a folder, EINVAL for anything else that is not a regular file,
// EFBIG for a file larger than `maxBytes`, and the system's error for a failed open.
[[nodiscard]] int openRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes,
                                  struct stat& info);

// The whole of a regular file, never more than `maxBytes` even when it grows while it is read;
// nothing when there is no file. Throws as openRegularFile does, and for a failed read.
[[nodiscard]] std::optional<std::string> readRegularFile(const std::filesystem::path& path,
                                                         std::uint64_t maxBytes);

// True for the errors openRegularFile throws about what the path is (a link, a folder, not a
// regular file, too large): reading it again cannot mend them.
[[nodiscard]] bool isRefusedFile(const std::error_code& error);

}  // namespace tolvara
