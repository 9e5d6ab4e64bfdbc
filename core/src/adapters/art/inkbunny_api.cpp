#include "adapters/art/inkbunny_api.h"

#include <charconv>
#include <chrono>

#include "adapters/art/art_multipart_body.h"
#include "adapters/lenient_json.h"
#include "http/http_failure.h"
#include "http/request_secrets.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

// An error code given as a number or as its text; nothing for anything else.
std::optional<int> errorCode(const Json& value) {
  if (value.is_number_integer()) return value.get<int>();
  std::string text;
  if (value.is_string()) {
    text = trimSpace(value.get<std::string>());
  } else if (value.is_number()) {
    text = value.dump();
  }
  int code = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), code);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return code;
}

}  // namespace

InkbunnyException::InkbunnyException(std::string message, std::optional<int> code)
    : std::runtime_error("InkbunnyException(" + (code ? std::to_string(*code) : "null") + ": " +
                         message + ")"),
      message_(std::move(message)),
      code_(code) {}

std::string InkbunnyException::text() const {
  return what();
}

InkbunnyApi::InkbunnyApi(AdapterContext& context, InkbunnyHosts hosts)
    : context_(context), hosts_(std::move(hosts)) {}

TolvaraResponse InkbunnyApi::postForm(const std::string& path, const FormFields& form) const {
  return context_.http().send(
      "POST", hosts_.web + path,
      SendOptions{
          .form = form, .headers = {{"Accept", "application/json"}}, .throwOnError = false});
}

Json InkbunnyApi::checked(const TolvaraResponse& response,
                          const std::vector<std::string>& secrets) const {
  const Json answer = response.jsonMap();
  if (const Json* code = lenient_json::at(answer, "error_code"); code != nullptr) {
    RequestSecrets carried;
    for (const std::string& secret : secrets) carried.add(secret);
    const std::string message =
        lenient_json::textOrNumber(lenient_json::at(answer, "error_message"))
            .value_or("Inkbunny refused the request");
    // Inkbunny's documented refusal: nothing was made, also when it came inside a create.
    if (response.statusCode < 500) context_.refusedInAnswer();
    throw InkbunnyException(carried.masked(message), errorCode(*code));
  }
  if (response.statusCode < 200 || response.statusCode > 299) throw HttpFailure(response);
  return answer;
}

InkbunnySession InkbunnyApi::login(const std::string& username, const std::string& password) const {
  const Json answer = checked(
      postForm("/api_login.php", {{"username", username}, {"password", password}}), {password});
  const std::string sid = lenient_json::textOrNumber(lenient_json::at(answer, "sid")).value_or("");
  if (sid.empty()) throw InkbunnyException("Inkbunny returned no session");
  return InkbunnySession{.sid = sid,
                         .userId = lenient_json::textOrNumber(lenient_json::at(answer, "user_id"))};
}

std::string InkbunnyApi::upload(const std::string& sid,
                                const std::vector<InkbunnyFile>& files) const {
  art::MultipartBody body;
  body.field("sid", sid);
  for (const InkbunnyFile& each : files) {
    body.file("uploadedfile[]", each.file.path, each.media->fileName.value_or("artwork"),
              each.media->mimeType);
  }
  const std::string contentType = body.contentType();
  const TolvaraResponse response = context_.http().send(
      "POST", hosts_.web + "/api_upload.php",
      SendOptions{.headers = {{"Accept", "application/json"}, {"Content-Type", contentType}},
                  .throwOnError = false,
                  .body = body.body()});
  const Json answer = checked(response, {sid});
  const std::string id =
      lenient_json::textOrNumber(lenient_json::at(answer, "submission_id")).value_or("");
  if (id.empty()) throw InkbunnyException("Inkbunny accepted the files but returned no submission");
  return id;
}

void InkbunnyApi::edit(const FormFields& form) const {
  std::vector<std::string> secrets;
  for (const auto& [key, value] : form) {
    if (key == "sid") secrets.push_back(value);
  }
  (void)checked(postForm("/api_editsubmission.php", form), secrets);
}

void InkbunnyApi::logout(const std::string& sid) const {
  (void)postForm("/api_logout.php", {{"sid", sid}});
}

std::string InkbunnyApi::submissionUrl(const std::string& id, const InkbunnyHosts& hosts) {
  return hosts.web + "/s/" + id;
}

PublishError InkbunnyApi::mapError(const InkbunnyException& error, const std::string& contextText) {
  const std::string prefix = contextText + ": ";
  PublishError mapped{.kind = PublishErrorKind::platform,
                      .message = prefix + error.message(),
                      .retryable = false,
                      .raw = error.text()};
  if (error.code() == 2) {
    mapped.kind = PublishErrorKind::auth;
    mapped.message = prefix + "Inkbunny ended the sign-in (" + error.message() +
                     "). Reconnect Inkbunny in Accounts.";
  } else if (error.code() == 6) {
    mapped.kind = PublishErrorKind::quota;
    mapped.retryable = true;
    mapped.retryAfter = std::chrono::hours(1);
    mapped.message = prefix + "Inkbunny allows only so many submissions an hour (" +
                     error.message() + "); TOLVARA tries again later";
  }
  return mapped;
}

}  // namespace tolvara
