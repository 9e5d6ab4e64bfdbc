#include "adapters/misskey/misskey_adapter.h"

#include <utility>

#include "adapters/adapter_exception.h"
#include "adapters/lenient_json.h"
#include "adapters/misskey/misskey_checks.h"
#include "adapters/misskey/misskey_connect_forms.h"
#include "adapters/misskey/misskey_descriptor.h"
#include "adapters/misskey/misskey_handoff.h"
#include "adapters/server_id.h"
#include "adapters/sign_in_policies.h"
#include "adapters/thread_posting.h"
#include "audio/audio_file_name.h"
#include "audio/audio_tag_effects.h"
#include "auth/auth_broker.h"
#include "auth/oauth_exception.h"
#include "model/audio_format.h"
#include "util/bounded_text.h"
#include "util/joined.h"
#include "util/percent_encoding.h"
#include "util/url.h"
#include "util/utf8.h"
#include "util/uuid.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr const char* kMisskeyPermissions = "write:notes,write:drive,read:account";

std::string misskeyValue(const FormValues& values, const char* key) {
  const auto found = values.find(key);
  return found == values.end() ? std::string() : found->second;
}

std::optional<std::string> misskeyNonEmpty(const Json& object, const char* key) {
  const Json* value = lenient_json::at(object, key);
  if (value == nullptr || !value->is_string() || value->get<std::string>().empty())
    return std::nullopt;
  return value->get<std::string>();
}

AdapterException misskeyFailure(PublishErrorKind kind, std::string message,
                                std::optional<std::string> raw = std::nullopt) {
  return AdapterException(PublishError{
      .kind = kind, .message = std::move(message), .retryable = false, .raw = std::move(raw)});
}

std::string misskeyAuthority(const std::string& instance) {
  const auto address = Url::parse(instance);
  if (!address) return instance;
  return address->host + (address->port ? ":" + std::to_string(*address->port) : "");
}

std::string misskeyFirstCodePoints(const std::string& text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen == count) return text.substr(0, i);
    ++seen;
  }
  return text;
}

std::string misskeyExtensionFor(const std::string& mimeType) {
  if (mimeType.starts_with("audio/")) return audioExtensionFor(mimeType);
  const auto slash = mimeType.find('/');
  std::string subtype = slash == std::string::npos ? mimeType : mimeType.substr(slash + 1);
  subtype = subtype.substr(0, subtype.find(';'));
  if (subtype == "jpeg") return "jpg";
  if (subtype == "quicktime") return "mov";
  if (subtype == "x-m4v") return "m4v";
  return subtype;
}

// The config values taken from the server and, for a user, the user's own role policies.
Json misskeyConfig(const std::string& instance, const std::string& method, const Json& meta,
                   const Json* user) {
  Json config = Json::object();
  config["instance"] = instance;
  config["host"] = urlHost(instance);
  config["authMethod"] = method;
  if (auto name = misskeyNonEmpty(meta, "name")) config["instanceName"] = *name;
  if (auto version = misskeyNonEmpty(meta, "version")) config["version"] = *version;
  auto integerInto = [&config](const Json& from, const char* key) {
    const Json* value = lenient_json::at(from, key);
    if (value != nullptr && value->is_number())
      config[key] = lenient_json::integer(value).value_or(0);
  };
  integerInto(meta, "maxNoteTextLength");
  integerInto(meta, "maxFileSize");

  Json policies = Json::object();
  if (const Json* own = lenient_json::at(meta, "policies"); own != nullptr && own->is_object())
    policies = *own;
  if (user != nullptr) {
    if (const Json* role = lenient_json::at(*user, "policies");
        role != nullptr && role->is_object())
      for (const auto& [key, value] : role->items()) policies[key] = value;
  }
  integerInto(policies, "maxFileSizeMb");
  integerInto(policies, "driveCapacityMb");
  if (const Json* value = lenient_json::at(policies, "canPublicNote");
      value != nullptr && value->is_boolean())
    config["canPublicNote"] = *value;
  if (const Json* value = lenient_json::at(policies, "uploadableFileTypes");
      value != nullptr && value->is_array())
    config["uploadableFileTypes"] = lenient_json::textList(value);
  if (const Json* features = lenient_json::at(meta, "features");
      features != nullptr && features->is_object()) {
    const Json* miauth = lenient_json::at(*features, "miauth");
    if (miauth != nullptr && miauth->is_boolean()) config["miauth"] = *miauth;
  }
  if (user != nullptr) {
    config["userId"] = misskeyNonEmpty(*user, "id").value_or("");
    config["username"] = misskeyNonEmpty(*user, "username").value_or("");
  }
  return config;
}

