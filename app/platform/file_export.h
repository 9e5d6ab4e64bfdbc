// Files the user takes away (text-card pictures, a hand-off's media): written under safe names
// into Downloads/TOLVARA/<folder>, never over an existing file, the first one then shown in the
// file manager.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "util/clock.h"

namespace tolvara {

struct ExportFile {
  std::string name;
  std::string bytes;
  std::string mimeType;  // for the caller; saving does not look at it
};

struct ExportResult {
  std::filesystem::path folder;
  std::vector<std::filesystem::path> files;  // in the order given
};

// What tests replace; the application leaves every member at its default.
struct FileExportOptions {
  std::optional<std::filesystem::path> downloads{};  // default the user's Downloads folder
  std::function<bool(const std::filesystem::path&)> reveal{};  // default revealInFileManager
  Clock clock = systemClock;
};

class FileExport {
 public:
  // Does disk work, so keep it off the UI thread. A failure is thrown; earlier files are kept.
  static ExportResult save(const std::string& folderName, const std::vector<ExportFile>& files,
                           const FileExportOptions& options = {});
  // Caller-supplied names must not escape the folder or trip a file system: separators,
  // control characters and dot-only names are removed, and the extension is kept short and
  // alphanumeric.
  [[nodiscard]] static std::string safeName(const std::string& text);
};

// Writes files whose names are safe already.
ExportResult saveFiles(const std::string& safeFolderName, const std::vector<ExportFile>& files,
                       const FileExportOptions& options = {});

// The Downloads folder, or the next best place to put files for the user.
[[nodiscard]] std::filesystem::path downloadsFolder();

// Shows the file selected in the file manager (or opens its folder); false when neither worked.
bool revealInFileManager(const std::filesystem::path& path);

}  // namespace tolvara
