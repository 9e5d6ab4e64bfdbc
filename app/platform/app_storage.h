// The data folder ("tolvara" in the XDG data location, with its "media" folder) and the JSON
// state files and media files in it. Every call does file work on the calling thread: the
// application layer calls it from workers, never from the UI thread. Safe to share between
// threads; writes of one file name run one after another.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "storage/json_file.h"
#include "util/json.h"
#include "util/timestamp.h"

namespace tolvara {

class AppStorage {
 public:
  // `root` is the data folder; it is not created here (see openAppStorage).
  explicit AppStorage(std::filesystem::path root, JsonFile::RetryWait retryWait = {});

  [[nodiscard]] const std::filesystem::path& root() const { return root_; }
  [[nodiscard]] std::filesystem::path mediaFolder() const { return root_ / "media"; }

  // The JSON object stored under the name; nothing when the file is missing, is not JSON or
  // holds another kind of value. Other read failures throw.
  [[nodiscard]] std::optional<Json> readJson(const std::string& name) const;
  // Writes the whole value to name + ".tmp" and renames it over the file (two-space
  // indentation); retries file-system errors 19 times, waiting min(100 ms × n, 2 s). Throws
  // std::filesystem::filesystem_error when every attempt failed.
  void writeJson(const std::string& name, const Json& value) const;
  // Keeps a copy of a damaged file beside it as name + ".bad" (replacing an older copy).
  // Answers whether a copy was made.
  bool keepDamagedCopy(const std::string& name) const;

  // Writes the bytes as media/<stem><extension> ("." added unless given), flushed; answers the
  // path. Errors propagate.
  std::filesystem::path saveMedia(const std::string& stem, const std::string& extension,
                                  const std::string& bytes) const;
  // The whole file at any path.
  [[nodiscard]] std::string readMedia(const std::filesystem::path& path) const;
  // Deletes the file only when it lies inside the media folder (the folder itself excluded).
  void deleteMedia(const std::filesystem::path& path) const;
  // Bytes used by the media folder's own files (no subfolders); 0 when it does not exist yet.
  [[nodiscard]] std::uintmax_t mediaBytes() const;

 private:
  std::filesystem::path root_;
  JsonFile::RetryWait retryWait_;
};

// The data folder of this user: $XDG_DATA_HOME/tolvara (by default ~/.local/share/tolvara).
[[nodiscard]] std::filesystem::path defaultDataFolder();

// Creates the folder and any missing parents readable by the user only (mode 0700 from their
// creation). Throws std::filesystem::filesystem_error when a folder cannot be made.
void makePrivateFolder(const std::filesystem::path& folder);

// Takes the access of group and others from the data folder and everything in it (links are
// not followed), for folders and files older builds created readable by every user. Skipped
// when the folder itself is already private; the folder is tightened last, so an interrupted
// pass is taken up again at the next start. Failures on single entries are skipped.
void tightenDataFolder(const std::filesystem::path& folder);

// Makes the data folder (private; an existing one is tightened) and its "media" folder, then
// answers the storage over it.
[[nodiscard]] std::shared_ptr<AppStorage> openAppStorage(
    const std::optional<std::filesystem::path>& root = std::nullopt);

struct MediaFileInfo {
  std::filesystem::path path;
  std::filesystem::file_time_type modified;
};

// The regular files directly in <dataFolder>/media, links not followed; files whose time cannot
// be read are left out.
[[nodiscard]] std::vector<MediaFileInfo> listMediaFiles(const std::filesystem::path& dataFolder);

// Deletes files older than `maxAge` under <temporaryDir>/tolvara-share, then the folders left
// empty (deepest first); the share folder itself stays. Answers the count of deleted files.
std::size_t deleteExpiredShareExports(
    std::chrono::seconds maxAge = std::chrono::hours(24),
    std::optional<std::filesystem::file_time_type> now = std::nullopt,
    const std::optional<std::filesystem::path>& temporaryDir = std::nullopt);

// True when every path names an existing file (true for none).
[[nodiscard]] bool filesExist(const std::vector<std::filesystem::path>& paths);

// Writes the bytes to the file (replacing it) and flushes them to disk. A new file is readable
// by the user only.
void writeFileFlushed(const std::filesystem::path& path, const std::string& bytes);

// Whether `path` lies strictly inside `folder` (the folder itself does not count), compared by
// name without following links.
[[nodiscard]] bool isInsideFolder(const std::filesystem::path& path,
                                  const std::filesystem::path& folder);

// The computer's host name, or "".
[[nodiscard]] std::string deviceHostName();

}  // namespace tolvara
