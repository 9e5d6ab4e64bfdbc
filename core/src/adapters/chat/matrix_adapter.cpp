#include "adapters/chat/matrix_adapter.h"

#include <regex>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/chat/chat_common.h"
#include "adapters/chat/chat_markdown.h"
#include "adapters/chat/matrix_api.h"
#include "adapters/chat/matrix_descriptor.h"
#include "adapters/lenient_json.h"
#include "adapters/publish_failure.h"
#include "adapters/sign_in_policies.h"
#include "adapters/thread_posting.h"
#include "audio/audio_cover.h"
#include "audio/audio_file_name.h"
#include "audio/audio_tag_effects.h"
#include "auth/oauth_tokens.h"
#include "http/safe_details.h"
#include "model/post_variant.h"
#include "text/rules_validator.h"
#include "util/byte_size_text.h"
#include "util/cancellation_signal.h"
#include "util/digest.h"
#include "util/percent_encoding.h"
#include "util/uuid.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr const char* kMatrixPermalinks = "https://matrix.to/#/";
constexpr std::size_t kMatrixEventBytes = 60000;

std::string matrixFormValue(const FormValues& values, const std::string& key) {
  const auto found = values.find(key);
  return found == values.end() ? std::string() : found->second;
}

AdapterException matrixFailure(PublishErrorKind kind, std::string message) {
  return AdapterException(PublishError{.kind = kind, .message = std::move(message)});
}

std::optional<std::string> matrixServerOf(const std::string& id) {
  const auto colon = id.find(':');
  if (colon == std::string::npos) return std::nullopt;
  return id.substr(colon + 1);
}

std::string matrixFileName(const MediaAttachment& media) {
  return audioTaggedFileName(media).value_or(chatFileName(media));
}

std::string matrixFullText(const PostVariant& variant) {
  if (!variant.isThread()) return variant.text;
  std::string out;
  for (std::size_t i = 0; i < variant.threadParts.size(); ++i) {
    if (i > 0) out += "\n\n";
    out += variant.threadParts[i];
  }
  return out;
}

bool matrixPlain(const ConnectedAccount& account) {
  return chatText(lenient_json::at(account.config, "formatting")).value_or("markdown") == "plain";
}

Json matrixTextContent(const std::string& text, bool markdown) {
  Json content{{"msgtype", "m.text"}, {"body", text}};
  if (markdown) {
    if (auto html = chatMarkdownToHtml(text, true)) {
      content["format"] = "org.matrix.custom.html";
      content["formatted_body"] = *html;
    }
  }
  content["m.mentions"] = Json::object();
  return content;
}

std::optional<std::chrono::microseconds> matrixFloodWait(const std::exception& failure) {
  const auto* refused = dynamic_cast<const MatrixApiError*>(&failure);
  if (refused == nullptr) return std::nullopt;
  if (refused->errcode() != "M_LIMIT_EXCEEDED" && refused->status() != 429) return std::nullopt;
  return refused->retryAfter().value_or(std::chrono::seconds(1));
}

std::string matrixFailureText(const std::exception& failure) {
  if (TolvaraHttp::isTransportError(failure)) return TolvaraHttp::transportMessage(failure);
  return safeDetails(failure.what());
}

}  // namespace

Json matrixMediaContent(const MediaAttachment& media, const std::string& contentUri,
                        const std::optional<std::string>& caption) {
  const std::string name = matrixFileName(media);
  std::string body;
  if (caption && !caption->empty()) {
    body = *caption;
  } else if (media.isAudio()) {
    body = audioCaption(media).value_or("");
  }
  if (body.empty()) body = name;
  Json info{{"mimetype", media.mimeType}, {"size", media.sizeBytes}};
  if (media.width) info["w"] = *media.width;
  if (media.height) info["h"] = *media.height;
  if (media.durationMs && (media.isVideo() || media.isAudio()))
    info["duration"] = *media.durationMs;
  return Json{{"msgtype", media.isImage()   ? "m.image"
                          : media.isVideo() ? "m.video"
                                            : "m.audio"},
              {"body", body},
              {"filename", name},
              {"url", contentUri},
              {"info", info},
              {"m.mentions", Json::object()}};
}

