#include "adapters/art/dribbble_api.h"

#include "adapters/art/art_multipart_body.h"
#include "adapters/lenient_json.h"
#include "util/joined.h"
#include "util/url.h"
#include "util/whitespace.h"

namespace tolvara {

DribbbleApi::DribbbleApi(AdapterContext& context, std::string accessToken, DribbbleHosts hosts)
    : context_(context), accessToken_(std::move(accessToken)), hosts_(std::move(hosts)) {}

HttpHeaders DribbbleApi::headers() const {
  return {{"Authorization", "Bearer " + accessToken_}, {"Accept", "application/json"}};
}

DribbbleUser DribbbleApi::user() const {
  const Json answer =
      context_.http().get(hosts_.api + "/v2/user", RequestOptions{.headers = headers()}).jsonMap();
  DribbbleUser user;
  user.login = lenient_json::text(lenient_json::at(answer, "login")).value_or("");
  if (const Json* id = lenient_json::at(answer, "id"); id != nullptr && !id->is_null()) {
    user.id = id->is_string() ? id->get<std::string>() : id->dump();
  }
  user.name = lenient_json::text(lenient_json::at(answer, "name"));
  user.avatarUrl = lenient_json::text(lenient_json::at(answer, "avatar_url"));
  user.htmlUrl = lenient_json::text(lenient_json::at(answer, "html_url"));
  if (const Json* can = lenient_json::at(answer, "can_upload_shot");
      can != nullptr && can->is_boolean()) {
    user.canUploadShot = can->get<bool>();
  }
  return user;
}

std::optional<std::string> DribbbleApi::createShot(const MediaAttachment& image,
                                                   const MediaFile& file,
                                                   const std::string& description,
                                                   const std::vector<std::string>& tags,
                                                   const std::string& title) const {
  art::MultipartBody body;
  body.field("title", title);
  if (!description.empty()) body.field("description", description);
  for (const std::string& tag : tags) body.field("tags[]", tag);
  body.file("image", file.path, image.fileName.value_or("shot"), image.mimeType);
  HttpHeaders sent = headers();
  sent["Content-Type"] = body.contentType();
  const TolvaraResponse response =
      context_.http().send("POST", hosts_.api + "/v2/shots",
                           SendOptions{.headers = std::move(sent), .body = body.body()});
  return shotIdFrom(response.header("location"));
}

std::optional<std::string> DribbbleApi::shotIdFrom(const std::optional<std::string>& address) {
  const auto url = Url::parse(address.value_or(""));
  if (!url) return std::nullopt;
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= url->path.size()) {
    const std::size_t end = std::min(url->path.find('/', start), url->path.size());
    if (end > start) segments.push_back(url->path.substr(start, end - start));
    start = end + 1;
  }
  for (std::size_t i = segments.size(); i-- > 0;) {
    if (segments[i] != "shots") continue;
    if (i + 1 >= segments.size()) return std::nullopt;
    const std::string& next = segments[i + 1];
    std::size_t digits = 0;
    while (digits < next.size() && next[digits] >= '0' && next[digits] <= '9') ++digits;
    if (digits == 0) return std::nullopt;
    return next.substr(0, digits);
  }
  return std::nullopt;
}

std::string DribbbleApi::shotUrl(const std::string& id, const DribbbleHosts& hosts) {
  return hosts.web + "/shots/" + id;
}

std::optional<std::string> DribbbleApi::errorText(const TolvaraResponse& response) {
  const Json answer = response.jsonMap();
  std::vector<std::string> parts;
  if (const auto message = lenient_json::text(lenient_json::at(answer, "message"));
      message && !isBlank(*message)) {
    parts.push_back(trimSpace(*message));
  }
  if (const Json* errors = lenient_json::at(answer, "errors");
      errors != nullptr && errors->is_array()) {
    for (const Json& entry : *errors) {
      const auto message = lenient_json::text(lenient_json::at(entry, "message"));
      if (!message) continue;
      const auto attribute = lenient_json::text(lenient_json::at(entry, "attribute"));
      parts.push_back(attribute ? *attribute + " " + *message : *message);
    }
  }
  if (const auto description = lenient_json::text(lenient_json::at(answer, "error_description"))) {
    parts.push_back(*description);
  }
  if (parts.empty()) return std::nullopt;
  return joined(parts, "; ");
}

PublishError DribbbleApi::mapFailure(const HttpFailure& failure, const std::string& label,
                                     const Clock& clock) {
  const TolvaraResponse& response = failure.response();
  const int status = response.statusCode;
  const std::string detail = errorText(response).value_or("HTTP " + std::to_string(status));
  const PublishError base = failure.toPublishError(label, clock);
  const std::string prefix = label + ": ";
  PublishError error{.kind = PublishErrorKind::validation,
                     .message = prefix + detail,
                     .retryable = false,
                     .statusCode = status,
                     .raw = base.raw};
  switch (status) {
    case 400:
    case 422:
      return error;
    case 401:
      error.kind = PublishErrorKind::auth;
      error.message =
          prefix + "Dribbble refused the sign-in (" + detail + "). Reconnect Dribbble in Accounts.";
      return error;
    case 403:
      error.kind = PublishErrorKind::auth;
      error.notAllowed = true;
      error.message = prefix + "Dribbble does not let this account upload shots yet (" + detail +
                      "). Shots need an approved Designer account (a player) or a team.";
      return error;
    case 429:
      error.kind = PublishErrorKind::quota;
      error.retryable = true;
      error.message =
          prefix +
          "Dribbble allows 60 requests a minute and 1,440 a day; TOLVARA tries again later";
      error.retryAfter = response.retryAfter(clock);
      return error;
    default: {
      PublishError other = base;
      other.message = prefix + detail;
      return other;
    }
  }
}

}  // namespace tolvara
