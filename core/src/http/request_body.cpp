#include "http/request_body.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace tolvara {
namespace {

[[noreturn]] void fileFailure(const std::string& what, const std::filesystem::path& path,
                              std::errc code) {
  throw std::filesystem::filesystem_error(what, path, std::make_error_code(code));
}

}  // namespace

RequestBody::RequestBody(std::string bytes) {
  append(std::move(bytes));
}

void RequestBody::append(std::string bytes) {
  if (bytes.empty()) return;
  const auto size = static_cast<std::int64_t>(bytes.size());
  pieces_.push_back(Piece{.bytes = std::make_shared<const std::string>(std::move(bytes)),
                          .file = std::nullopt,
                          .size = size});
  size_ += size;
}

void RequestBody::appendFile(const FileRange& range) {
  const auto whole = static_cast<std::int64_t>(std::filesystem::file_size(range.path));
  if (range.offset < 0 || range.offset > whole ||
      (range.length && (*range.length < 0 || *range.length > whole - range.offset))) {
    fileFailure("The file is shorter than the part to send", range.path,
                std::errc::invalid_argument);
  }
  FileRange measured = range;
  measured.length = range.length.value_or(whole - range.offset);
  if (*measured.length == 0) return;
  const std::int64_t size = *measured.length;
  pieces_.push_back(Piece{.bytes = nullptr, .file = std::move(measured), .size = size});
  size_ += size;
}

std::string RequestBody::toString() const {
  std::string out;
  out.resize(static_cast<std::size_t>(size_));
  Reader reader(*this);
  std::size_t at = 0;
  while (at < out.size()) {
    const std::size_t got = reader.read(out.data() + at, out.size() - at);
    if (got == 0) break;
    at += got;
  }
  return out;
}

RequestBody::Reader::Reader(const RequestBody& body) : body_(&body) {}

void RequestBody::Reader::rewind() {
  piece_ = 0;
  within_ = 0;
  file_.reset();
}

std::size_t RequestBody::Reader::read(char* out, std::size_t capacity) {
  while (piece_ < body_->pieces_.size()) {
    const Piece& piece = body_->pieces_[piece_];
    const std::int64_t left = piece.size - within_;
    if (left <= 0) {
      ++piece_;
      within_ = 0;
      file_.reset();
      continue;
    }
    const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(left, capacity));
    if (chunk == 0) return 0;
    if (piece.bytes) {
      std::memcpy(out, piece.bytes->data() + within_, chunk);
    } else {
      const FileRange& range = *piece.file;
      if (!file_) {
        file_.reset(std::fopen(range.path.c_str(), "rb"));
        if (!file_) fileFailure("The file cannot be read", range.path, std::errc::io_error);
        if (fseeko(file_.get(), static_cast<off_t>(range.offset + within_), SEEK_SET) != 0) {
          fileFailure("The file cannot be read", range.path, std::errc::io_error);
        }
      }
      if (std::fread(out, 1, chunk, file_.get()) != chunk) {
        // Shortened or replaced while it was being sent: what went out no longer matches.
        fileFailure("The file changed while it was being sent", range.path, std::errc::io_error);
      }
    }
    within_ += static_cast<std::int64_t>(chunk);
    return chunk;
  }
  return 0;
}

}  // namespace tolvara