std::string matrixToUrl(const std::string& roomId, const std::string& eventId,
                        const std::string& userId) {
  std::vector<std::string> via;
  for (const auto& server : {matrixServerOf(userId), matrixServerOf(roomId)}) {
    if (server && std::find(via.begin(), via.end(), *server) == via.end()) via.push_back(*server);
  }
  std::string link = std::string(kMatrixPermalinks) + percentEncodeComponent(roomId) + "/" +
                     percentEncodeComponent(eventId);
  for (std::size_t i = 0; i < via.size(); ++i) {
    link += (i == 0 ? "?" : "&") + std::string("via=") + percentEncodeComponent(via[i]);
  }
  return link;
}

struct MatrixAdapter::Login {
  std::string userId;
  std::optional<std::string> deviceId;
  OAuthTokens tokens;
  std::string method;
};

// One file to post: the file itself, or a sound's cover picture posted just before it.
struct MatrixAdapter::Upload {
  MediaAttachment media;
  std::optional<std::string> caption{};
  bool cover = false;
  std::string contentUri{};
};

MatrixAdapter::MatrixAdapter() : MatrixAdapter(MatrixAdapterSettings{}) {}

MatrixAdapter::MatrixAdapter(MatrixAdapterSettings settings) : settings_(std::move(settings)) {
  if (!settings_.transactionId) {
    settings_.transactionId = [](const std::string& message) {
      if (message.empty()) return "tolvara-" + uuidV4();
      return "tolvara-" + lowerHex(sha256("tolvara|matrix|" + message)).substr(0, 32);
    };
  }
  if (!settings_.clock) settings_.clock = systemClock;
}

PlatformDescriptor MatrixAdapter::makeDescriptor() const {
  return matrixDescriptor();
}

std::optional<PlatformDescriptor> MatrixAdapter::ownDescriptorFor(
    const ConnectedAccount& account) const {
  return matrixDescriptorFor(account);
}

std::vector<ConnectSpec> MatrixAdapter::connectSpecs() const {
  return matrixConnectSpecs();
}

SignInPolicy MatrixAdapter::signInPolicyFor(const ConnectedAccount& account) const {
  return sign_in_policies::matrix(account);
}

// ---- Sign-in ----

ConnectResult MatrixAdapter::connect(PlatformTier, const FormValues& values,
                                     AdapterContext& context) {
  static const std::regex userPattern(R"(^@[^:\s]+:[A-Za-z0-9.\-\[\]]+(?::\d+)?$)");
  static const std::regex roomPattern(
      R"(^(?:#[^:\s]+:[A-Za-z0-9.\-\[\]]+(?::\d+)?|![^:\s]+(?::[A-Za-z0-9.\-\[\]]+(?::\d+)?)?)$)");
  const std::string userId = trimSpace(matrixFormValue(values, "user_id"));
  if (!userId.empty() && !std::regex_match(userId, userPattern)) {
    throw ConnectException("A Matrix user id looks like @name:server.org", "user_id");
  }
  std::string homeserver = trimSpace(matrixFormValue(values, "homeserver"));
  if (homeserver.empty()) homeserver = matrixServerOf(userId).value_or("");
  if (homeserver.empty()) {
    throw ConnectException("Enter your homeserver, e.g. matrix.org", "homeserver");
  }
  const std::string room = trimSpace(matrixFormValue(values, "room"));
  if (!std::regex_match(room, roomPattern)) {
    throw ConnectException("Enter the room as #alias:server or by its room id (!…)", "room");
  }
  const std::string token = trimSpace(matrixFormValue(values, "access_token"));
  const std::string password = matrixFormValue(values, "password");
  if (token.empty() && password.empty()) {
    throw ConnectException("Paste an access token or enter your password.", "access_token");
  }
  if (token.empty() && userId.empty()) {
    throw ConnectException("Signing in with a password needs your user id (@you:server).",
                           "user_id");
  }
  const std::string base = discoverMatrixBase(homeserver, context);
  try {
    return signIn(base, values, context);
  } catch (const ConnectException&) {
    throw;
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const std::logic_error&) {
    throw;
  } catch (const MatrixApiError& refused) {
    if (refused.errcode() == "M_LIMIT_EXCEEDED" || refused.status() == 429) {
      const auto wait =
          refused.retryAfter()
              ? std::chrono::duration_cast<std::chrono::seconds>(*refused.retryAfter()).count()
              : 30;
      throw ConnectException("The homeserver asks to slow down. Try again in " +
                             std::to_string(wait) + " seconds.");
    }
    if (refused.errcode() == "M_NOT_FOUND") {
      throw ConnectException("Not found on the homeserver: " + refused.message(), "room");
    }
    throw ConnectException("The homeserver refused: " + refused.message());
  } catch (const std::exception& failure) {
    throw ConnectException("Could not reach the homeserver: " + matrixFailureText(failure));
  }
}

