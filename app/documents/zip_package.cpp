#include "documents/zip_package.h"

#include <zip.h>

#include <algorithm>
#include <utility>

#include "documents/document_budget.h"

namespace tolvara {

struct ZipPackage::Archive {
  zip_t* handle = nullptr;
  ~Archive() {
    if (handle) zip_discard(handle);
  }
};

namespace {

struct EntryFile {
  zip_file_t* file = nullptr;
  ~EntryFile() {
    if (file) zip_fclose(file);
  }
};

}  // namespace

ZipPackage::ZipPackage(std::string_view bytes, ZipLimits limits, const DocumentDeadline* deadline)
    : archive_(std::make_unique<Archive>()), limits_(limits), deadline_(deadline) {
  // Shorter than the end record every archive closes with: libzip would take it as an empty
  // archive.
  if (bytes.size() < 22) throw ZipPackageError(ZipPackageError::Kind::notZip, "not a ZIP archive");
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) {
    zip_error_fini(&error);
    throw ZipPackageError(ZipPackageError::Kind::notZip, "not a ZIP archive");
  }
  archive_->handle = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (!archive_->handle) {
    zip_source_free(source);
    throw ZipPackageError(ZipPackageError::Kind::notZip, "not a ZIP archive");
  }
  const zip_int64_t count = zip_get_num_entries(archive_->handle, 0);
  if (count < 0) throw ZipPackageError(ZipPackageError::Kind::notZip, "not a ZIP archive");
  if (static_cast<std::uint64_t>(count) > limits_.maxEntries)
    throw ZipPackageError(ZipPackageError::Kind::tooManyEntries, "too many entries");
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive_->handle, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (!name) continue;
    std::string entry(name);
    if (entry.empty() || entry.back() == '/') continue;
    entries_[entry] = static_cast<std::uint64_t>(i);
  }
}

ZipPackage::~ZipPackage() = default;

std::optional<std::string> ZipPackage::read(const std::string& name) {
  ZipPart part = readPart(name);
  if (part.status != ZipPart::Status::ok) return std::nullopt;
  return std::move(part.bytes);
}

ZipPart ZipPackage::readPart(const std::string& name, std::uint64_t maxBytes) {
  ZipPart part;
  const auto found = entries_.find(name);
  if (found == entries_.end()) return part;
  const std::uint64_t limit = std::min(limits_.maxEntryBytes, maxBytes);
  zip_stat_t stat;
  zip_stat_init(&stat);
  // The stated size is only a first, cheap refusal: the count below is what holds.
  if (zip_stat_index(archive_->handle, found->second, 0, &stat) == 0 &&
      (stat.valid & ZIP_STAT_SIZE) && stat.size > limit) {
    part.status = ZipPart::Status::tooLarge;
    return part;
  }
  EntryFile entry;
  entry.file = zip_fopen_index(archive_->handle, found->second, 0);
  if (!entry.file) {
    part.status = ZipPart::Status::damaged;
    part.detail = zip_strerror(archive_->handle);
    return part;
  }
  std::string data;
  char chunk[65536];
  for (;;) {
    if (deadline_) deadline_->check();
    const zip_int64_t n = zip_fread(entry.file, chunk, sizeof chunk);
    if (n < 0) {
      part.status = ZipPart::Status::damaged;
      part.detail = zip_file_strerror(entry.file);
      return part;
    }
    if (n == 0) break;
    inflated_ += static_cast<std::uint64_t>(n);
    if (inflated_ > limits_.maxTotalBytes)
      throw ZipPackageError(ZipPackageError::Kind::tooLarge, "archive inflates beyond its budget");
    if (data.size() + static_cast<std::size_t>(n) > limit) {
      part.status = ZipPart::Status::tooLarge;
      return part;
    }
    data.append(chunk, static_cast<std::size_t>(n));
  }
  part.status = ZipPart::Status::ok;
  part.bytes = std::move(data);
  return part;
}

}  // namespace tolvara
