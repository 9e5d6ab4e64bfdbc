#include "sync/s3_sync_backend.h"

#include "media_hosts/s3_media_host.h"
#include "sync/http_sync_call.h"
#include "util/ascii.h"
#include "util/digest.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

std::string folderPrefix(const std::string& folder) {
  std::string out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = folder.find('/', start);
    const std::string piece = trimSpace(
        folder.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (!piece.empty()) out += piece + "/";
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return out;
}

Url endpointOf(const std::string& text) {
  const auto parsed = Url::parse(trimSpace(text));
  if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https") || parsed->host.empty()) {
    throw SyncBackendException("\"" + text + "\" is not an S3 endpoint address (https://…)", false);
  }
  Url endpoint = s3Endpoint(*parsed);
  while (endpoint.path.starts_with('/')) endpoint.path.erase(0, 1);
  if (!endpoint.path.empty()) endpoint.path = "/" + endpoint.path;
  return endpoint;
}

std::optional<std::string> errorCode(const TolvaraResponse& answer) {
  auto code = readS3ErrorDocument(answer.bodyBytes).code;
  if (code && code->empty()) return std::nullopt;
  return code;
}

// Whether a refusal of a conditional PUT says the store does not know the condition headers,
// rather than that the request was wrong in some other way.
bool refusesConditions(const TolvaraResponse& answer) {
  const auto code = errorCode(answer);
  if (answer.statusCode == 501 || code == "NotImplemented") return true;
  if (answer.statusCode != 400 || code == "InvalidAccessKeyId") return false;
  const std::string body = asciiLower(answer.bodyBytes);
  return body.find("if-none-match") != std::string::npos ||
         body.find("if-match") != std::string::npos;
}

}  // namespace

S3SyncBackend::S3SyncBackend(TolvaraHttp http, const S3SyncSettings& settings, Clock clock,
                             Logger log)
    : http_(std::move(http)),
      bucket_{endpointOf(settings.endpoint), settings.bucket, settings.addressing},
      fileKey_(folderPrefix(settings.folder) + std::string(kSyncFileName)),
      testKey_(folderPrefix(settings.folder) + ".TOLVARA.tolvarasync.check"),
      signer_(settings.accessKeyId, settings.secretAccessKey,
              settings.region && !trimSpace(*settings.region).empty()
                  ? trimSpace(*settings.region)
                  : S3CompatibleMediaHost::defaultRegionFor(bucket_.endpoint)),
      clock_(std::move(clock)),
      log_(std::move(log)) {}

TolvaraResponse S3SyncBackend::call(const std::string& action,
                                    const std::function<TolvaraResponse()>& request) {
  return syncHttpCall(bucket_.endpoint.host, action, request);
}

TolvaraResponse S3SyncBackend::signedSend(const std::string& method, const std::string& key,
                                          const std::string& action, HttpHeaders headers,
                                          const std::optional<std::string>& body) {
  const std::string address = bucket_.objectUri(key);
  const Url uri = *Url::parse(address);
  const std::string payloadHash = body ? sha256Hex(*body) : std::string(kEmptyPayloadHash);
  return call(action, [&] {
    SendOptions options;
    options.headers = headers;
    // Signed anew for every attempt, so that a retry carries a fresh date.
    options.signHeaders = [&] {
      return signer_.sign(method, clock_(), uri, headers, payloadHash).headers;
    };
    options.throwOnError = false;
    if (body) options.bytes = *body;
    return http_.send(method, address, options);
  });
}

SyncBackendException S3SyncBackend::error(const std::string& action,
                                          const TolvaraResponse& answer) const {
  const int status = answer.statusCode;
  std::string reason;
  if (const auto code = errorCode(answer)) {
    if (*code == "InvalidAccessKeyId") {
      reason = "the access key ID is not recognised";
    } else if (*code == "SignatureDoesNotMatch") {
      reason = "the secret access key is wrong";
    } else if (*code == "RequestTimeTooSkewed") {
      reason = "this device's clock is off; fix the date and time";
    } else if (*code == "AuthorizationHeaderMalformed") {
      reason = "the region is wrong";
    } else if (*code == "NoSuchBucket") {
      reason = "bucket \"" + bucket_.name + "\" does not exist at " + bucket_.endpoint.host;
    } else if (*code == "AccessDenied") {
      reason = "the key may not read and write in bucket \"" + bucket_.name + "\"";
    } else if (*code == "PermanentRedirect") {
      reason = "the bucket lives in another region; use its regional endpoint";
    } else {
      reason = *code;
    }
  }
  return SyncBackendException("Could not " + action + " (HTTP " + std::to_string(status) + ")" +
                                  (reason.empty() ? std::string() : ": " + reason),
                              isRetryableSyncStatus(status));
}