std::string misskeyDefaultRedirect(const ConnectSpec& spec) {
  if (spec.fixedRedirectUri) return *spec.fixedRedirectUri;
  return kMisskeyLoopbackRedirect;
}

}  // namespace

struct MisskeyAdapter::Attempt {
  AdapterContext& context;
  MisskeyApi api;
  const PostVariant& variant;
  const ConnectedAccount& account;
  std::string instance;
  std::string scope;
  std::vector<std::string> parts;
  std::vector<std::vector<std::string>> fileIds;  // per part
};

MisskeyAdapter::MisskeyAdapter() : MisskeyAdapter(MisskeyAdapterSettings{}) {}

MisskeyAdapter::MisskeyAdapter(MisskeyAdapterSettings settings) : settings_(std::move(settings)) {
  if (!settings_.sessionId) settings_.sessionId = uuidV4;
  if (!settings_.chooseRedirect) settings_.chooseRedirect = misskeyDefaultRedirect;
}

PlatformDescriptor MisskeyAdapter::makeDescriptor() const {
  return misskeyDescriptor();
}

std::optional<PlatformDescriptor> MisskeyAdapter::ownDescriptorFor(
    const ConnectedAccount& account) const {
  return misskeyDescriptorFor(account);
}

std::vector<ConnectSpec> MisskeyAdapter::connectSpecs() const {
  return misskeyConnectSpecs();
}

SignInPolicy MisskeyAdapter::signInPolicyFor(const ConnectedAccount& account) const {
  return sign_in_policies::misskey(account);
}

std::vector<ValidationIssue> MisskeyAdapter::validate(const PostVariant& variant,
                                                      const ConnectedAccount& account) const {
  std::vector<ValidationIssue> issues = PlatformAdapter::validate(variant, account);
  for (ValidationIssue& issue : misskeyChecks(variant, account)) issues.push_back(std::move(issue));
  return issues;
}

std::optional<HandoffPlan> MisskeyAdapter::buildHandoff(const PostVariant& variant,
                                                        const ConnectedAccount& account) const {
  return misskeyHandoff(variant, account);
}

// ---- Sign-in ----

ConnectResult MisskeyAdapter::connect(PlatformTier tier, const FormValues& values,
                                      AdapterContext& context) {
  const std::string instance = parseMisskeyInstance(misskeyValue(values, "instance"));
  const std::string host = urlHost(instance);
  const Json meta = readServer(context, instance);

  if (tier == PlatformTier::handoff) {
    ConnectedAccount account{
        .id = "misskey-handoff:" + misskeyAuthority(instance),
        .platformId = "misskey",
        .tier = PlatformTier::handoff,
        .displayName = misskeyNonEmpty(meta, "name").value_or(host) + " (hand-off)",
        .profileUrl = instance,
        .createdAt = context.now(),
        .config = misskeyConfig(instance, "handoff", meta, nullptr)};
    return ConnectResult{.account = std::move(account), .secrets = {}};
  }

  std::string token = trimSpace(misskeyValue(values, "token"));
  std::string method = "token";
  if (token.empty()) {
    const Json* features = lenient_json::at(meta, "features");
    const Json* offered = features != nullptr ? lenient_json::at(*features, "miauth") : nullptr;
    if (offered != nullptr && offered->is_boolean() && !offered->get<bool>()) {
      throw ConnectException(
          "This server does not support browser sign-in. Paste an access token instead.", "token");
    }
    token = miauth(context, instance);
    method = "miauth";
  }

  const Json user = checkToken(context, instance, token);
  const auto userId = misskeyNonEmpty(user, "id");
  const auto username = misskeyNonEmpty(user, "username");
  if (!userId || !username) {
    throw ConnectException(
        "The server answered, but not with a user. Is this a Misskey-API server?");
  }
  ConnectedAccount account{
      .id = "misskey:" + *userId + "@" + misskeyAuthority(instance),
      .platformId = "misskey",
      .tier = PlatformTier::openApi,
      .displayName = misskeyNonEmpty(user, "name").value_or(*username) + " (" + host + ")",
      .handle = "@" + *username + "@" + host,
      .avatarUrl = misskeyNonEmpty(user, "avatarUrl"),
      .profileUrl = instance + "/@" + *username,
      .createdAt = context.now(),
      .config = misskeyConfig(instance, method, meta, &user)};
  AccountSecrets secrets{
      {"access_token", token}, {"token_type", "Misskey"}, {"scope", kMisskeyPermissions}};
  return ConnectResult{.account = std::move(account), .secrets = std::move(secrets)};
}