ConnectResult MatrixAdapter::signIn(const std::string& base, const FormValues& values,
                                    AdapterContext& context) {
  const std::string userId = trimSpace(matrixFormValue(values, "user_id"));
  const std::string token = trimSpace(matrixFormValue(values, "access_token"));
  const Login login =
      token.empty() ? passwordLogin(base, userId, matrixFormValue(values, "password"), context)
                    : whoami(base, token, userId, context);
  MatrixApi api(context, base, login.tokens.accessToken);
  try {
    return finishConnect(api, base, login, trimSpace(matrixFormValue(values, "room")),
                         trimSpace(matrixFormValue(values, "formatting")), context);
  } catch (...) {
    // The device made by this sign-in is of no use once it failed: never leave it behind.
    if (login.method == "password") {
      try {
        (void)api.post(matrixClient({"logout"}), Json::object());
      } catch (const std::exception& failure) {
        context.log().warn("Matrix logout failed: " + matrixFailureText(failure));
      }
    }
    throw;
  }
}

MatrixAdapter::Login MatrixAdapter::passwordLogin(const std::string& base,
                                                  const std::string& userId,
                                                  const std::string& password,
                                                  AdapterContext& context) {
  context.progress("Signing in");
  const MatrixApi anonymous(context, base);
  const Json flows = anonymous.get(matrixClient({"login"}));
  bool offersPassword = false;
  if (const Json* list = lenient_json::at(flows, "flows"); list != nullptr && list->is_array()) {
    for (const auto& flow : *list) {
      offersPassword = offersPassword || lenient_json::text(lenient_json::at(flow, "type")) ==
                                             std::optional<std::string>("m.login.password");
    }
  }
  if (!offersPassword) {
    throw ConnectException(
        "This homeserver does not allow password sign-in from apps (it uses browser sign-in). "
        "Paste an access token from Element instead.",
        "password");
  }
  Json answer;
  try {
    answer = anonymous.post(matrixClient({"login"}),
                            Json{{"type", "m.login.password"},
                                 {"identifier", {{"type", "m.id.user"}, {"user", userId}}},
                                 {"password", password},
                                 {"initial_device_display_name", "TOLVARA"}},
                            false);
  } catch (const MatrixApiError& refused) {
    if (refused.errcode() == "M_FORBIDDEN" || refused.status() == 403) {
      throw ConnectException("Wrong user id or password.", "password");
    }
    if (refused.errcode() == "M_USER_DEACTIVATED") {
      throw ConnectException("This Matrix account is deactivated.");
    }
    throw;
  }
  const auto accessToken = chatText(lenient_json::at(answer, "access_token"));
  if (!accessToken) throw ConnectException("The homeserver did not return an access token.");
  OAuthTokens tokens{.accessToken = *accessToken,
                     .refreshToken = chatText(lenient_json::at(answer, "refresh_token"))};
  if (auto ms = lenient_json::integer(lenient_json::at(answer, "expires_in_ms"))) {
    tokens.expiresAt = settings_.clock() + std::chrono::milliseconds(*ms);
  }
  return Login{.userId = chatText(lenient_json::at(answer, "user_id")).value_or(userId),
               .deviceId = chatText(lenient_json::at(answer, "device_id")),
               .tokens = tokens,
               .method = "password"};
}

