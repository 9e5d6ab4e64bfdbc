#include "media_hosts/s3_media_host.h"

#include <algorithm>
#include <regex>
#include <utility>

#include "media_hosts/host_http_failure.h"
#include "media_hosts/media_host_exception.h"
#include "util/ascii.h"
#include "util/digest.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr std::string_view kS3HostId = "s3";
constexpr std::string_view kR2Domain = "r2.cloudflarestorage.com";

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string normalisedPrefix(const std::string& raw) {
  std::string out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = raw.find('/', start);
    const std::string trimmed = trimSpace(
        raw.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    std::string segment;
    std::size_t pos = 0;
    while (pos < trimmed.size()) {
      const char32_t c = decodeUtf8At(trimmed, pos);
      const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
      segment += kept ? static_cast<char>(c) : '-';
    }
    if (!segment.empty() && segment != "." && segment != "..") {
      if (!out.empty()) out += '/';
      out += segment;
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return out.empty() ? out : out + "/";
}

std::string joinPresent(const S3ErrorDocument& document) {
  std::string out;
  for (const auto& part : {document.code, document.message}) {
    if (!part || part->empty()) continue;
    if (!out.empty()) out += ": ";
    out += *part;
  }
  return out;
}

}  // namespace

S3CompatibleMediaHost::S3CompatibleMediaHost(const MediaHostSettings& settings, TolvaraHttp http,
                                             const MediaHostOptions& options)
    : http_(std::move(http)),
      signer_("", "", ""),
      clock_(options.clock.value_or(Clock(systemClock))),
      log_(options.log),
      delay_(options.delay ? options.delay : MediaHostDelay(mediaHostDefaultDelay)) {
  const std::string hostId(kS3HostId);
  const auto publicBase = configValue(settings, "publicBaseUrl");
  const std::string endpointText = requireConfig(settings, "endpoint", "Endpoint", hostId);
  endpoint_ = s3Endpoint(parseUserUrl(endpointText, "Endpoint", hostId));
  bucket_ = requireConfig(settings, "bucket", "Bucket", hostId);
  const std::string accessKeyId = requireConfig(settings, "accessKeyId", "Access key ID", hostId);
  const std::string secretAccessKey =
      requireConfig(settings, "secretAccessKey", "Secret access key", hostId);
  const auto region = configValue(settings, "region");
  if (publicBase) publicBaseUrl_ = s3Endpoint(parseUserUrl(*publicBase, "Public base URL", hostId));

  const auto prefix = settings.find("pathPrefix");
  prefix_ = normalisedPrefix(prefix == settings.end() ? std::string() : prefix->second);

  const auto style = configValue(settings, "addressing");
  addressing_ =
      style ? enumFromName<S3AddressingStyle>(asciiLower(*style)).value_or(S3AddressingStyle::auto_)
            : S3AddressingStyle::auto_;

  signer_ = SigV4Signer(accessKeyId, secretAccessKey, region.value_or(defaultRegionFor(endpoint_)));
}

std::string S3CompatibleMediaHost::defaultRegionFor(const Url& endpoint) {
  const std::string host = asciiLower(endpoint.host);
  if (endsWith(host, std::string(".") + std::string(kR2Domain))) return "auto";
  static const std::regex kAws(R"((?:^|\.)s3[.-](?:dualstack\.)?([a-z0-9-]+)\.amazonaws\.com$)");
  static const std::regex kB2(R"((?:^|\.)s3\.([a-z0-9-]+)\.backblazeb2\.com$)");
  std::smatch match;
  if (std::regex_search(host, match, kAws)) {
    const std::string region = match[1].str();
    return region == "external-1" ? "us-east-1" : region;
  }
  if (std::regex_search(host, match, kB2)) return match[1].str();
  return "us-east-1";
}

bool S3CompatibleMediaHost::usesVirtualHost() const {
  return S3Bucket{endpoint_, bucket_, addressing_}.usesVirtualHost();
}

std::string S3CompatibleMediaHost::objectUri(const std::string& key) const {
  return S3Bucket{endpoint_, bucket_, addressing_}.objectUri(key);
}

std::optional<std::string> S3CompatibleMediaHost::publicUrlFor(const std::string& key) const {
  if (!publicBaseUrl_) return std::nullopt;
  return publicBaseUrl_->toString() + "/" + s3EncodedKey(key);
}

std::string S3CompatibleMediaHost::verifiedMessage() const {
  if (publicBaseUrl_) {
    return "Upload works: a tiny test file was uploaded, opened through its public link and "
           "deleted again.";
  }
  return "Upload works: a tiny test file was uploaded, opened through a signed link and deleted "
         "again. (Meta does not document whether Instagram and Threads accept signed links.)";
}

void S3CompatibleMediaHost::putObject(const std::string& key, const MediaAttachment& file,
                                      const UploadContent& content,
                                      const TolvaraHttp& client) const {
  const std::string address = objectUri(key);
  log_.debug("PUT " + address + " (" + std::to_string(content.size) + " bytes)");
  const Url uri = *Url::parse(address);
  // The signature covers the content's hash; a file is hashed in pieces, not read whole.
  const std::string payloadHash =
      content.bytes != nullptr ? sha256Hex(*content.bytes) : sha256HexOfFile(content.file);
  const auto request = [&] {
    // Signed anew for every attempt, so that a retry carries a fresh date.
    const SignHeaders signHeaders = [&] {
      return signer_.sign("PUT", clock_(), uri, {{"content-type", file.mimeType}}, payloadHash)
          .headers;
    };
    const HttpHeaders headers{{"Content-Type", file.mimeType}};
    if (content.bytes != nullptr) {
      return client.putBytes(address, *content.bytes, headers,
                             {.signHeaders = signHeaders, .throwOnError = false});
    }
    return client.putFile(address, FileRange{.path = content.file}, headers,
                          {.signHeaders = signHeaders, .throwOnError = false});
  };
  const TolvaraResponse answer = guardedUpload(std::string(kS3HostId), "reach " + endpoint_.host,
                                               request, client.cancellation().get(), log_, delay_);
  if (!isSuccessStatus(answer.statusCode)) {
    raiseS3Error(answer, "upload the file", "store the file");
  }
}

HostedMedia S3CompatibleMediaHost::upload(const MediaAttachment& file, const std::string& bytes,
                                          std::optional<std::chrono::seconds> ttl,
                                          const TolvaraHttp* via) {
  return store(file, UploadContent::ofBytes(bytes), ttl, via ? *via : http_);
}

HostedMedia S3CompatibleMediaHost::uploadFile(const MediaAttachment& file,
                                              const std::filesystem::path& path,
                                              std::optional<std::chrono::seconds> ttl,
                                              const TolvaraHttp* via) {
  return store(file, UploadContent::ofFile(path), ttl, via ? *via : http_);
}

HostedMedia S3CompatibleMediaHost::store(const MediaAttachment& file, const UploadContent& content,
                                         std::optional<std::chrono::seconds> ttl,
                                         const TolvaraHttp& client) const {
  checkSize(*this, file, content.size);
  const std::string key = prefix_ + randomObjectName(file);
  putObject(key, file, content, client);
  if (const auto publicUrl = publicUrlFor(key)) {
    return HostedMedia{.hostId = "s3", .url = *publicUrl, .handle = key};
  }
  const auto lifetime = std::min(ttl.value_or(kDefaultLinkLifetime), kLongestLinkLifetime);
  const Timestamp now = clock_();
  return HostedMedia{.hostId = "s3",
                     .url = signer_.presign(lifetime, now, *Url::parse(objectUri(key))),
                     .handle = key,
                     .expiresAt = now + lifetime};
}

void S3CompatibleMediaHost::delete_(const HostedMedia& media) {
  if (!media.handle || media.handle->empty()) return;
  const std::string address = objectUri(*media.handle);
  const Url uri = *Url::parse(address);
  const TolvaraResponse answer =
      guardedCall(std::string(kS3HostId), "reach " + endpoint_.host, [&] {
        return http_.delete_(
            address, {.signHeaders = [&] { return signer_.sign("DELETE", clock_(), uri).headers; },
                      .throwOnError = false});
      });
  if (isSuccessStatus(answer.statusCode) || answer.statusCode == 404) return;
  raiseS3Error(answer, "delete " + s3EncodedKey(*media.handle), std::nullopt);
}

void S3CompatibleMediaHost::verify() {
  const HostedMedia probe = upload(probeAttachment(), probeBytes(), kVerifyLinkLifetime);
  checkProbeLinkThenRemove(*this, probe, http_, log_, [&](int status) {
    return "Upload works, but the public link answered HTTP " + std::to_string(status) + ". " +
           (publicBaseUrl_ ? "Make the bucket publicly readable and check the public base URL."
                           : "Check the endpoint and region.");
  });
}

void S3CompatibleMediaHost::raiseS3Error(const TolvaraResponse& answer, const std::string& verb,
                                         const std::optional<std::string>& action) const {
  const std::string body = answer.body();
  const S3ErrorDocument document = readS3ErrorDocument(body);
  const int status = answer.statusCode;
  if (status >= 500) {
    const std::string detail = joinPresent(document);
    throw MediaHostException(
        hostHttpFailure("Your bucket", answer,
                        {.action = action.value_or(verb),
                         .detail = detail.empty() ? std::nullopt : std::optional(detail),
                         .side = "the storage provider's"}),
        std::string(kS3HostId), std::nullopt, isTransientStatus(status));
  }
  const std::string code = document.code.value_or("");
  const std::string message = document.message.value_or("");
  std::string hint;
  if (code == "InvalidAccessKeyId") {
    hint = "the access key ID is not recognised";
  } else if (code == "SignatureDoesNotMatch") {
    hint = "the secret access key is wrong (or does not belong to this access key)";
  } else if (code == "RequestTimeTooSkewed") {
    hint = "this device's clock is off; fix the date and time";
  } else if (code == "AuthorizationHeaderMalformed") {
    hint = "the region is wrong" + (message.empty() ? std::string() : " (" + message + ")");
  } else if (code == "NoSuchBucket") {
    hint = "bucket \"" + bucket_ + "\" does not exist at " + endpoint_.host;
  } else if (code == "AccessDenied") {
    hint = "the key is not allowed to write to bucket \"" + bucket_ + "\"";
  } else if (code == "EntityTooLarge") {
    hint = "the file is too large for this bucket";
  } else if (code == "PermanentRedirect") {
    hint = "the bucket lives in another region; use its regional endpoint";
  } else {
    hint = joinPresent(document);
    if (hint.empty() && !trimSpace(body).empty()) {
      hint = looksLikeHtml(trimSpace(body)) ? statusReason(answer).value_or(bodySnippet(answer))
                                            : bodySnippet(answer);
    }
  }
  throw MediaHostException("Could not " + verb + " (HTTP " + std::to_string(status) + ")" +
                               (hint.empty() ? std::string() : ": " + hint),
                           std::string(kS3HostId));
}

}  // namespace tolvara