Json MisskeyAdapter::readServer(AdapterContext& context, const std::string& instance) const {
  const std::string host = urlHost(instance);
  context.progress("Contacting " + host);
  const std::string notFamily = host + " does not look like a Misskey, Sharkey or Firefish server.";
  try {
    const Json meta = MisskeyApi(context, instance).callMap("meta", Json{{"detail", true}});
    if (!meta.contains("version") && !meta.contains("maxNoteTextLength"))
      throw ConnectException(notFamily);
    return meta;
  } catch (const ConnectException&) {
    throw;
  } catch (const HttpFailure& failure) {
    const int status = failure.response().statusCode;
    if (status == 404) {
      throw ConnectException(host +
                             " does not offer the Misskey API. Iceshrimp.NET and Mastodon servers "
                             "need the Mastodon option.");
    }
    throw ConnectException(host + " answered HTTP " + std::to_string(status) +
                           ". Check the address and try again.");
  } catch (const nlohmann::json::exception&) {
    throw ConnectException(notFamily);
  } catch (const JsonReadError&) {
    throw ConnectException(notFamily);
  } catch (const std::logic_error&) {
    throw;
  } catch (const std::exception& failure) {
    context.throwIfCancelled();
    throw ConnectException("Could not reach " + host + ": " + failure.what());
  }
}

Json MisskeyAdapter::checkToken(AdapterContext& context, const std::string& instance,
                                const std::string& token) const {
  const std::string host = urlHost(instance);
  context.progress("Checking the token");
  try {
    return MisskeyApi(context, instance, token).callMap("i");
  } catch (const ConnectException&) {
    throw;
  } catch (const HttpFailure& failure) {
    const auto error = MisskeyApiError::fromResponse(failure.response());
    const auto code = error ? error->code : std::nullopt;
    const int status = failure.response().statusCode;
    if (code == "PERMISSION_DENIED") {
      throw ConnectException(
          "The token is missing the read:account permission. Generate a new one with "
          "write:notes, write:drive and read:account.",
          "token");
    }
    if (status == 401 || status == 403 || code == "AUTHENTICATION_FAILED") {
      throw ConnectException(
          "The server rejected this access token. Copy it again or generate a new one.", "token");
    }
    throw ConnectException(host + " answered HTTP " + std::to_string(status) +
                           " while checking the token.");
  } catch (const std::logic_error&) {
    throw;
  } catch (const std::exception& failure) {
    context.throwIfCancelled();
    throw ConnectException("Could not reach " + host + ": " + failure.what());
  }
}

std::string MisskeyAdapter::miauth(AdapterContext& context, const std::string& instance) const {
  const std::string host = urlHost(instance);
  const std::string session = settings_.sessionId();
  ConnectSpec spec = misskeyConnectSpecs().front();
  const std::string redirect = settings_.chooseRedirect(spec);

  QueryParameters query{{"name", "TOLVARA"}};
  if (!redirect.starts_with("urn:")) query.emplace_back("callback", redirect);
  query.emplace_back("permission", kMisskeyPermissions);
  Url address = Url::parse(instance).value_or(Url{});
  address.path = "/miauth/" + session;
  address.query = encodeQuery(query);

  if (!context.authBroker()) {
    throw ConnectException("Browser sign-in is not available here; paste an access token.",
                           "token");
  }
  context.progress("Waiting for you to approve TOLVARA in the browser");
  const std::string returned = context.authBroker()->authorize(address.toString(), redirect);
  // The server sends the session id back to the callback: it is the marker that tells this
  // sign-in's answer from any other page calling the same local address.
  if (!redirect.starts_with("urn:")) {
    bool ours = false;
    if (const auto back = Url::parse(returned)) {
      for (const auto& [name, value] : back->queryParameters()) {
        if (name != "session") continue;
        if (value != session) {
          throw ConnectException(
              "The browser returned a different sign-in session. Please try again.");
        }
        ours = true;
      }
    }
    if (!ours) {
      throw ConnectException("The browser returned no sign-in session. Please try again.");
    }
  }

  context.progress("Fetching the token from " + host);
  Json answer;
  try {
    answer = MisskeyApi(context, instance).miauthCheck(session);
  } catch (const HttpFailure& failure) {
    throw ConnectException(host + " refused the sign-in (HTTP " +
                           std::to_string(failure.response().statusCode) + ").");
  }
  const Json* ok = lenient_json::at(answer, "ok");
  const auto token = misskeyNonEmpty(answer, "token");
  if (ok == nullptr || !ok->is_boolean() || !ok->get<bool>() || !token) {
    throw AuthCancelled(
        "The sign-in was not approved on the server. Press Allow on the Misskey page and try "
        "again.");
  }
  return *token;
}