MatrixAdapter::Login MatrixAdapter::whoami(const std::string& base, const std::string& token,
                                           const std::string& userId, AdapterContext& context) {
  context.progress("Checking the access token");
  Json answer;
  try {
    answer = MatrixApi(context, base, token).get(matrixClient({"account", "whoami"}));
  } catch (const MatrixApiError& refused) {
    if (refused.status() == 401 || refused.errcode() == "M_UNKNOWN_TOKEN") {
      throw ConnectException("The homeserver rejected this access token. Copy it again.",
                             "access_token");
    }
    throw;
  }
  const auto owner = chatText(lenient_json::at(answer, "user_id"));
  if (!owner) throw ConnectException("The homeserver did not say who this token belongs to.");
  if (!userId.empty() && *owner != userId) {
    throw ConnectException("This token belongs to " + *owner + ", not " + userId + ".",
                           "access_token");
  }
  return Login{.userId = *owner,
               .deviceId = chatText(lenient_json::at(answer, "device_id")),
               .tokens = OAuthTokens{.accessToken = token},
               .method = "token"};
}

ConnectResult MatrixAdapter::finishConnect(const MatrixApi& api, const std::string& base,
                                           const Login& login, const std::string& room,
                                           const std::string& formatting, AdapterContext& context) {
  const bool alias = room.starts_with("#");
  std::string roomId = room;
  if (alias) {
    context.progress("Looking up " + room);
    const auto found =
        chatText(lenient_json::at(api.get(matrixClient({"directory", "room", room})), "room_id"));
    if (!found) throw ConnectException("The server did not resolve " + room + ".", "room");
    roomId = *found;
  }
  const auto joined = lenient_json::textList(
      lenient_json::at(api.get(matrixClient({"joined_rooms"})), "joined_rooms"));
  if (std::find(joined.begin(), joined.end(), roomId) == joined.end()) {
    context.progress("Joining the room");
    QueryParameters query;
    if (!alias) {
      if (auto server = matrixServerOf(room)) query = {{"via", *server}, {"server_name", *server}};
    }
    try {
      (void)api.post(matrixClient({"join", room}), Json::object(), true, query);
    } catch (const MatrixApiError& refused) {
      throw ConnectException("Could not join the room (" + refused.message() +
                                 "). Join it (or ask for an invite) in your Matrix app first.",
                             "room");
    }
  }
  const auto encryption =
      api.getOptional(matrixClient({"rooms", roomId, "state", "m.room.encryption"}));
  if (encryption && !encryption->empty()) {
    throw ConnectException(
        "This room is end-to-end encrypted. TOLVARA can only post to unencrypted rooms.", "room");
  }
  std::optional<std::string> roomName;
  try {
    if (auto named = api.getOptional(matrixClient({"rooms", roomId, "state", "m.room.name"}))) {
      roomName = chatText(lenient_json::at(*named, "name"));
    }
  } catch (const MatrixApiError&) {
    // A room without a readable name is shown by its alias or id.
  }
  std::optional<std::int64_t> uploadLimit;
  for (const MatrixPath& path :
       {MatrixPath{"client", "v1", "media", "config"}, MatrixPath{"media", "v3", "config"}}) {
    try {
      if (auto config = api.getOptional(path)) {
        uploadLimit = lenient_json::integer(lenient_json::at(*config, "m.upload.size"));
        if (uploadLimit) break;
      }
    } catch (const MatrixApiError&) {
      // Older homeservers answer the media configuration at the second address only.
    }
  }

  ConnectedAccount account;
  account.id = "matrix:" + login.userId + ":" + roomId;
  account.platformId = "matrix";
  account.tier = PlatformTier::openApi;
  account.displayName = roomName.value_or(alias ? room : roomId) + " (" + login.userId + ")";
  account.handle = login.userId;
  account.profileUrl =
      alias ? std::string(kMatrixPermalinks) + percentEncodeComponent(room)
            : std::string(kMatrixPermalinks) + percentEncodeComponent(roomId) +
                  "?via=" + percentEncodeComponent(matrixServerOf(login.userId).value_or(""));
  account.createdAt = settings_.clock();
  Json config = Json::object();
  config["homeserver"] = base;
  config["userId"] = login.userId;
  if (login.deviceId) config["deviceId"] = *login.deviceId;
  config["roomId"] = roomId;
  if (alias) config["roomAlias"] = room;
  if (roomName) config["roomName"] = *roomName;
  config["authMethod"] = login.method;
  if (uploadLimit) config["maxUploadBytes"] = *uploadLimit;
  config["formatting"] = formatting == "plain" ? "plain" : "markdown";
  account.config = config;
  return ConnectResult{.account = account, .secrets = login.tokens.toSecrets()};
}