std::optional<SyncBlob> S3SyncBackend::read() {
  const TolvaraResponse answer = signedSend("GET", fileKey_, "read the sync file");
  if (answer.statusCode == 404) return std::nullopt;
  if (!isSyncSuccess(answer.statusCode)) throw error("read the sync file", answer);
  SyncBlob blob;
  blob.bytes.assign(answer.bodyBytes.begin(), answer.bodyBytes.end());
  blob.version = answer.header("etag");
  return blob;
}

SyncVersionLook S3SyncBackend::lookVersion() {
  const TolvaraResponse answer = signedSend("HEAD", fileKey_, "look at the sync file");
  if (answer.statusCode == 404) return {true, std::nullopt};
  if (!isSyncSuccess(answer.statusCode)) throw error("look at the sync file", answer);
  const auto tag = answer.header("etag");
  if (!tag) return {};
  return {true, tag};
}

TolvaraResponse S3SyncBackend::put(const std::string& body,
                                   const std::optional<std::string>& expected, bool conditional) {
  HttpHeaders headers{{"content-type", "application/octet-stream"}};
  if (conditional) {
    if (expected) {
      headers["if-match"] = *expected;
    } else {
      headers["if-none-match"] = "*";
    }
  }
  return signedSend("PUT", fileKey_, "write the sync file", headers, body);
}

std::optional<std::string> S3SyncBackend::currentTag() {
  const TolvaraResponse answer = signedSend("HEAD", fileKey_, "read the sync file");
  if (answer.statusCode == 404) return std::nullopt;
  if (!isSyncSuccess(answer.statusCode)) throw error("read the sync file", answer);
  return answer.header("etag").value_or("");
}

std::optional<std::string> S3SyncBackend::write(std::span<const std::uint8_t> bytes,
                                                const std::optional<std::string>& expectedVersion) {
  const std::string body(bytes.begin(), bytes.end());
  if (!plainWrites_) {
    const TolvaraResponse answer = put(body, expectedVersion, true);
    if (answer.statusCode == 412 ||
        (answer.statusCode == 409 && errorCode(answer) == "ConditionalRequestConflict")) {
      throw SyncConflict();
    }
    if ((answer.statusCode == 400 || answer.statusCode == 501) && refusesConditions(answer)) {
      const auto code = errorCode(answer);
      log_.warn("This store does not support conditional writes (" +
                code.value_or(std::to_string(answer.statusCode)) + "); writing plainly");
      plainWrites_ = true;
    } else {
      if (!isSyncSuccess(answer.statusCode)) throw error("write the sync file", answer);
      return answer.header("etag");
    }
  }
  // Without conditions the store cannot refuse a stale write, so the tag is compared just
  // before, and a write that another device overtook at once is reported as a conflict.
  if (currentTag() != expectedVersion) throw SyncConflict();
  const TolvaraResponse answer = put(body, expectedVersion, false);
  if (!isSyncSuccess(answer.statusCode)) throw error("write the sync file", answer);
  const std::optional<std::string> written = answer.header("etag");
  if (written && currentTag() != written) throw SyncConflict();
  return written;
}

void S3SyncBackend::check() {
  (void)read();
  const TolvaraResponse answer =
      signedSend("PUT", testKey_, "write a test file",
                 {{"content-type", "application/octet-stream"}}, std::string(1, 'N'));
  if (!isSyncSuccess(answer.statusCode)) throw error("write to the bucket", answer);
  (void)signedSend("DELETE", testKey_, "remove the test file");
}

}  // namespace tolvara
