// The hash primitives the protocols sign and fingerprint with (OpenSSL): SHA-256, HMAC-SHA1
// and HMAC-SHA256 as raw bytes, and their lower-case hex text form.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace tolvara {

std::string sha256(std::string_view bytes);
std::string hmacSha1(std::string_view key, std::string_view bytes);
std::string hmacSha256(std::string_view key, std::string_view bytes);

// Two lower-case hex digits a byte.
std::string lowerHex(std::string_view bytes);
// Lower-case hex SHA-256 of the bytes.
std::string sha256Hex(std::string_view bytes);
// SHA-256 of bytes given in pieces, for text too large to be held whole only to be hashed.
class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;
  void update(std::string_view bytes);
  // Lower-case hex; once, after the last update.
  std::string hexDigest();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

// Lower-case hex SHA-256 of a file, read in pieces so a large file never sits in memory whole;
// throws std::filesystem::filesystem_error when it cannot be read.
std::string sha256HexOfFile(const std::filesystem::path& path);

}  // namespace tolvara
