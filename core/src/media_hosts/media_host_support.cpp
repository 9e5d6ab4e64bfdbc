#include "media_hosts/media_host_support.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <regex>
#include <system_error>
#include <utility>

#include "http/tolvara_http.h"
#include "media_hosts/guarded_request.h"
#include "media_hosts/media_host.h"
#include "media_hosts/media_host_exception.h"
#include "util/ascii.h"
#include "util/base64.h"
#include "util/byte_size_text.h"
#include "util/uuid.h"
#include "util/whitespace.h"

namespace tolvara {

UploadContent UploadContent::ofBytes(const std::string& bytes) {
  return UploadContent{.bytes = &bytes, .size = static_cast<std::int64_t>(bytes.size())};
}

UploadContent UploadContent::ofFile(const std::filesystem::path& path) {
  if (!std::filesystem::is_regular_file(path)) {
    throw std::filesystem::filesystem_error("The file cannot be read", path,
                                            std::make_error_code(std::errc::io_error));
  }
  return UploadContent{.file = path,
                       .size = static_cast<std::int64_t>(std::filesystem::file_size(path))};
}
namespace {

// The types whose extension the hosts must get right, first.
constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kKnownExtensions{{
    {"image/jpeg", ".jpg"},
    {"image/png", ".png"},
    {"image/gif", ".gif"},
    {"image/webp", ".webp"},
    {"image/heic", ".heic"},
    {"image/avif", ".avif"},
    {"video/mp4", ".mp4"},
    {"video/quicktime", ".mov"},
    {"video/webm", ".webm"},
    {"audio/mpeg", ".mp3"},
    {"audio/mp4", ".m4a"},
    {"audio/wav", ".wav"},
    {"audio/flac", ".flac"},
    {"audio/aiff", ".aiff"},
    {"audio/ogg", ".ogg"},
    {"text/plain", ".txt"},
}};

// A general MIME-type table for everything else a post may carry.
constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kGeneralExtensions{{
    {"image/bmp", "bmp"},         {"image/tiff", "tiff"},     {"image/svg+xml", "svg"},
    {"image/heif", "heif"},       {"image/jxl", "jxl"},       {"image/x-icon", "ico"},
    {"video/x-matroska", "mkv"},  {"video/x-msvideo", "avi"}, {"video/mpeg", "mpeg"},
    {"video/3gpp", "3gp"},        {"video/ogg", "ogv"},       {"video/x-m4v", "m4v"},
    {"audio/aac", "aac"},         {"audio/x-wav", "wav"},     {"audio/x-flac", "flac"},
    {"audio/opus", "opus"},       {"audio/webm", "weba"},     {"audio/x-aiff", "aif"},
    {"audio/midi", "mid"},        {"application/pdf", "pdf"}, {"application/zip", "zip"},
    {"application/json", "json"}, {"text/html", "html"},      {"text/markdown", "md"},
}};

}  // namespace

std::optional<std::string> configValue(const MediaHostSettings& config, const std::string& key) {
  const auto found = config.find(key);
  if (found == config.end()) return std::nullopt;
  std::string value = trimSpace(found->second);
  if (value.empty()) return std::nullopt;
  return value;
}

std::string requireConfig(const MediaHostSettings& config, const std::string& key,
                          const std::string& label, const std::string& hostId) {
  auto value = configValue(config, key);
  if (!value) {
    throw MediaHostException("Fill in \"" + label + "\" in the media host settings", hostId);
  }
  return *value;
}

Url parseUserUrl(const std::string& text, const std::string& label, const std::string& hostId) {
  const std::string candidate = text.find("://") == std::string::npos ? "https://" + text : text;
  auto url = Url::parse(candidate);
  if (!url || !url->hasAuthority || url->host.empty() ||
      (url->scheme != "https" && url->scheme != "http")) {
    throw MediaHostException("\"" + label + "\" is not a valid web address: " + text, hostId);
  }
  return *url;
}

std::string basicAuth(const std::string& user, const std::string& password) {
  return "Basic " + base64Encode(user + ":" + password);
}

std::string defaultObjectId() {
  std::string id = uuidV4();
  id.erase(std::remove(id.begin(), id.end(), '-'), id.end());
  return id;
}

std::string extensionFor(const MediaAttachment& file) {
  const std::string type = asciiLower(file.mimeType);
  for (const auto& [mime, extension] : kKnownExtensions) {
    if (mime == type) return std::string(extension);
  }
  const std::string& name = file.fileName ? *file.fileName : file.path;
  const std::string segment =
      name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
  if (const auto dot = segment.rfind('.'); dot != std::string::npos) {
    const std::string extension = asciiLower(segment.substr(dot));
    static const std::regex kPlain("^\\.[a-z0-9]{1,5}$");
    if (std::regex_match(extension, kPlain)) return extension;
  }
  for (const auto& [mime, extension] : kGeneralExtensions) {
    if (mime == type) return "." + std::string(extension);
  }
  return "";
}

std::string randomObjectName(const MediaAttachment& file) {
  return defaultObjectId() + extensionFor(file);
}

void checkSize(const MediaHost& host, const MediaAttachment& file, std::int64_t size) {
  const auto limit = host.maxBytes();
  if (!limit || size <= *limit) return;
  const std::string label = file.fileName ? *file.fileName : "This file";
  throw MediaHostException(label + " is " + formatBytes(size) + "; " + host.name() +
                               " accepts at most " + formatBytes(*limit),
                           host.id());
}

bool isSuccessStatus(int status) {
  return status >= 200 && status <= 299;
}

bool isTransientStatus(int status) {
  return status >= 500 && status <= 599 && status != 501 && status != 505 && status != 507;
}

const MediaAttachment& probeAttachment() {
  static const MediaAttachment kProbe{.id = "tolvara-probe",
                                      .path = "tolvara-probe.txt",
                                      .mimeType = "text/plain",
                                      .sizeBytes = 23,
                                      .fileName = "tolvara-probe.txt",
                                      .generated = false};
  return kProbe;
}

const std::string& probeBytes() {
  static const std::string kBytes = "TOLVARA media host test";
  return kBytes;
}

std::string verifySuccessMessage(const MediaHost& host) {
  return host.verifiedMessage();
}

void checkProbeLinkThenRemove(MediaHost& host, const HostedMedia& probe, const TolvaraHttp& http,
                              const Logger& log,
                              const std::function<std::string(int status)>& refusal) {
  const std::string hostId = host.id();
  try {
    const TolvaraResponse answer = guardedCall(hostId, "open the public link " + probe.url, [&] {
      return http.get(probe.url, {.throwOnError = false});
    });
    if (!isSuccessStatus(answer.statusCode)) {
      throw MediaHostException(refusal(answer.statusCode), hostId);
    }
  } catch (...) {
    try {
      host.delete_(probe);
    } catch (const MediaHostException& failure) {
      log.warn("Could not remove the test file", failure);
    }
    throw;
  }
  host.delete_(probe);
}

}  // namespace tolvara
