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
  // Blocks on file work: call it from a worker. Errors creating the folder or writing a file
  // propagate; files written before stay.
  static ExportResult save(const std::string& folderName, const std::vector<ExportFile>& files,
                           const FileExportOptions& options = {});
  // A name every common file system accepts and that stays inside its folder: no separators,
  // no control characters, never "." or "..", an extension of 1 to 5 letters and digits only.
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
