#include "adapters/art/deviantart_api.h"

#include "adapters/adapter_exception.h"
#include "adapters/art/art_multipart_body.h"
#include "adapters/lenient_json.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

std::optional<int> deviantArtCode(const Json& answer) {
  const Json* value = lenient_json::at(answer, "error_code");
  if (value == nullptr || !(value->is_number_integer() || value->is_string())) return std::nullopt;
  const auto code = lenient_json::integer(value);
  if (!code) return std::nullopt;
  return static_cast<int>(*code);
}

std::optional<std::string> publishCodeText(int code, const std::string& detail,
                                           const std::string& host) {
  switch (code) {
    case 0:
      return "you have to accept DeviantArt's submission policy first (submit once on " + host +
             ")";
    case 1:
      return "you have to accept DeviantArt's terms of service first (submit once on " + host + ")";
    case 2:
    case 3:
      return "DeviantArt did not accept the category (" + detail + ")";
    case 4:
      return "DeviantArt did not accept the licence options (" + detail + ")";
    case 5:
      return std::string("the display resolution is larger than the image");
    case 8:
      return std::string("DeviantArt needs a preview image for this file");
    case 9:
      return std::string("this Sta.sh item is already published");
    default:
      return std::nullopt;
  }
}

}  // namespace

DeviantArtApi::DeviantArtApi(AdapterContext& context, std::string accessToken,
                             DeviantArtHosts hosts)
    : context_(context), accessToken_(std::move(accessToken)), hosts_(std::move(hosts)) {}

HttpHeaders DeviantArtApi::headers() const {
  return {{"Authorization", "Bearer " + accessToken_},
          {"Accept", "application/json"},
          {"dA-minor-version", "20240701"}};
}

DeviantArtUser DeviantArtApi::whoami() const {
  const Json answer =
      context_.http()
          .get(url("/api/v1/oauth2/user/whoami"), RequestOptions{.headers = headers()})
          .jsonMap();
  DeviantArtUser user;
  user.username = lenient_json::text(lenient_json::at(answer, "username")).value_or("");
  if (const Json* id = lenient_json::at(answer, "userid"); id != nullptr && !id->is_null()) {
    user.userId = id->is_string() ? id->get<std::string>() : id->dump();
  }
  user.userIcon = lenient_json::text(lenient_json::at(answer, "usericon"));
  return user;
}

std::string DeviantArtApi::submit(const MediaAttachment& image, const MediaFile& file,
                                  const std::string& title, const std::string& artistComments,
                                  const std::vector<std::string>& tags, bool aiGenerated,
                                  bool noAi) const {
  art::MultipartBody body;
  body.field("title", title);
  body.field("artist_comments", artistComments);
  for (const std::string& tag : tags) body.field("tags[]", tag);
  body.field("is_ai_generated", aiGenerated ? "true" : "false");
  body.field("noai", noAi ? "true" : "false");
  body.file("file", file.path, image.fileName.value_or("artwork"), image.mimeType);
  HttpHeaders sent = headers();
  sent["Content-Type"] = body.contentType();
  const TolvaraResponse response =
      context_.http().send("POST", url("/api/v1/oauth2/stash/submit"),
                           SendOptions{.headers = std::move(sent), .body = body.body()});
  const Json answer = response.jsonMap();
  const Json* item = lenient_json::at(answer, "itemid");
  if (item == nullptr || item->is_null()) {
    throw AdapterException(
        PublishError{.kind = PublishErrorKind::platform,
                     .message = "DeviantArt accepted the file but returned no Sta.sh item",
                     .retryable = false,
                     .raw = response.body()});
  }
  return item->is_string() ? item->get<std::string>() : item->dump();
}

DeviantArtDeviation DeviantArtApi::publish(const QueryParameters& form) const {
  const TolvaraResponse response = context_.http().postForm(
      url("/api/v1/oauth2/stash/publish"), form, RequestOptions{.headers = headers()});
  const Json answer = response.jsonMap();
  const auto address = lenient_json::text(lenient_json::at(answer, "url"));
  const Json* id = lenient_json::at(answer, "deviationid");
  if (!address || id == nullptr || id->is_null()) {
    throw AdapterException(
        PublishError{.kind = PublishErrorKind::platform,
                     .message = "DeviantArt published the work but returned no address",
                     .retryable = false,
                     .raw = response.body()});
  }
  return DeviantArtDeviation{.deviationId = id->is_string() ? id->get<std::string>() : id->dump(),
                             .url = *address};
}

void DeviantArtApi::revoke(const std::string& token) const {
  (void)context_.http().postForm(
      url("/oauth2/revoke"), {{"token", token}},
      RequestOptions{.headers = {{"Accept", "application/json"}}, .throwOnError = false});
}

std::optional<std::string> DeviantArtApi::errorText(const TolvaraResponse& response) {
  const Json answer = response.jsonMap();
  for (const char* key : {"error_description", "error"}) {
    const auto value = lenient_json::text(lenient_json::at(answer, key));
    if (value && !isBlank(*value)) return trimSpace(*value);
  }
  return std::nullopt;
}

PublishError DeviantArtApi::mapFailure(const HttpFailure& failure, const std::string& label,
                                       const DeviantArtHosts& hosts, bool publishing,
                                       const Clock& clock) {
  const TolvaraResponse& response = failure.response();
  const int status = response.statusCode;
  const std::string detail = errorText(response).value_or("HTTP " + std::to_string(status));
  const Json answer = response.jsonMap();
  const std::string error = lenient_json::text(lenient_json::at(answer, "error")).value_or("");
  const std::optional<int> code = deviantArtCode(answer);
  const PublishError base = failure.toPublishError(label, clock);
  const std::string prefix = label + ": ";
  const std::string host = urlHost(hosts.web);
  const auto made = [&](PublishErrorKind kind, bool retryable, std::string message) {
    return PublishError{.kind = kind,
                        .message = prefix + message,
                        .retryable = retryable,
                        .statusCode = status,
                        .raw = base.raw};
  };

  if (error == "unverified_account" || detail.find("unverified_account") != std::string::npos) {
    PublishError e = made(PublishErrorKind::auth, false,
                          "DeviantArt wants you to verify your email address first. Verify it on " +
                              host + ", then try again.");
    e.notAllowed = true;
    return e;
  }
  if (status == 401 || error == "invalid_token") {
    return made(
        PublishErrorKind::auth, false,
        "DeviantArt refused the sign-in (" + detail + "). Reconnect DeviantArt in Accounts.");
  }
  if (status == 403 && error == "insufficient_scope") {
    PublishError e = made(PublishErrorKind::auth, false,
                          "DeviantArt says TOLVARA may not post for you (" + detail +
                              "). Reconnect DeviantArt and allow every permission.");
    e.notAllowed = true;
    return e;
  }
  if (status == 429) {
    PublishError e = made(PublishErrorKind::quota, true,
                          "DeviantArt is rate limiting requests; TOLVARA tries again later");
    e.retryAfter = response.retryAfter(clock);
    return e;
  }
  if (publishing && code) {
    if (auto text = publishCodeText(*code, detail, host)) {
      return made(PublishErrorKind::validation, false, *text);
    }
  }
  if (status == 400) return made(PublishErrorKind::validation, false, detail);
  if (status >= 500) {
    PublishError e = made(PublishErrorKind::network, true,
                          "DeviantArt had a problem (" + detail + "); TOLVARA tries again later");
    e.retryAfter = response.retryAfter(clock);
    return e;
  }
  PublishError e = base;
  e.message = prefix + detail;
  return e;
}

}  // namespace tolvara
