// A request body sent in pieces: texts held in memory and ranges of files that are read from
// disk only as the connection takes them, so that a large video never sits in memory whole.
// Every attempt opens its own reader, which starts again at the first byte (and re-opens the
// files).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvara {

// A stretch of a file on disk: from `offset`, `length` bytes or to the end of the file.
struct FileRange {
  std::filesystem::path path;
  std::int64_t offset = 0;
  std::optional<std::int64_t> length{};

  bool operator==(const FileRange&) const = default;
};

class RequestBody {
 public:
  RequestBody() = default;
  explicit RequestBody(std::string bytes);

  void append(std::string bytes);
  // Measures the range now; throws std::filesystem::filesystem_error when the file cannot be
  // read or is shorter than the range.
  void appendFile(const FileRange& range);

  [[nodiscard]] std::int64_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  // The whole body in memory: for small bodies and tests.
  [[nodiscard]] std::string toString() const;

  class Reader {
   public:
    explicit Reader(const RequestBody& body);
    // Copies the next bytes, at most `capacity`, into `out`; 0 at the end of the body. Throws
    // std::filesystem::filesystem_error when a file no longer holds its range.
    std::size_t read(char* out, std::size_t capacity);
    // Back to the first byte.
    void rewind();

   private:
    struct FileCloser {
      void operator()(std::FILE* file) const { std::fclose(file); }
    };
    const RequestBody* body_;
    std::size_t piece_ = 0;
    std::int64_t within_ = 0;  // bytes of the current piece already read
    std::unique_ptr<std::FILE, FileCloser> file_;
  };
  [[nodiscard]] Reader open() const { return Reader(*this); }

 private:
  struct Piece {
    std::shared_ptr<const std::string> bytes;  // shared by the copies of one body
    std::optional<FileRange> file;             // its length always set
    std::int64_t size = 0;
  };
  std::vector<Piece> pieces_;
  std::int64_t size_ = 0;
};

}  // namespace tolvara