// ---- Publishing ----

PublishResult MisskeyAdapter::publishPost(const PostVariant& variant,
                                          const ConnectedAccount& account,
                                          const AccountSecrets& secrets, AdapterContext& context) {
  try {
    if (account.tier == PlatformTier::handoff) {
      throw misskeyFailure(PublishErrorKind::unsupported,
                           "Hand-off accounts publish through the share page");
    }
    const std::string instance =
        lenient_json::text(lenient_json::at(account.config, "instance")).value_or("");
    if (instance.empty()) {
      throw misskeyFailure(PublishErrorKind::configuration,
                           "This Misskey account has no instance; reconnect it");
    }
    std::string token;
    if (auto found = secrets.find("access_token"); found != secrets.end()) token = found->second;
    if (token.empty()) {
      if (auto found = secrets.find("token"); found != secrets.end()) token = found->second;
    }
    if (token.empty()) {
      throw misskeyFailure(PublishErrorKind::auth,
                           "No Misskey access token stored; reconnect the account");
    }

    Attempt attempt{
        .context = context,
        .api = MisskeyApi(context, instance, token),
        .variant = variant,
        .account = account,
        .instance = instance,
        .scope = KeptUploads::scope(account.id, variant.postId),
        .parts = variant.isThread() ? variant.threadParts : std::vector<std::string>{variant.text},
        .fileIds = {}};
    attempt.fileIds.resize(attempt.parts.size());

    // Every file first: a thread must not go half out because a later file fails.
    const std::size_t first = std::min(variant.postedThreadIds.size(), attempt.parts.size());
    std::size_t total = 0;
    for (std::size_t i = first; i < attempt.parts.size(); ++i)
      total += variant.mediaOfPart(static_cast<std::int64_t>(i)).size();
    std::size_t position = 0;
    for (std::size_t i = first; i < attempt.parts.size(); ++i) {
      attempt.fileIds[i] =
          uploads_
              .uploadPart(context, attempt.scope, i,
                          variant.mediaOfPart(static_cast<std::int64_t>(i)), urlHost(instance),
                          [&](const MediaAttachment& media, const MediaFile& file) {
                            return uploadOne(attempt, media, file, position++, total);
                          })
              .ids;
    }

    const std::size_t count = attempt.parts.size();
    const std::vector<std::string> posted(variant.postedThreadIds.begin(),
                                          variant.postedThreadIds.begin() + first);
    const std::optional<std::string> outsideReply = [&]() -> std::optional<std::string> {
      const Json* reply = lenient_json::at(variant.extra, "replyId");
      if (reply != nullptr && reply->is_string() && !reply->get<std::string>().empty())
        return reply->get<std::string>();
      return std::nullopt;
    }();

    PublishResult result = postThread(
        count, posted,
        ThreadSteps{
            .post =
                [&](std::size_t i, const std::optional<std::string>& replyTo) {
                  const std::string label = count == 1 ? std::string("Misskey note")
                                                       : "Misskey note " + std::to_string(i + 1) +
                                                             "/" + std::to_string(count);
                  const std::string message = count == 1 ? std::string("Posting note")
                                                         : "Posting part " + std::to_string(i + 1) +
                                                               " of " + std::to_string(count);
                  const Json body = noteBody(attempt, i, replyTo ? replyTo : outsideReply);
                  // Checked inside the guard so that an echoed token is masked here too, and
                  // inside the create: a success without the note's id may still have made the
                  // note, so its outcome is unknown rather than failed.
                  const std::string id = attempt.api.guard(label, [&] {
                    return context.creating(message, [&] {
                      const Json answer = attempt.api.callMap("notes/create", body);
                      const Json* note = lenient_json::at(answer, "createdNote");
                      const auto created =
                          note != nullptr ? misskeyNonEmpty(*note, "id") : std::nullopt;
                      if (!created) {
                        context.log().warn(label +
                                           ": Misskey did not return the created note; it may be "
                                           "live all the same");
                        throw AdapterException(context.outcomeUnknownError(
                            firstUtf16Units(answer.dump(), kKeptTextUnits)));
                      }
                      if (!checkedServerId(*created)) {
                        throw AdapterException(refusedPostIdError(context, *created));
                      }
                      return *created;
                    });
                  });
                  return PostedPart{.id = id, .address = instance + "/notes/" + percentEncode(id)};
                },
            .describe =
                [&](const std::exception& failure, std::size_t, std::int64_t live) {
                  return errorOf(
                      failure,
                      FailureSite{.account = account, .live = live + context.livePostCount()},
                      context);
                },
            .addressOf = [&](const std::string& first) -> std::optional<std::string> {
              return instance + "/notes/" + percentEncode(first);
            }},
        context.clock());
    if (!result.success) {
      if (result.error) context.log().warn("Misskey publish failed: " + result.error->message);
      return result;
    }
    uploads_.dropPost(attempt.scope);
    const std::size_t notes = std::max<std::size_t>(1, result.threadRemoteIds.size());
    context.log().info("Posted " + std::to_string(notes) + " note(s) to " + urlHost(instance));
    return result;
  } catch (const AdapterException& failure) {
    context.log().warn(std::string("Misskey publish failed: ") + failure.what());
    throw;
  }
}

