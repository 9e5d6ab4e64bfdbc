#include "adapters/nostr/nostr_media_uploader.h"

#include <utility>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "http/http_failure.h"
#include "media_hosts/media_host.h"
#include "util/base64.h"
#include "util/digest.h"
#include "util/url.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

AdapterException nostrUploadFailure(PublishErrorKind kind, std::string message, bool retryable,
                                    std::optional<std::string> raw = std::nullopt) {
  return AdapterException(PublishError{
      .kind = kind, .message = std::move(message), .retryable = retryable, .raw = std::move(raw)});
}

// The alt text as one line: trimmed, every run of white space one blank.
std::string nostrAltLine(const MediaAttachment& media) {
  std::string out;
  bool blank = false;
  for (char c : trimSpace(media.altText.value_or(""))) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

std::string nostrWithoutTrailingSlash(std::string text) {
  if (text.ends_with('/')) text.pop_back();
  return text;
}

std::optional<std::string> nostrText(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

Json nostrObjectOf(const TolvaraResponse& response) {
  return response.jsonMap();
}

}  // namespace

NostrMediaUploader::NostrMediaUploader(AdapterContext& context, NostrKeys keys, std::string server,
                                       std::function<std::int64_t()> nowSeconds,
                                       std::chrono::milliseconds pollInterval, int maxPolls)
    : context_(context),
      keys_(std::move(keys)),
      server_(std::move(server)),
      nowSeconds_(std::move(nowSeconds)),
      pollInterval_(pollInterval),
      maxPolls_(maxPolls) {}

std::string NostrMediaUploader::nip98Header(const std::string& url,
                                            const std::string& method) const {
  const NostrEvent event =
      keys_.sign("", nowSeconds_(), kNostrHttpAuth, NostrTags{{"u", url}, {"method", method}});
  return "Nostr " + base64Encode(event.toJson().dump());
}

std::vector<NostrUploadedMedia> NostrMediaUploader::uploadAll(
    const std::vector<MediaAttachment>& media) {
  std::vector<NostrUploadedMedia> out;
  if (media.empty()) return out;
  const bool server = !server_.empty();
  if (!server && !context_.mediaHost()) {
    throw nostrUploadFailure(
        PublishErrorKind::configuration,
        std::string("Nostr notes link to media by URL, so the files must be uploaded somewhere "
                    "first. Either set a NIP-96 media server for this account (for example ") +
            kNostrExampleMediaServer + ") or configure a public media host in TOLVARA settings.",
        false);
  }
  const std::string uploadUrl = server ? discover() : std::string();
  const std::string target = server ? urlHost(server_) : context_.mediaHost()->name();
  for (std::size_t i = 0; i < media.size(); ++i) {
    const MediaAttachment& item = media[i];
    const std::string kind = item.isVideo() ? "video" : item.isAudio() ? "sound file" : "image";
    context_.uploading(item, "Uploading " + kind + " " + std::to_string(i + 1) + " of " +
                                 std::to_string(media.size()) + " to " + target);
    const std::string bytes = context_.readMedia(item);
    out.push_back(server ? viaServer(uploadUrl, item, bytes) : viaHost(item, bytes));
  }
  return out;
}

std::string NostrMediaUploader::discover() {
  std::string base = nostrWithoutTrailingSlash(server_);
  for (int fetch = 0; fetch < 2; ++fetch) {
    const Json document = fetchJson("NIP-96 discovery", base + "/.well-known/nostr/nip96.json", {});
    if (const auto api = nostrText(document, "api_url"); api && !trimSpace(*api).empty())
      return trimSpace(*api);
    const auto delegated = nostrText(document, "delegated_to_url");
    if (!delegated || trimSpace(*delegated).empty()) break;
    base = nostrWithoutTrailingSlash(trimSpace(*delegated));
  }
  throw nostrUploadFailure(PublishErrorKind::configuration,
                           server_ +
                               " does not look like a NIP-96 media server (no api_url in "
                               "/.well-known/nostr/nip96.json).",
                           false);
}

Json NostrMediaUploader::fetchJson(const std::string& label, const std::string& url,
                                   const HttpHeaders& headers) {
  HttpHeaders all = headers;
  all["Accept"] = "application/json";
  try {
    return nostrObjectOf(context_.http().get(url, RequestOptions{.headers = all}));
  } catch (const HttpFailure& failure) {
    if (failure.response().statusCode == 404) {
      throw nostrUploadFailure(
          PublishErrorKind::configuration,
          label + " failed: " + urlHost(url) + " has no NIP-96 endpoint (404).", false);
    }
    throw AdapterException(mapNip96Failure(failure, label));
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const std::exception& failure) {
    if (!TolvaraHttp::isTransportError(failure)) throw;
    throw nostrUploadFailure(PublishErrorKind::network,
                             label + " failed: " + TolvaraHttp::transportMessage(failure), true,
                             TolvaraHttp::transportDetails(failure));
  }
}

NostrUploadedMedia NostrMediaUploader::viaServer(const std::string& uploadUrl,
                                                 const MediaAttachment& media,
                                                 const std::string& bytes) {
  const std::string alt = trimSpace(media.altText.value_or(""));
  FormFields fields;
  if (!alt.empty()) {
    fields.emplace_back("alt", alt);
    fields.emplace_back("caption", alt);
  }
  fields.emplace_back("size", std::to_string(bytes.size()));
  fields.emplace_back("content_type", media.mimeType);
  MultipartOptions options{.fields = fields,
                           .files = {HttpFilePart{.field = "file",
                                                  .bytes = bytes,
                                                  .filename = media.fileName.value_or(media.id),
                                                  .contentType = media.mimeType}},
                           .headers = {{"Authorization", nip98Header(uploadUrl, "POST")},
                                       {"Accept", "application/json"}}};
  TolvaraResponse response;
  try {
    response = context_.http().multipart(uploadUrl, options);
  } catch (const HttpFailure& failure) {
    throw AdapterException(mapNip96Failure(failure, "Media upload"));
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const std::exception& failure) {
    if (!TolvaraHttp::isTransportError(failure)) throw;
    throw nostrUploadFailure(PublishErrorKind::network,
                             "Media upload to " + urlHost(uploadUrl) +
                                 " failed: " + TolvaraHttp::transportMessage(failure),
                             true, TolvaraHttp::transportDetails(failure));
  }
  Json answer = nostrObjectOf(response);
  const bool noEvent = !answer.contains("nip94_event") || answer["nip94_event"].is_null();
  if (response.statusCode == 202 || (nostrText(answer, "processing_url") && noEvent))
    answer = poll(nostrText(answer, "processing_url").value_or(""));

  const auto event = answer.find("nip94_event");
  if (nostrText(answer, "status") == "error" || event == answer.end() || !event->is_object()) {
    throw nostrUploadFailure(
        PublishErrorKind::platform,
        "Media upload failed: " +
            nostrText(answer, "message").value_or("no nip94_event in the response"),
        false, answer.dump());
  }
  std::map<std::string, std::string> tags;
  if (const auto list = event->find("tags"); list != event->end() && list->is_array()) {
    for (const Json& tag : *list) {
      if (!tag.is_array() || tag.size() < 2 || !tag[0].is_string() || !tag[1].is_string()) continue;
      tags.emplace(tag[0].get<std::string>(), tag[1].get<std::string>());
    }
  }
  const auto url = tags.find("url");
  if (url == tags.end() || url->second.empty()) {
    throw nostrUploadFailure(PublishErrorKind::platform,
                             "Media server " + urlHost(uploadUrl) + " returned no file URL.", false,
                             answer.dump());
  }
  return NostrUploadedMedia{url->second, buildImeta(url->second, media, tags)};
}

Json NostrMediaUploader::poll(const std::string& processingUrl) {
  if (processingUrl.empty()) {
    throw nostrUploadFailure(PublishErrorKind::platform,
                             "Media server accepted the upload but gave no processing URL.", false);
  }
  for (int i = 0; i < maxPolls_; ++i) {
    context_.serverWait("Waiting for the media server to process the upload");
    context_.wait(pollInterval_);
    const Json answer = fetchJson("Media processing", processingUrl,
                                  {{"Authorization", nip98Header(processingUrl, "GET")}});
    if (const auto event = answer.find("nip94_event"); event != answer.end() && event->is_object())
      return answer;
    if (nostrText(answer, "status") == "error") {
      throw nostrUploadFailure(
          PublishErrorKind::platform,
          "Media server failed to process the upload: " + nostrText(answer, "message").value_or(""),
          false);
    }
  }
  throw nostrUploadFailure(PublishErrorKind::network,
                           "The media server is still processing the upload; try again in a "
                           "minute.",
                           true);
}

NostrUploadedMedia NostrMediaUploader::viaHost(const MediaAttachment& media,
                                               const std::string& bytes) {
  MediaHost& host = *context_.mediaHost();
  const std::string name = host.name();
  if (const auto largest = host.maxBytes();
      largest && static_cast<std::int64_t>(bytes.size()) > *largest) {
    throw nostrUploadFailure(PublishErrorKind::validation,
                             media.fileName.value_or(media.id) + " is larger than " + name +
                                 " accepts (" + std::to_string(*largest) + " bytes).",
                             false);
  }
  try {
    const HostedMedia hosted = host.upload(media, bytes, std::nullopt, &context_.http());
    if (hosted.expiresAt) {
      try {
        host.delete_(hosted);
      } catch (const std::exception&) {
        // The link runs out on its own; the refusal below is what matters.
      }
      // A bucket gets lasting links from its public base URL: that field is the fix to name.
      const std::string fix =
          hosted.hostId == "s3"
              ? "Fill in its Public base URL in Settings > Media hosting, or set a NIP-96 media "
                "server on this Nostr account."
              : "Set a NIP-96 media server (for example " + std::string(kNostrExampleMediaServer) +
                    ") on this Nostr account.";
      throw nostrUploadFailure(
          PublishErrorKind::configuration,
          name + " only makes temporary links, but Nostr notes are permanent. " + fix, false);
    }
    return NostrUploadedMedia{hosted.url, buildImeta(hosted.url, media, {{"x", sha256Hex(bytes)}})};
  } catch (const AdapterException&) {
    throw;
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const std::exception& failure) {
    throw nostrUploadFailure(
        PublishErrorKind::network,
        "Upload to " + name + " failed: " + TolvaraHttp::transportMessage(failure), true,
        TolvaraHttp::transportDetails(failure));
  }
}

PublishError mapNip96Failure(const HttpFailure& failure, const std::string& label) {
  const TolvaraResponse& response = failure.response();
  const std::string host = urlHost(response.url);
  std::string detail;
  if (const auto message = nostrText(response.jsonMap(), "message"); message && !message->empty())
    detail = ": " + *message;
  std::string raw = response.body();
  // The first 600 characters, never cutting one in two.
  std::size_t characters = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if ((static_cast<unsigned char>(raw[i]) & 0xC0) == 0x80) continue;
    if (characters++ == 600) {
      raw.resize(i);
      break;
    }
  }
  PublishError error;
  switch (response.statusCode) {
    case 401:
      error = {.kind = PublishErrorKind::auth,
               .message = label + ": " + host + " rejected the signed NIP-98 authorisation" +
                          detail + ". Check that the device clock is correct.",
               .notAllowed = true};
      break;
    case 402:
      error = {.kind = PublishErrorKind::quota,
               .message = label + ": " + host + " requires a paid plan for this upload" + detail,
               .retryable = true};
      break;
    case 403:
      error = {.kind = PublishErrorKind::platform,
               .message = label + ": " + host + " refused the upload" + detail};
      break;
    case 413:
      error = {.kind = PublishErrorKind::validation,
               .message = label + ": the file is too large for " + host + detail};
      break;
    case 429:
      error = {.kind = PublishErrorKind::quota,
               .message = label + ": " + host + " is rate limiting uploads" + detail,
               .retryable = true,
               .retryAfter = response.retryAfter()};
      break;
    default:
      error = failure.toPublishError(label + detail);
      break;
  }
  if (response.statusCode == 401 || response.statusCode == 402 || response.statusCode == 403 ||
      response.statusCode == 413 || response.statusCode == 429)
    error.statusCode = response.statusCode;
  error.raw = raw;
  return error;
}

std::vector<std::string> buildImeta(const std::string& url, const MediaAttachment& media,
                                    const std::map<std::string, std::string>& tags) {
  auto tag = [&tags](const char* name) -> std::optional<std::string> {
    const auto found = tags.find(name);
    if (found == tags.end()) return std::nullopt;
    return found->second;
  };
  std::vector<std::string> out{"imeta", "url " + url};
  out.push_back("m " + tag("m").value_or(media.mimeType));
  if (auto x = tag("x")) out.push_back("x " + *x);
  if (auto ox = tag("ox")) out.push_back("ox " + *ox);
  if (auto dim = tag("dim")) {
    out.push_back("dim " + *dim);
  } else if (media.width && media.height) {
    out.push_back("dim " + std::to_string(*media.width) + "x" + std::to_string(*media.height));
  }
  if (auto blurhash = tag("blurhash")) out.push_back("blurhash " + *blurhash);
  if (const std::string alt = nostrAltLine(media); !alt.empty()) out.push_back("alt " + alt);
  return out;
}

}  // namespace tolvara
