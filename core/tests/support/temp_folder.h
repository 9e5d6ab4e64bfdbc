// A fresh folder under the system's temporary directory, removed with everything in it when
// the test is done.
#pragma once

#include <filesystem>
#include <string>

namespace tolvara::testing {

class TempFolder {
 public:
  TempFolder();
  // Under `base` instead of the system's temporary directory.
  explicit TempFolder(const std::filesystem::path& base);
  ~TempFolder();
  // On a file system in memory (/dev/shm) where the machine has one, so that tests writing
  // many files in quick succession do not wait for a disk's flushes.
  static TempFolder inMemory();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  // Whole-file helpers for setting up and inspecting fixtures.
  void write(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace tolvara::testing