std::optional<AccountSecrets> MatrixAdapter::refreshSecrets(const ConnectedAccount& account,
                                                            const AccountSecrets& secrets,
                                                            AdapterContext& context) {
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  if (!tokens || !tokens->refreshToken || !tokens->isExpired(settings_.clock())) {
    return std::nullopt;
  }
  const std::string base = account.configString("homeserver");
  try {
    const Json answer =
        MatrixApi(context, base)
            .post(matrixClient({"refresh"}), Json{{"refresh_token", *tokens->refreshToken}}, false);
    const auto accessToken = chatText(lenient_json::at(answer, "access_token"));
    if (!accessToken) {
      throw matrixFailure(PublishErrorKind::auth, "Matrix refresh returned no token; reconnect");
    }
    OAuthTokens renewed{
        .accessToken = *accessToken,
        .refreshToken =
            chatText(lenient_json::at(answer, "refresh_token")).value_or(*tokens->refreshToken)};
    if (auto ms = lenient_json::integer(lenient_json::at(answer, "expires_in_ms"))) {
      renewed.expiresAt = settings_.clock() + std::chrono::milliseconds(*ms);
    }
    AccountSecrets kept = secrets;
    kept.erase("expires_at");
    return renewed.toSecrets(kept);
  } catch (const AdapterException&) {
    throw;
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const MatrixApiError& refused) {
    if (refused.status() == 401 || refused.errcode() == "M_UNKNOWN_TOKEN" ||
        refused.errcode() == "M_FORBIDDEN") {
      throw matrixFailure(PublishErrorKind::auth,
                          "The Matrix session has ended; reconnect the account");
    }
    throw AdapterException(refused.toPublishError("Matrix refresh"));
  } catch (const std::exception& failure) {
    throw AdapterException(PublishError{.kind = PublishErrorKind::network,
                                        .message = "Could not reach the homeserver",
                                        .retryable = true,
                                        .raw = TolvaraHttp::transportDetails(failure)});
  }
}

void MatrixAdapter::disconnect(const ConnectedAccount& account, const AccountSecrets& secrets,
                               AdapterContext& context) {
  const auto token = secrets.find("access_token");
  if (account.configString("authMethod") != "password" || token == secrets.end()) return;
  try {
    (void)MatrixApi(context, account.configString("homeserver"), token->second)
        .post(matrixClient({"logout"}), Json::object());
  } catch (const std::exception& failure) {
    context.log().warn("Matrix logout failed: " + matrixFailureText(failure));
  }
}

// ---- Checks ----

std::vector<ValidationIssue> MatrixAdapter::validate(const PostVariant& variant,
                                                     const ConnectedAccount& account) const {
  std::vector<ValidationIssue> issues =
      RulesValidator::validate(variant, matrixDescriptorFor(account), account.tier);
  const std::string text = matrixFullText(variant);
  const auto html = matrixPlain(account) ? std::nullopt : chatMarkdownToHtml(text, true);
  const std::size_t bytes = text.size() + (html ? html->size() : 0);
  if (bytes > kMatrixEventBytes) {
    issues.push_back(ValidationIssue::error("text.event_too_large",
                                            "The message is " +
                                                wholeKilobytes(static_cast<std::int64_t>(bytes)) +
                                                "; Matrix messages must stay under about 60 KB",
                                            "text"));
  }
  if (variant.media.size() > kMatrixFilesPerPost) {
    issues.push_back(ValidationIssue::error(
        "media.too_many",
        std::to_string(variant.media.size()) + " files; TOLVARA sends at most 10 to Matrix at once",
        "media"));
  }
  if (!variant.media.empty()) {
    const std::size_t messages = variant.media.size() + (isBlank(text) ? 0 : 1);
    issues.push_back(
        ValidationIssue::info("media.separate_events",
                              "Each file is posted as its own message after the text (" +
                                  std::to_string(messages) + " messages)",
                              "media"));
  }
  return issues;
}

