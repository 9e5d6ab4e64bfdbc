#include "adapters/chat/telegram_api.h"

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/chat/chat_common.h"
#include "adapters/lenient_json.h"
#include "util/ascii.h"

namespace tolvara {

TelegramApiError::TelegramApiError(std::string method, int status,
                                   std::optional<std::int64_t> errorCode, std::string description,
                                   std::optional<std::chrono::microseconds> retryAfter,
                                   std::optional<std::string> migrateToChatId, std::string body)
    : std::runtime_error("TelegramApiError(" + method + " " +
                         std::to_string(errorCode.value_or(status)) + ": " + description + ")"),
      method_(std::move(method)),
      status_(status),
      errorCode_(errorCode),
      description_(std::move(description)),
      retryAfter_(retryAfter),
      migrateToChatId_(std::move(migrateToChatId)),
      body_(std::move(body)) {}

std::int64_t TelegramApiError::effectiveCode() const {
  return errorCode_.value_or(status_);
}

PublishError TelegramApiError::toPublishError() const {
  const std::string label = "Telegram " + method_;
  const std::int64_t code = effectiveCode();
  const std::string lower = asciiLower(description_);
  const auto says = [&](std::string_view words) { return lower.find(words) != std::string::npos; };
  PublishError out{.statusCode = static_cast<int>(code), .raw = chatSnippet(body_)};
  if (code == 429 || retryAfter_) {
    out.kind = PublishErrorKind::quota;
    const std::string seconds =
        retryAfter_
            ? std::to_string(std::chrono::duration_cast<std::chrono::seconds>(*retryAfter_).count())
            : "?";
    out.message = label + ": flood limit, wait " + seconds + " s (" + description_ + ")";
    out.retryable = true;
    out.retryAfter = retryAfter_;
  } else if (migrateToChatId_) {
    out.kind = PublishErrorKind::configuration;
    out.message = "The group was upgraded to a supergroup (" + *migrateToChatId_ +
                  "). Reconnect it in TOLVARA.";
  } else if (code == 401 || says("unauthorized")) {
    out.kind = PublishErrorKind::auth;
    out.message =
        "The bot token was rejected (revoked in @BotFather?). Reconnect with a new token.";
  } else if (code == 403 || says("administrator rights") || says("not enough rights") ||
             says("have no rights") || says("bot is not a member")) {
    out.kind = PublishErrorKind::auth;
    out.message = "The bot may not post here (" + description_ +
                  "). Add it as an administrator with \"Post Messages\".";
    out.notAllowed = true;
  } else if (says("chat not found")) {
    out.kind = PublishErrorKind::configuration;
    out.message =
        "Telegram cannot find the chat. Check the chat id and that the bot was added to it.";
  } else if (code == 413 || says("too big") || says("too large")) {
    out.kind = PublishErrorKind::validation;
    out.message = label + ": file too large (" + description_ + ")";
  } else if (code >= 500) {
    out.kind = PublishErrorKind::network;
    out.message = label + ": Telegram server error " + std::to_string(code);
    out.retryable = true;
  } else if (code == 400) {
    out.kind = PublishErrorKind::validation;
    out.message = label + ": " + description_;
  } else {
    out.kind = PublishErrorKind::platform;
    out.message = label + ": " + description_;
  }
  return out;
}

TelegramApi::TelegramApi(AdapterContext& context, std::string token, std::string apiHost)
    : context_(context), token_(std::move(token)), apiHost_(std::move(apiHost)) {}

std::string TelegramApi::url(std::string_view method) const {
  return apiHost_ + "/bot" + token_ + "/" + std::string(method);
}

std::optional<Json> TelegramApi::result(const std::string& method,
                                        const TolvaraResponse& response) const {
  const std::optional<Json> envelope = response.json();
  if (envelope && envelope->is_object()) {
    const Json* ok = lenient_json::at(*envelope, "ok");
    if (ok != nullptr && ok->is_boolean() && ok->get<bool>()) {
      const Json* value = lenient_json::at(*envelope, "result");
      if (value == nullptr) return std::nullopt;
      return *value;
    }
  }
  const Json object = envelope && envelope->is_object() ? *envelope : Json::object();
  const bool sends = method.starts_with("send") || CreateScope::active();
  if (response.statusCode >= 200 && response.statusCode <= 299 && sends) {
    const Json* ok = lenient_json::at(object, "ok");
    // Telegram accepted a send but said nothing readable of it: the message may be in the chat.
    if (ok == nullptr || !ok->is_boolean()) {
      throw AdapterException(
          context_.outcomeUnknownError("Telegram " + method + " answered without its result"));
    }
    // Its documented refusal, though the status said otherwise: nothing was sent.
    context_.refusedInAnswer();
  }
  const Json* found = lenient_json::at(object, "parameters");
  const Json parameters = found != nullptr && found->is_object() ? *found : Json::object();
  std::optional<std::chrono::microseconds> retryAfter;
  if (auto seconds = lenient_json::integer(lenient_json::at(parameters, "retry_after"))) {
    retryAfter = std::chrono::seconds(*seconds);
  } else {
    retryAfter = response.retryAfter(context_.clock());
  }
  throw TelegramApiError(
      method, response.statusCode, lenient_json::integer(lenient_json::at(object, "error_code")),
      chatText(lenient_json::at(object, "description"))
          .value_or("HTTP " + std::to_string(response.statusCode)),
      retryAfter, chatId(lenient_json::at(parameters, "migrate_to_chat_id")), response.body());
}

std::optional<Json> TelegramApi::get(const std::string& method,
                                     const QueryParameters& query) const {
  std::string address = url(method);
  if (!query.empty()) address += "?" + encodeQuery(query);
  return result(method, context_.http().get(address, {.throwOnError = false}));
}

TolvaraResponse TelegramApi::postJsonAnswer(const std::string& method, const Json& body) const {
  return context_.http().postJson(url(method), body, {.throwOnError = false});
}

std::optional<Json> TelegramApi::postJson(const std::string& method, const Json& body) const {
  return result(method, postJsonAnswer(method, body));
}

TolvaraResponse TelegramApi::multipartAnswer(const std::string& method, const FormFields& fields,
                                             const std::vector<HttpFilePart>& files) const {
  return context_.http().multipart(url(method),
                                   {.fields = fields, .files = files, .throwOnError = false});
}

std::optional<Json> TelegramApi::multipart(const std::string& method, const FormFields& fields,
                                           const std::vector<HttpFilePart>& files) const {
  return result(method, multipartAnswer(method, fields, files));
}

}  // namespace tolvara