std::string MisskeyAdapter::uploadOne(Attempt& attempt, const MediaAttachment& media,
                                      const MediaFile& file, std::size_t position,
                                      std::size_t total) const {
  std::string comment = trimSpace(media.altText.value_or(""));
  if (comment.empty() && media.isAudio()) comment = audioCaption(media).value_or("");
  comment = misskeyFirstCodePoints(comment, kMisskeyMaxAlt);

  std::string name;
  if (media.isAudio()) name = audioTaggedFileName(media).value_or("");
  if (name.empty()) name = media.fileName.value_or("");
  if (name.empty()) name = media.id + "." + misskeyExtensionFor(media.mimeType);

  const std::string label =
      "Misskey upload " + std::to_string(position + 1) + "/" + std::to_string(total);
  const Json answer = attempt.api.guard(label, [&] {
    return attempt.api.uploadDriveFile(file,
                                       comment.empty() ? std::nullopt : std::optional(comment),
                                       media.mimeType, name, attempt.variant.sensitive);
  });
  const auto id = misskeyNonEmpty(answer, "id");
  if (!id) {
    throw misskeyFailure(PublishErrorKind::platform, "Misskey did not return a Drive file id");
  }
  if (!checkedServerId(*id)) throw AdapterException(refusedMediaIdError("Misskey", *id));
  return *id;
}

Json MisskeyAdapter::noteBody(const Attempt& attempt, std::size_t part,
                              const std::optional<std::string>& replyTo) const {
  const PostVariant& variant = attempt.variant;
  const std::string& text = attempt.parts[part];
  const std::string visibility = misskeyVisibility(variant, attempt.account);
  Json body = Json::object();
  body["text"] = trimSpace(text).empty() ? Json() : Json(text);
  body["visibility"] = visibility;
  if (const std::string warning = trimSpace(variant.contentWarning.value_or("")); !warning.empty())
    body["cw"] = warning;
  if (!attempt.fileIds[part].empty()) body["fileIds"] = attempt.fileIds[part];
  if (replyTo) body["replyId"] = *replyTo;
  const Json& extra = variant.extra;
  if (const Json* local = lenient_json::at(extra, "localOnly");
      local != nullptr && local->is_boolean() && local->get<bool>())
    body["localOnly"] = true;
  if (const Json* users = lenient_json::at(extra, "visibleUserIds");
      visibility == "specified" && users != nullptr && users->is_array())
    body["visibleUserIds"] = lenient_json::textList(users);
  if (auto value = misskeyNonEmpty(extra, "reactionAcceptance"))
    body["reactionAcceptance"] = *value;
  if (auto value = misskeyNonEmpty(extra, "channelId")) body["channelId"] = *value;
  return body;
}

}  // namespace tolvara