ProgressShape MatrixAdapter::progressShape(const PostVariant& variant) const {
  const auto steps =
      static_cast<std::int64_t>(variant.media.size()) + (isBlank(matrixFullText(variant)) ? 0 : 1);
  return ProgressShape::forVariant(variant, ProgressFamily::direct, false, steps);
}

// ---- Publishing ----

PublishResult MatrixAdapter::publishPost(const PostVariant& variant,
                                         const ConnectedAccount& account,
                                         const AccountSecrets& secrets, AdapterContext& context) {
  const std::string base = account.configString("homeserver");
  const std::string host = base.empty() ? "the homeserver" : urlHost(base);
  const auto describe = [host](const std::exception& failure) {
    if (auto settled = settledPublishError(failure)) return *settled;
    if (const auto* refused = dynamic_cast<const MatrixApiError*>(&failure)) {
      return refused->toPublishError("Matrix");
    }
    return chatUnexpected(failure, host);
  };
  return chatPublishFrame("Matrix", context, describe, [&]() -> PublishResult {
    if (base.empty() || account.configString("roomId").empty()) {
      throw matrixFailure(PublishErrorKind::configuration,
                          "This Matrix account has no homeserver/room; reconnect");
    }
    const auto token = secrets.find("access_token");
    if (token == secrets.end() || token->second.empty()) {
      throw matrixFailure(PublishErrorKind::auth, "No Matrix access token stored; reconnect");
    }
    if (variant.media.size() > kMatrixFilesPerPost) {
      throw matrixFailure(PublishErrorKind::validation, "Matrix: at most 10 files per post");
    }
    MatrixApi api(context, base, token->second);
    return send(variant, account, api, context, describe);
  });
}

