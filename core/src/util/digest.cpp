#include "util/digest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace tolvara {
namespace {

std::string hmac(const EVP_MD* md, std::string_view key, std::string_view bytes,
                 const char* failure) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(md, key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out, &length)) {
    throw std::runtime_error(failure);
  }
  return std::string(reinterpret_cast<const char*>(out), length);
}

}  // namespace

std::string sha256(std::string_view bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), out, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed.");
  }
  return std::string(reinterpret_cast<const char*>(out), length);
}

std::string hmacSha1(std::string_view key, std::string_view bytes) {
  return hmac(EVP_sha1(), key, bytes, "HMAC-SHA1 failed.");
}

std::string hmacSha256(std::string_view key, std::string_view bytes) {
  return hmac(EVP_sha256(), key, bytes, "HMAC-SHA256 failed.");
}

std::string lowerHex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
  }
  return out;
}

std::string sha256Hex(std::string_view bytes) {
  return lowerHex(sha256(bytes));
}

struct Sha256Stream::Context {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
};

Sha256Stream::Sha256Stream() : context_(std::make_unique<Context>()) {
  if (!context_->md || EVP_DigestInit_ex(context_->md.get(), EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed.");
  }
}

Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::update(std::string_view bytes) {
  if (!bytes.empty() && EVP_DigestUpdate(context_->md.get(), bytes.data(), bytes.size()) != 1) {
    throw std::runtime_error("SHA-256 failed.");
  }
}

std::string Sha256Stream::hexDigest() {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context_->md.get(), out, &length) != 1) {
    throw std::runtime_error("SHA-256 failed.");
  }
  return lowerHex(std::string_view(reinterpret_cast<const char*>(out), length));
}

std::string sha256HexOfFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::filesystem::filesystem_error("The file cannot be read", path,
                                            std::make_error_code(std::errc::io_error));
  }
  Sha256Stream digest;
  std::vector<char> buffer(64 * 1024);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = in.gcount();
    if (got > 0) digest.update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  }
  if (in.bad()) {
    throw std::filesystem::filesystem_error("The file cannot be read", path,
                                            std::make_error_code(std::errc::io_error));
  }
  return digest.hexDigest();
}

}  // namespace tolvara
