// The shared routines the media-host kinds are built from: settings reading, object names,
// the size check, byte counts and the probe file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "media_hosts/hosted_media.h"
#include "model/media_attachment.h"
#include "util/logger.h"
#include "util/url.h"

namespace tolvara {

class MediaHost;
class TolvaraHttp;

// A host's settings: field key to the text the user entered.
using MediaHostSettings = std::map<std::string, std::string>;

// The content of one upload: bytes held by the caller, or a file on disk that the request reads
// as it is sent.
struct UploadContent {
  const std::string* bytes = nullptr;  // set: these bytes; else the file
  std::filesystem::path file{};
  std::int64_t size = 0;

  [[nodiscard]] static UploadContent ofBytes(const std::string& bytes);
  // Measures the file; throws std::filesystem::filesystem_error when it cannot be read.
  [[nodiscard]] static UploadContent ofFile(const std::filesystem::path& path);
};

// The value trimmed; nothing when missing or blank.
[[nodiscard]] std::optional<std::string> configValue(const MediaHostSettings& config,
                                                     const std::string& key);
// Fails with "Fill in "<label>" in the media host settings".
[[nodiscard]] std::string requireConfig(const MediaHostSettings& config, const std::string& key,
                                        const std::string& label, const std::string& hostId);
// "https://" is put in front of a text without "://"; http and https only.
[[nodiscard]] Url parseUserUrl(const std::string& text, const std::string& label,
                               const std::string& hostId);
[[nodiscard]] std::string basicAuth(const std::string& user, const std::string& password);
// A version-4 UUID as 32 lower-case hex digits.
[[nodiscard]] std::string defaultObjectId();
// The extension with its dot, from the MIME type, else the file name, else a general table.
[[nodiscard]] std::string extensionFor(const MediaAttachment& file);
[[nodiscard]] std::string randomObjectName(const MediaAttachment& file);
void checkSize(const MediaHost& host, const MediaAttachment& file, std::int64_t size);
// A 2xx answer.
[[nodiscard]] bool isSuccessStatus(int status);
// A 5xx answer worth one more try (not 501, 505 or 507).
[[nodiscard]] bool isTransientStatus(int status);

[[nodiscard]] const MediaAttachment& probeAttachment();
[[nodiscard]] const std::string& probeBytes();
[[nodiscard]] std::string verifySuccessMessage(const MediaHost& host);
// Opens the uploaded probe's public link; an answer outside 2xx fails with the sentence
// `refusal` makes of its status. The probe is removed either way; a removal that fails after a
// failed check is only logged, so that the check's own failure reaches the user.
void checkProbeLinkThenRemove(MediaHost& host, const HostedMedia& probe, const TolvaraHttp& http,
                              const Logger& log,
                              const std::function<std::string(int status)>& refusal);

}  // namespace tolvara