PublishResult MatrixAdapter::send(
    const PostVariant& variant, const ConnectedAccount& account, MatrixApi& api,
    AdapterContext& context, const std::function<PublishError(const std::exception&)>& describe) {
  const std::string roomId = account.configString("roomId");
  const std::string userId = account.configString("userId");
  const std::string text = matrixFullText(variant);
  const bool hasText = !isBlank(text);

  // The plan: the text, then for each file its message, a lone sound's cover just before it.
  const bool anyImage = std::any_of(variant.media.begin(), variant.media.end(),
                                    [](const MediaAttachment& m) { return m.isImage(); });
  std::vector<Upload> uploads;
  for (const MediaAttachment& media : variant.media) {
    if (media.isAudio() && !anyImage) {
      if (auto cover = audioCover(media)) {
        const auto caption = media.audioTags ? media.audioTags->artistAndTitle() : std::nullopt;
        uploads.push_back(Upload{.media = *cover, .caption = caption, .cover = true});
      }
    }
    uploads.push_back(Upload{.media = media, .caption = std::nullopt});
  }
  // Files of messages an earlier attempt already posted are not uploaded again.
  const std::size_t live = variant.postedThreadIds.size();
  const std::size_t firstUpload = live > (hasText ? 1u : 0u) ? live - (hasText ? 1u : 0u) : 0u;
  const std::size_t mediaCount = variant.media.size();
  std::size_t mediaIndex = 0;
  for (std::size_t i = 0; i < uploads.size();) {
    Upload& upload = uploads[i];
    if (i < firstUpload) {
      if (!upload.cover) ++mediaIndex;
      ++i;
      continue;
    }
    if (upload.cover) {
      try {
        const MediaFile file = context.mediaFile(upload.media);
        upload.media.sizeBytes = file.size;
        upload.contentUri = api.upload(file.path, upload.media.mimeType,
                                       upload.media.fileName.value_or("cover.jpg"));
        ++i;
      } catch (const MatrixApiError&) {
        throw;
      } catch (const OperationCancelledException&) {
        throw;
      } catch (const std::exception& failure) {
        const MediaAttachment& sound = uploads[i + 1].media;
        context.log().warn("Could not read the cover of " + sound.fileName.value_or(sound.id) +
                           ": " + safeDetails(failure.what()));
        uploads.erase(uploads.begin() + static_cast<std::ptrdiff_t>(i));
      }
      continue;
    }
    ++mediaIndex;
    context.uploading(upload.media, "Uploading " + std::string(upload.media.noun()) + " " +
                                        std::to_string(mediaIndex) + " of " +
                                        std::to_string(mediaCount));
    const MediaFile file = context.mediaFile(upload.media);
    upload.contentUri = api.upload(file.path, upload.media.mimeType, matrixFileName(upload.media));
    ++i;
  }

  const std::size_t total = uploads.size() + (hasText ? 1 : 0);
  if (total == 0) throw matrixFailure(PublishErrorKind::validation, "Nothing to post");
  const bool markdown = !matrixPlain(account);
  std::vector<std::string> sent = variant.postedThreadIds;
  const auto wait = [&](std::chrono::microseconds duration) {
    context.wait(duration, settings_.sleeper);
  };
  // What names one message of this post, for its transaction id; nothing without a post.
  const auto messageName = [&](std::size_t index, const std::string& what) -> std::string {
    if (variant.postId.empty()) return {};
    return account.id + "|" + variant.postId + "|" + std::to_string(index) + "|" + what;
  };
  const auto sendEvent = [&](const std::string& label, const Json& content,
                             const std::string& transaction) {
    const TolvaraResponse answer = context.creating(label, [&] {
      return api.putAnswer(matrixClient({"rooms", roomId, "send", "m.room.message", transaction}),
                           content);
    });
    const auto eventId = chatText(lenient_json::at(api.check(answer), "event_id"));
    // The homeserver accepted the event: it may be in the room, so only the user can tell.
    if (!eventId) {
      throw AdapterException(context.outcomeUnknownError("The homeserver returned no event id"));
    }
    return *eventId;
  };
  return postThread(
      total, variant.postedThreadIds,
      ThreadSteps{
          .post = [&](std::size_t index, const std::optional<std::string>&) -> PostedPart {
            std::string eventId;
            if (hasText && index == 0) {
              const Json content = matrixTextContent(text, markdown);
              eventId = sendEvent("Sending message", content,
                                  settings_.transactionId(messageName(index, content.dump())));
            } else {
              const std::size_t entry = index - (hasText ? 1 : 0);
              const Upload& upload = uploads[entry];
              const Json content =
                  matrixMediaContent(upload.media, upload.contentUri, upload.caption);
              // One transaction id for the message and its resends, also those of a later
              // attempt: the homeserver posts it once however often it arrives. The file's new
              // address after a fresh upload does not change it.
              const std::string transaction = settings_.transactionId(
                  messageName(index, upload.media.id + "|" + upload.media.mimeType + "|" +
                                         upload.caption.value_or("")));
              const std::string label = "Sending " + std::string(upload.media.noun()) + " " +
                                        std::to_string(entry + 1) + " of " +
                                        std::to_string(uploads.size());
              const auto once = [&] { return sendEvent(label, content, transaction); };
              eventId = index == 0 ? once() : chatSendWithFloodWait(once, matrixFloodWait, wait);
            }
            sent.push_back(eventId);
            return PostedPart{.id = eventId, .address = matrixToUrl(roomId, sent.front(), userId)};
          },
          .describe = [&](const std::exception& failure, std::size_t,
                          std::int64_t) { return describe(failure); },
          .addressOf = [&](const std::string& first) -> std::optional<std::string> {
            return matrixToUrl(roomId, first, userId);
          }},
      settings_.clock);
}

}  // namespace tolvara
