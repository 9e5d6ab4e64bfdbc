// A ZIP archive read from memory with limits, for document packages (Word files, EPUB books):
// parts are inflated on demand into memory, never onto disk, and an archive that would inflate
// beyond its budget is refused rather than read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tolvara {

class DocumentDeadline;

// The defaults suit Word files; other packages pass their own.
struct ZipLimits {
  std::size_t maxEntries = 10000;
  std::uint64_t maxEntryBytes = 64ull << 20;
  // Every inflated byte of every read counts, so reading the same part twice costs twice.
  std::uint64_t maxTotalBytes = 256ull << 20;
};

class ZipPackageError : public std::runtime_error {
 public:
  enum class Kind { notZip, tooManyEntries, tooLarge };
  ZipPackageError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// One read of a part, with why it failed.
struct ZipPart {
  enum class Status { ok, missing, damaged, tooLarge };
  Status status = Status::missing;
  std::string bytes;
  // The ZIP library's words when damaged.
  std::string detail;
};

class ZipPackage {
 public:
  // `bytes` must outlive the package. Throws ZipPackageError (notZip, tooManyEntries).
  // `deadline`, when given, is checked as parts inflate (and must outlive the package).
  ZipPackage(std::string_view bytes, ZipLimits limits = {},
             const DocumentDeadline* deadline = nullptr);
  ~ZipPackage();
  ZipPackage(const ZipPackage&) = delete;
  ZipPackage& operator=(const ZipPackage&) = delete;

  bool contains(const std::string& name) const { return entries_.count(name) > 0; }
  // The whole part; absent when there is no such file, or its data is damaged, encrypted or
  // inflates beyond the per-entry limit. Throws ZipPackageError (tooLarge) once the package's
  // total budget is spent.
  [[nodiscard]] std::optional<std::string> read(const std::string& name);
  // As read(), saying why a part is absent: missing (no such file), damaged (its data cannot be
  // read, encrypted included) or tooLarge (it inflates beyond the per-entry limit, or beyond
  // `maxBytes`: a caller's own budget, which then stops the inflating as it is reached).
  [[nodiscard]] ZipPart readPart(const std::string& name, std::uint64_t maxBytes = UINT64_MAX);

 private:
  struct Archive;
  std::unique_ptr<Archive> archive_;
  ZipLimits limits_;
  const DocumentDeadline* deadline_;
  std::uint64_t inflated_ = 0;
  // File entries (not folders) by full name; a later entry of the same name wins.
  std::map<std::string, std::uint64_t> entries_;
};

}  // namespace tolvara
