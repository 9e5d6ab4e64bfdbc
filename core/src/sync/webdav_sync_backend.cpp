#include "sync/webdav_sync_backend.h"

#include "media_hosts/media_host_support.h"
#include "sync/http_sync_call.h"
#include "util/digest.h"
#include "util/percent_encoding.h"

namespace tolvara {
namespace {

constexpr std::string_view kContentVersion = "sha256:";

// A tag starting "W/" only says the content is equivalent, which a conditional PUT cannot use.
std::optional<std::string> strongTag(const std::optional<std::string>& tag) {
  if (!tag || tag->empty() || tag->starts_with("W/")) return std::nullopt;
  return tag;
}

std::string contentVersion(std::string_view bytes) {
  return std::string(kContentVersion) + sha256Hex(bytes);
}

Url folderOf(const std::string& text) {
  const auto parsed = Url::parse(text);
  if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https") || parsed->host.empty()) {
    throw SyncBackendException("\"" + text + "\" is not a WebDAV address (https://…)", false);
  }
  if (parsed->scheme == "http" && !isLoopbackHost(parsed->host)) {
    throw SyncBackendException(
        "TOLVARA sends the WebDAV password only over an encrypted connection; use the https:// "
        "address of " +
            parsed->host,
        false);
  }
  Url folder;
  folder.scheme = parsed->scheme;
  folder.hasAuthority = true;
  folder.host = parsed->host;
  folder.port = parsed->port;
  folder.path = parsed->path.ends_with('/') ? parsed->path : parsed->path + "/";
  return folder;
}

}  // namespace

WebDavSyncBackend::WebDavSyncBackend(TolvaraHttp http, const std::string& folderUrl,
                                     std::string userName, const std::string& password, Logger log)
    : http_(std::move(http)),
      folder_(folderOf(folderUrl)),
      folderUrl_(folder_.toString()),
      authorization_(basicAuth(userName, password)),
      log_(std::move(log)) {
  fileUrl_ = resolveUrl(folder_, percentEncodeComponent(kSyncFileName))->toString();
  testUrl_ = resolveUrl(folder_, percentEncodeComponent(".TOLVARA.tolvarasync.check"))->toString();
}

TolvaraResponse WebDavSyncBackend::call(const std::string& action,
                                        const std::function<TolvaraResponse()>& request) {
  return syncHttpCall(folder_.host, action, request);
}

TolvaraResponse WebDavSyncBackend::get(const std::string& action) {
  return call(action, [&] {
    return http_.get(fileUrl_,
                     {.headers = {{"Authorization", authorization_}, {"Cache-Control", "no-cache"}},
                      .throwOnError = false});
  });
}

TolvaraResponse WebDavSyncBackend::put(const std::string& url, const std::string& body,
                                       const HttpHeaders& condition, const std::string& action) {
  HttpHeaders headers = condition;
  headers["Authorization"] = authorization_;
  headers["Content-Type"] = "application/octet-stream";
  return call(action, [&] { return http_.putBytes(url, body, headers, {.throwOnError = false}); });
}

void WebDavSyncBackend::createFolder() {
  log_.info("Creating WebDAV folder " + folderUrl_);
  const TolvaraResponse answer = call("create the folder", [&] {
    return http_.send("MKCOL", folderUrl_,
                      {.headers = {{"Authorization", authorization_}}, .throwOnError = false});
  });
  if (isSyncSuccess(answer.statusCode) || answer.statusCode == 405) return;
  throw error("create the folder " + folderUrl_, answer.statusCode);
}

SyncBackendException WebDavSyncBackend::error(const std::string& action, int status) const {
  std::string reason;
  switch (status) {
    case 401:
      reason = "the username or app password is wrong";
      break;
    case 403:
      reason = "this account may not use " + folderUrl_;
      break;
    case 404:
    case 409:
      reason = "the folder " + folderUrl_ + " does not exist";
      break;
    case 405:
      reason = "this address is not a WebDAV folder";
      break;
    case 423:
      reason = "the file is locked on the server; try again in a moment";
      break;
    case 507:
      reason = "the account is out of storage space";
      break;
    default:
      break;
  }
  return SyncBackendException("Could not " + action + " (HTTP " + std::to_string(status) + ")" +
                                  (reason.empty() ? std::string() : ": " + reason),
                              status == 423 || isRetryableSyncStatus(status));
}

