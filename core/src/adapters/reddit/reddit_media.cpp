#include "adapters/reddit/reddit_media.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <regex>

#include "adapters/lenient_json.h"
#include "util/ascii.h"
#include "util/json.h"

namespace tolvara {
namespace {

void appendBigEndian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += static_cast<char>((value >> shift) & 0xFF);
  }
}

void appendChunk(std::string& out, const char* type, const std::string& data) {
  appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
  const std::string typed = std::string(type, 4) + data;
  out += typed;
  const auto crc = ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(typed.data()),
                           static_cast<uInt>(typed.size()));
  appendBigEndian(out, static_cast<std::uint32_t>(crc));
}

std::string buildPoster() {
  constexpr std::uint32_t width = 320;
  constexpr std::uint32_t height = 180;
  std::string raw;
  raw.reserve(height * (1 + width * 3));
  for (std::uint32_t row = 0; row < height; ++row) {
    raw += '\0';  // filter: none
    raw.append(width * 3, static_cast<char>(51));
  }
  // A zlib stream of stored deflate blocks: no compressor needed for a picture this plain.
  std::string zlib{"\x78\x01", 2};
  for (std::size_t at = 0; at < raw.size(); at += 65'535) {
    const std::size_t length = std::min<std::size_t>(65'535, raw.size() - at);
    const bool last = at + length >= raw.size();
    zlib += static_cast<char>(last ? 1 : 0);
    zlib += static_cast<char>(length & 0xFF);
    zlib += static_cast<char>((length >> 8) & 0xFF);
    zlib += static_cast<char>(~length & 0xFF);
    zlib += static_cast<char>((~length >> 8) & 0xFF);
    zlib.append(raw, at, length);
  }
  const auto adler = ::adler32(::adler32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(raw.data()),
                               static_cast<uInt>(raw.size()));
  appendBigEndian(zlib, static_cast<std::uint32_t>(adler));

  std::string header;
  appendBigEndian(header, width);
  appendBigEndian(header, height);
  header += std::string{"\x08\x02\x00\x00\x00", 5};  // 8 bits, RGB, no interlace
  std::string png{"\x89PNG\r\n\x1a\n", 8};
  appendChunk(png, "IHDR", header);
  appendChunk(png, "IDAT", zlib);
  appendChunk(png, "IEND", "");
  return png;
}

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::string redditMimeType(const MediaAttachment& media) {
  const std::string type = asciiLower(media.mimeType);
  if (type == "image/jpg" || type == "image/pjpeg") return "image/jpeg";
  return type;
}

std::string redditFileName(const MediaAttachment& media, const std::string& mimeType) {
  std::string base = media.fileName.value_or("");
  if (base.empty()) {
    std::string path = media.path;
    std::replace(path.begin(), path.end(), '\\', '/');
    base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  }
  if (base.empty()) base = media.id;
  std::string extension = "jpg";
  if (mimeType == "image/png") extension = "png";
  if (mimeType == "image/gif") extension = "gif";
  if (mimeType == "video/mp4") extension = "mp4";
  if (mimeType == "video/quicktime") extension = "mov";
  const std::string lower = asciiLower(base);
  const bool keeps = mimeType == "image/jpeg" ? endsWith(lower, ".jpg") || endsWith(lower, ".jpeg")
                                              : endsWith(lower, "." + extension);
  if (keeps) return base;
  static const std::regex mediaExtension(R"(\.(jpe?g|png|gif|webp|heic|heif|mp4|mov|m4v|webm)$)",
                                         std::regex::icase);
  std::string stem = std::regex_replace(base, mediaExtension, "");
  if (stem.empty()) stem = media.id;
  return stem + "." + extension;
}

std::string posterMimeFor(const std::string& path) {
  const std::string lower = asciiLower(path);
  if (endsWith(lower, ".png")) return "image/png";
  if (endsWith(lower, ".gif")) return "image/gif";
  return "image/jpeg";
}

const std::string& placeholderPosterPng() {
  static const std::string poster = buildPoster();
  return poster;
}

std::optional<std::string> postIdFromUrl(const std::string& address) {
  static const std::regex pattern("/comments/([a-z0-9]+)", std::regex::icase);
  std::smatch match;
  if (!std::regex_search(address, match, pattern)) return std::nullopt;
  return match[1].str();
}

std::optional<std::string> RedditMediaStatus::postId() const {
  return redirect ? postIdFromUrl(*redirect) : std::nullopt;
}

std::optional<RedditMediaStatus> RedditMediaStatus::parse(const std::string& text) {
  const Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  RedditMediaStatus status;
  status.failed = lenient_json::text(lenient_json::at(json, "type")) == "failed";
  const Json* payload = lenient_json::at(json, "payload");
  if (payload != nullptr && payload->is_object()) {
    const auto redirect = lenient_json::text(lenient_json::at(*payload, "redirect"));
    if (redirect && !redirect->empty()) status.redirect = redirect;
    status.message = lenient_json::text(lenient_json::at(*payload, "message"));
  }
  return status;
}

}  // namespace tolvara
