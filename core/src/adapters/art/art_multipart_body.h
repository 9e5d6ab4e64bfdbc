// The multipart/form-data writer of the art sites' upload requests. It lays the body out byte by
// byte itself (the sites' signatures and fakes depend on its exact shape); a file part taken from
// disk stays on disk and is read only as the request goes out. Single use: add the parts, then
// take the body once.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "http/request_body.h"

namespace tolvara::art {

class MultipartBody {
 public:
  // A fresh boundary: "tolvara-" and 12 random base-36 characters.
  MultipartBody();

  void field(std::string_view name, std::string_view value);
  void file(std::string_view name, std::string bytes, std::string_view filename,
            std::string_view contentType);
  // The part's content is the file, streamed from disk. Throws
  // std::filesystem::filesystem_error when it cannot be read.
  void file(std::string_view name, const std::filesystem::path& path, std::string_view filename,
            std::string_view contentType);

  [[nodiscard]] const std::string& boundary() const { return boundary_; }
  // The value of the request's Content-Type header.
  [[nodiscard]] std::string contentType() const;
  // Closes the body and hands it out; call once, after the last part.
  [[nodiscard]] RequestBody body();
  // The same, whole in memory (small bodies and tests).
  [[nodiscard]] std::string bytes();

  // Part names and file names: a double quote becomes "%22", CR and LF a blank.
  [[nodiscard]] static std::string quote(std::string_view text);

 private:
  void fileHead(std::string_view name, std::string_view filename, std::string_view contentType);

  std::string boundary_;
  RequestBody body_;
  bool closed_ = false;
};

}  // namespace tolvara::art