std::string WebDavSyncBackend::versionOf(const TolvaraResponse& answer, const std::string& body,
                                         bool read) {
  if (auto tag = strongTag(answer.header("etag"))) return *tag;
  if (auto tag = strongTag(answer.header("oc-etag"))) return *tag;
  // A write answered without a tag is still guarded by the tag the next read gets; only a read
  // without one leaves the content comparison unguarded.
  if (read && !contentVersions_) {
    log_.warn("The WebDAV server at " + folder_.host +
              " gives no strong version tags, so TOLVARA compares the sync file's content before "
              "writing; two devices writing at the same moment can still overwrite each other.");
    contentVersions_ = true;
  }
  return contentVersion(body);
}

std::optional<SyncBlob> WebDavSyncBackend::read() {
  const TolvaraResponse answer = get("read the sync file");
  if (answer.statusCode == 404) return std::nullopt;
  if (!isSyncSuccess(answer.statusCode)) throw error("read the sync file", answer.statusCode);
  SyncBlob blob;
  blob.bytes.assign(answer.bodyBytes.begin(), answer.bodyBytes.end());
  blob.version = versionOf(answer, answer.bodyBytes, true);
  return blob;
}

SyncVersionLook WebDavSyncBackend::lookVersion() {
  // Versions taken from the content cannot be told without the content.
  if (contentVersions_) return {};
  const TolvaraResponse answer = call("look at the sync file", [&] {
    return http_.send(
        "HEAD", fileUrl_,
        {.headers = {{"Authorization", authorization_}, {"Cache-Control", "no-cache"}},
         .throwOnError = false});
  });
  if (answer.statusCode == 404) return {true, std::nullopt};
  if (!isSyncSuccess(answer.statusCode)) throw error("look at the sync file", answer.statusCode);
  if (auto tag = strongTag(answer.header("etag"))) return {true, tag};
  if (auto tag = strongTag(answer.header("oc-etag"))) return {true, tag};
  return {};
}

std::optional<std::string> WebDavSyncBackend::write(
    std::span<const std::uint8_t> bytes, const std::optional<std::string>& expectedVersion) {
  const std::string body(bytes.begin(), bytes.end());
  HttpHeaders condition;
  if (!expectedVersion) {
    condition["If-None-Match"] = "*";
  } else if (expectedVersion->starts_with(kContentVersion)) {
    // No tag to hand to the server: compare what is there now with what the engine read.
    const TolvaraResponse current = get("read the sync file");
    if (current.statusCode == 404) throw SyncConflict();
    if (!isSyncSuccess(current.statusCode)) {
      throw error("read the sync file", current.statusCode);
    }
    if (contentVersion(current.bodyBytes) != *expectedVersion) throw SyncConflict();
    // With a tag now, the replacement is guarded after all; without one it is not.
    const std::string now = versionOf(current, current.bodyBytes, true);
    if (!now.starts_with(kContentVersion)) condition["If-Match"] = now;
  } else {
    condition["If-Match"] = *expectedVersion;
  }

  TolvaraResponse answer = put(fileUrl_, body, condition, "write the sync file");
  if ((answer.statusCode == 404 || answer.statusCode == 409) && !expectedVersion) {
    createFolder();
    answer = put(fileUrl_, body, condition, "write the sync file");
  }
  if (answer.statusCode == 412) throw SyncConflict();
  if (!isSyncSuccess(answer.statusCode)) throw error("write the sync file", answer.statusCode);
  return versionOf(answer, body, false);
}

void WebDavSyncBackend::check() {
  (void)read();
  TolvaraResponse answer = put(testUrl_, std::string(1, 'N'), {}, "write a test file");
  if (answer.statusCode == 404 || answer.statusCode == 409) {
    createFolder();
    answer = put(testUrl_, std::string(1, 'N'), {}, "write a test file");
  }
  if (!isSyncSuccess(answer.statusCode)) throw error("write to the folder", answer.statusCode);
  (void)call("remove the test file", [&] {
    return http_.delete_(testUrl_,
                         {.headers = {{"Authorization", authorization_}}, .throwOnError = false});
  });
}

}  // namespace tolvara
