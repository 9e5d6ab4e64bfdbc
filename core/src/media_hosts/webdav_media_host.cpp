#include "media_hosts/webdav_media_host.h"

#include <utility>

#include "media_hosts/guarded_request.h"
#include "media_hosts/host_http_failure.h"
#include "media_hosts/media_host_exception.h"
#include "media_hosts/webdav_errors.h"
#include "util/ascii.h"
#include "util/percent_encoding.h"
#include "util/replace_all.h"

namespace tolvara {
namespace {

constexpr std::string_view kWebdavHostId = "webdav";
constexpr std::string_view kExampleTemplate = "https://files.example.com/tolvara/{name}";

}  // namespace

WebDavMediaHost::WebDavMediaHost(const MediaHostSettings& settings, TolvaraHttp http,
                                 const MediaHostOptions& options)
    : http_(std::move(http)),
      clock_(options.clock.value_or(Clock(systemClock))),
      log_(options.log),
      delay_(options.delay ? options.delay : MediaHostDelay(mediaHostDefaultDelay)) {
  const std::string hostId(kWebdavHostId);
  const std::string folderText = requireConfig(settings, "webdavUrl", "WebDAV folder URL", hostId);
  const std::string user = requireConfig(settings, "username", "Username", hostId);
  const std::string password = requireConfig(settings, "password", "App password", hostId);
  const Url parsed = parseUserUrl(folderText, "WebDAV folder URL", hostId);
  folder_.scheme = parsed.scheme;
  folder_.hasAuthority = true;
  folder_.host = parsed.host;
  folder_.port = parsed.port;
  folder_.path = parsed.path;
  if (folder_.path.empty() || folder_.path.back() != '/') folder_.path += '/';
  publicUrlTemplate_ = configValue(settings, "publicUrlTemplate");
  authorization_ = basicAuth(user, password);

  if (!publicUrlTemplate_) {
    if (folder_.path.find("/remote.php/") == std::string::npos) {
      throw MediaHostException(
          "This WebDAV server is not Nextcloud/ownCloud, so TOLVARA cannot create public links "
          "on it: fill in \"Public URL template\" (for example " +
              std::string(kExampleTemplate) + ")",
          hostId);
    }
    const auto style = configValue(settings, "linkStyle");
    const std::string lowered = asciiLower(style.value_or(""));
    shares_.emplace(
        http_, folder_, authorization_,
        enumFromName<NextcloudLinkStyle>(lowered).value_or(NextcloudLinkStyle::download));
  }
}

std::string WebDavMediaHost::verifiedMessage() const {
  return "Upload works: a tiny test file was uploaded, opened through its public link without a "
         "login and deleted again.";
}

void WebDavMediaHost::putFile(const std::string& address, const UploadContent& content,
                              const std::string& contentType, const TolvaraHttp& client) const {
  const std::string action = "reach " + folder_.host;
  const auto put = [&] {
    return guardedUpload(
        std::string(kWebdavHostId), action,
        [&] {
          const HttpHeaders headers{{"Authorization", authorization_},
                                    {"Content-Type", contentType}};
          if (content.bytes != nullptr) {
            return client.putBytes(address, *content.bytes, headers, {.throwOnError = false});
          }
          return client.putFile(address, FileRange{.path = content.file}, headers,
                                {.throwOnError = false});
        },
        client.cancellation().get(), log_, delay_);
  };
  TolvaraResponse answer = put();
  if (answer.statusCode == 404 || answer.statusCode == 409) {
    const std::string folder = folder_.toString();
    log_.info("Creating WebDAV folder " + folder);
    const TolvaraResponse made = guardedCall(std::string(kWebdavHostId), "create the folder", [&] {
      return client.send("MKCOL", folder,
                         {.headers = {{"Authorization", authorization_}}, .throwOnError = false});
    });
    if (!isSuccessStatus(made.statusCode) && made.statusCode != 405) {
      webdav_errors::raiseDavError(nextcloudMode() ? "Nextcloud" : "Your WebDAV host", folder, made,
                                   "create the folder " + folder);
    }
    answer = put();
  }
  if (!isSuccessStatus(answer.statusCode)) {
    webdav_errors::raiseDavError(nextcloudMode() ? "Nextcloud" : "Your WebDAV host",
                                 folder_.toString(), answer, "upload the file", "store the file");
  }
}

HostedMedia WebDavMediaHost::upload(const MediaAttachment& file, const std::string& bytes,
                                    std::optional<std::chrono::seconds> ttl,
                                    const TolvaraHttp* via) {
  return store(file, UploadContent::ofBytes(bytes), ttl, via ? *via : http_);
}

HostedMedia WebDavMediaHost::uploadFile(const MediaAttachment& file,
                                        const std::filesystem::path& path,
                                        std::optional<std::chrono::seconds> ttl,
                                        const TolvaraHttp* via) {
  return store(file, UploadContent::ofFile(path), ttl, via ? *via : http_);
}

HostedMedia WebDavMediaHost::store(const MediaAttachment& file, const UploadContent& content,
                                   std::optional<std::chrono::seconds> ttl,
                                   const TolvaraHttp& client) const {
  checkSize(*this, file, content.size);
  const std::string name = randomObjectName(file);
  const std::string address = folder_.toString() + percentEncodeComponent(name);
  putFile(address, content, file.mimeType, client);

  if (!shares_) {
    return HostedMedia{
        .hostId = "webdav",
        .url = replaceAll(*publicUrlTemplate_, "{name}", percentEncodeComponent(name)),
        .handle = Json{{"file", address}}.dump()};
  }
  const std::string folderPath = shares_->userFolderPath() == "/" ? "" : shares_->userFolderPath();
  const Timestamp now = clock_();
  NextcloudShare share;
  try {
    share = shares_->createShare(
        folderPath + "/" + name,
        ttl ? std::optional(NextcloudShareApi::expiryDate(now, *ttl)) : std::nullopt, &client);
  } catch (...) {
    try {
      deleteFile(address);
    } catch (const std::exception& failure) {
      log_.warn("Could not remove " + address + " after the share failed", failure);
    }
    throw;
  }
  return HostedMedia{.hostId = "webdav",
                     .url = share.url,
                     .handle = Json{{"file", address}, {"share", share.id}}.dump(),
                     .expiresAt = ttl ? std::optional(now + *ttl) : std::nullopt};
}

void WebDavMediaHost::deleteFile(const std::string& address) const {
  const TolvaraResponse answer =
      guardedCall(std::string(kWebdavHostId), "reach " + folder_.host, [&] {
        return http_.delete_(
            address, {.headers = {{"Authorization", authorization_}}, .throwOnError = false});
      });
  if (isSuccessStatus(answer.statusCode) || answer.statusCode == 404) return;
  webdav_errors::raiseDavError(nextcloudMode() ? "Nextcloud" : "Your WebDAV host",
                               folder_.toString(), answer, "delete the file");
}

void WebDavMediaHost::delete_(const HostedMedia& media) {
  if (!media.handle) return;
  const auto unrecognised = [&] {
    return MediaHostException("Unrecognised delete handle: " + *media.handle,
                              std::string(kWebdavHostId));
  };
  const std::optional<Json> parsed = json::tryParseText(*media.handle);
  if (!parsed || !parsed->is_object()) throw unrecognised();
  const Json& handle = *parsed;
  const auto file = handle.find("file");
  // The handle may come back from stored or synced data; the credentials go only to addresses
  // inside the configured folder.
  if (file != handle.end() && file->is_string() &&
      file->get<std::string>().rfind(folder_.toString(), 0) != 0) {
    throw unrecognised();
  }
  if (const auto share = handle.find("share");
      share != handle.end() && share->is_string() && !share->get<std::string>().empty()) {
    if (shares_) shares_->deleteShare(share->get<std::string>());
  }
  if (file != handle.end() && file->is_string()) deleteFile(file->get<std::string>());
}

void WebDavMediaHost::verify() {
  const HostedMedia probe = upload(probeAttachment(), probeBytes(), std::chrono::hours(1));
  checkProbeLinkThenRemove(*this, probe, http_, log_, [&](int status) {
    return "Upload works, but the public link " + probe.url + " answered HTTP " +
           std::to_string(status) + ". " +
           (shares_ ? "Check that public link sharing is allowed without a password."
                    : "Check the public URL template.");
  });
}

}  // namespace tolvara
