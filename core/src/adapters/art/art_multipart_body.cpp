#include "adapters/art/art_multipart_body.h"

#include <stdexcept>
#include <utility>

#include "util/secure_random.h"

namespace tolvara::art {
namespace {

constexpr std::string_view kCrlf = "\r\n";

std::string randomBoundary() {
  static constexpr std::string_view digits = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string out = "tolvara-";
  for (int i = 0; i < 12; ++i) out += digits[secureRandomBelow(36)];
  return out;
}

}  // namespace

MultipartBody::MultipartBody() : boundary_(randomBoundary()) {}

std::string MultipartBody::quote(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '"') {
      out += "%22";
    } else if (c == '\r' || c == '\n') {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

void MultipartBody::field(std::string_view name, std::string_view value) {
  if (closed_) throw std::logic_error("multipart body already closed");
  std::string part = "--" + boundary_ + std::string(kCrlf) +
                     "Content-Disposition: form-data; name=\"" + quote(name) + "\"" +
                     std::string(kCrlf) + std::string(kCrlf);
  part += value;
  part += kCrlf;
  body_.append(std::move(part));
}

void MultipartBody::fileHead(std::string_view name, std::string_view filename,
                             std::string_view contentType) {
  if (closed_) throw std::logic_error("multipart body already closed");
  body_.append("--" + boundary_ + std::string(kCrlf) + "Content-Disposition: form-data; name=\"" +
               quote(name) + "\"; filename=\"" + quote(filename) + "\"" + std::string(kCrlf) +
               "Content-Type: " + std::string(contentType) + std::string(kCrlf) +
               std::string(kCrlf));
}

void MultipartBody::file(std::string_view name, std::string bytes, std::string_view filename,
                         std::string_view contentType) {
  fileHead(name, filename, contentType);
  body_.append(std::move(bytes));
  body_.append(std::string(kCrlf));
}

void MultipartBody::file(std::string_view name, const std::filesystem::path& path,
                         std::string_view filename, std::string_view contentType) {
  RequestBody content;
  content.appendFile(FileRange{.path = path});  // measured before anything is added
  fileHead(name, filename, contentType);
  body_.appendFile(FileRange{.path = path});
  body_.append(std::string(kCrlf));
}

std::string MultipartBody::contentType() const {
  return "multipart/form-data; boundary=" + boundary_;
}

RequestBody MultipartBody::body() {
  if (closed_) throw std::logic_error("multipart body already taken");
  body_.append("--" + boundary_ + "--" + std::string(kCrlf));
  closed_ = true;
  return std::move(body_);
}

std::string MultipartBody::bytes() {
  return body().toString();
}

}  // namespace tolvara::art
