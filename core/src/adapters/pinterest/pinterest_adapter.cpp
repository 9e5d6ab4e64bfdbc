#include "adapters/pinterest/pinterest_adapter.h"

#include <algorithm>
#include <limits>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/lenient_json.h"
#include "adapters/pinterest/pinterest_connect_forms.h"
#include "adapters/pinterest/pinterest_descriptor.h"
#include "adapters/publish_failure.h"
#include "adapters/sign_in_policies.h"
#include "auth/oauth_exception.h"
#include "model/post_variant.h"
#include "util/ascii.h"
#include "util/cancellation_signal.h"
#include "util/percent_encoding.h"
#include "util/timestamp.h"
#include "util/url.h"
#include "util/utf8.h"
#include "util/uuid.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

// Pinterest's largest image upload (20 MB).
constexpr std::int64_t kPinterestImageLimit = 20'971'520;
constexpr const char* kPinterestLoopback = "http://127.0.0.1:52771/callback";
constexpr const char* kSignInLapsed =
    "Your Pinterest sign-in has expired (it lapses 60 days after its last renewal). Reconnect "
    "Pinterest in Accounts.";

// A whole number as the server wrote it (a lifetime or an epoch time); one beyond what 64 bits
// hold is held at the largest rather than read as a negative.
std::optional<std::int64_t> serverCount(const Json* value) {
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  if (value->is_number_unsigned() &&
      value->get<std::uint64_t>() >
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return value->get<std::int64_t>();
}

std::string pinterestValue(const FormValues& values, const std::string& key) {
  const auto found = values.find(key);
  return found == values.end() ? std::string() : trimSpace(found->second);
}

std::string pinterestConfig(const ConnectedAccount& account, const char* key) {
  return lenient_json::text(lenient_json::at(account.config, key)).value_or("");
}

AdapterException pinterestError(PublishErrorKind kind, std::string message) {
  return AdapterException(PublishError{.kind = kind, .message = std::move(message)});
}

std::string boardListText(const std::vector<PinterestBoard>& boards) {
  std::string out;
  for (std::size_t i = 0; i < boards.size() && i < 5; ++i) {
    out += (i == 0 ? "\"" : ", \"") + boards[i].name + "\"";
  }
  return out;
}

}  // namespace

PinterestAdapter::PinterestAdapter() : PinterestAdapter(PinterestAdapterSettings{}) {}

PinterestAdapter::PinterestAdapter(PinterestAdapterSettings settings)
    : settings_(std::move(settings)) {
  if (!settings_.clock) settings_.clock = systemClock;
  if (!settings_.chooseRedirect) {
    settings_.chooseRedirect = [](const ConnectSpec&) { return std::string(kPinterestLoopback); };
  }
}

PlatformDescriptor PinterestAdapter::makeDescriptor() const {
  return pinterestDescriptor();
}

std::vector<ConnectSpec> PinterestAdapter::connectSpecs() const {
  return pinterestConnectSpecs(settings_.hosts);
}

SignInPolicy PinterestAdapter::signInPolicyFor(const ConnectedAccount& account) const {
  return sign_in_policies::pinterestFor(account);
}

std::map<std::string, std::string> PinterestAdapter::reconnectFieldSources() const {
  return {{"board", "boardId"}};
}

bool PinterestAdapter::isSandbox(const ConnectedAccount& account) {
  return pinterestConfig(account, "environment") == "sandbox";
}

bool PinterestAdapter::usesSandboxToken(const ConnectedAccount& account) {
  return pinterestConfig(account, "authMethod") == "token";
}

bool PinterestAdapter::isTrial(const ConnectedAccount& account) {
  const std::string level = pinterestConfig(account, "accessLevel");
  return level.empty() || level == "trial";
}

bool PinterestAdapter::movesToSandbox(const ConnectedAccount& account) {
  return account.tier == PlatformTier::byokApi &&
         pinterestConfig(account, "accessLevel") == "trial" &&
         lenient_json::at(account.config, "environment") == nullptr;
}

OAuth2Client PinterestAdapter::oauthClient(const std::string& appId, const std::string& appSecret,
                                           bool sandbox, bool continuousRefresh) const {
  OAuth2Client client{.authorizationEndpoint = PinterestApi::authorizationEndpoint(settings_.hosts),
                      .tokenEndpoint = PinterestApi::tokenEndpointFor(sandbox, settings_.hosts),
                      .clientId = appId};
  client.clientSecret = appSecret;
  client.scopes = {"boards:read", "boards:write", "pins:read", "pins:write", "user_accounts:read"};
  client.scopeSeparator = ",";
  client.usePkce = false;
  client.clientAuth = ClientAuth::basic;
  if (continuousRefresh) client.extraTokenParams = {{"continuous_refresh", "true"}};
  return client;
}

// ---- Board choice ----

std::string PinterestAdapter::slug(const std::string& text) {
  std::string lower = asciiLower(text);
  std::string out;
  bool gap = false;
  std::size_t pos = 0;
  while (pos < lower.size()) {
    const std::size_t start = pos;
    const char32_t c = decodeUtf8At(lower, pos);
    (void)start;
    if (c == U'\'' || c == 0x2019) continue;
    const bool keep = (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9');
    if (!keep) {
      gap = true;
      continue;
    }
    if (gap && !out.empty()) out += '-';
    gap = false;
    out += static_cast<char>(c);
  }
  return out;
}

std::optional<PinterestBoard> PinterestAdapter::findBoard(const std::vector<PinterestBoard>& boards,
                                                          const std::string& wanted) {
  std::string key = wanted;
  if (const auto url = Url::parse(wanted); url && !url->scheme.empty()) {
    std::string last;
    std::size_t start = 0;
    while (start <= url->path.size()) {
      const std::size_t end = std::min(url->path.find('/', start), url->path.size());
      if (end > start) last = url->path.substr(start, end - start);
      start = end + 1;
    }
    if (!last.empty()) key = percentDecode(last, false);
  }
  for (const PinterestBoard& board : boards) {
    if (board.id == key) return board;
  }
  for (const PinterestBoard& board : boards) {
    if (asciiLower(board.name) == asciiLower(key)) return board;
  }
  const std::string wantedSlug = slug(key);
  for (const PinterestBoard& board : boards) {
    if (slug(board.name) == wantedSlug) return board;
  }
  return std::nullopt;
}

PinterestBoard PinterestAdapter::resolveBoard(const std::vector<PinterestBoard>& boards,
                                              const std::string& wanted) const {
  if (boards.empty()) {
    throw ConnectException("Your Pinterest account has no boards yet. Create one on " +
                               urlHost(settings_.hosts.web) + ", then connect again.",
                           "board");
  }
  if (wanted.empty()) {
    if (boards.size() == 1) return boards.front();
    throw ConnectException("Type the board to post to. Your boards: " + boardListText(boards),
                           "board");
  }
  if (auto found = findBoard(boards, wanted)) return *found;
  throw ConnectException(
      "No board called \"" + wanted + "\". Your boards: " + boardListText(boards), "board");
}

std::string PinterestAdapter::sandboxBoardNameFor(const std::string& wanted) {
  const std::string name = trimSpace(wanted);
  const bool digits = !name.empty() && std::all_of(name.begin(), name.end(),
                                                   [](char c) { return c >= '0' && c <= '9'; });
  const auto url = Url::parse(name);
  if (name.empty() || digits || (url && !url->scheme.empty())) return "TOLVARA";
  return name;
}

PinterestBoard PinterestAdapter::sandboxBoard(const PinterestApi& api,
                                              const std::vector<PinterestBoard>& boards,
                                              const std::string& wanted) const {
  if (wanted.empty() && boards.size() > 1) return resolveBoard(boards, wanted);
  if (wanted.empty() && boards.size() == 1) return boards.front();
  if (!wanted.empty()) {
    if (auto found = findBoard(boards, wanted)) return *found;
  }
  const std::string name = sandboxBoardNameFor(wanted);
  try {
    return api.createBoard(name);
  } catch (const HttpFailure& refused) {
    throw ConnectException(
        "Signed in, but Pinterest would not make the sandbox board \"" + name + "\" (" +
            PinterestApi::mapFailure(refused, "Pinterest", true, false, settings_.hosts).message +
            ")",
        "board");
  }
}

// ---- Sign-in ----

std::string PinterestAdapter::oauthMessage(const OAuthException& error,
                                           const std::string& redirect) const {
  const std::string low =
      asciiLower(error.error().value_or("") + " " + error.description().value_or(""));
  if (low.find("redirect") != std::string::npos) {
    auto https = Url::parse(redirect);
    std::string httpsText = redirect;
    std::string fix;
    if (https) {
      https->scheme = "https";
      httpsText = https->toString();
      if (https->host == "localhost") {
        fix = "add " + redirect + " there (Pinterest accepts http for localhost)";
      } else {
        auto local = *Url::parse(redirect);
        local.host = "localhost";
        fix = "add " + local.toString() +
              " there (Pinterest accepts http only for localhost) and choose \"localhost\" below";
      }
    }
    return "Pinterest says the redirect URI does not match the one registered in your app. "
           "TOLVARA sent exactly " +
           redirect + ". Pinterest compares every character, so " + httpsText +
           " (https instead of http) does not match, nor does 127.0.0.1 in place of localhost. "
           "On " +
           settings_.hosts.developerHost + " open your app > Configure > Redirect URIs, " + fix +
           ", and try again.";
  }
  if (low.find("scope") != std::string::npos) {
    return "Pinterest refused a permission. Connect again and allow every permission TOLVARA "
           "asks for.";
  }
  if (low.find("client") != std::string::npos || low.find("unauthorized") != std::string::npos ||
      low.find("401") != std::string::npos) {
    return "Pinterest did not accept the App ID / App secret key. Copy both again from " +
           settings_.hosts.appsPage() + ".";
  }
  std::string detail;
  for (const auto& part : {error.error(), error.description()}) {
    if (!part || part->empty() || *part == detail) continue;
    detail += (detail.empty() ? "" : ": ") + *part;
  }
  return "Pinterest sign-in failed" + (detail.empty() ? std::string() : " (" + detail + ")");
}

ConnectedAccount PinterestAdapter::accountFor(const PinterestUser& user,
                                              const PinterestBoard& board, Json config) const {
  ConnectedAccount account;
  account.id = "pinterest:" + user.id.value_or(user.username);
  account.platformId = "pinterest";
  account.tier = PlatformTier::byokApi;
  const std::string business = trimSpace(user.businessName.value_or(""));
  account.displayName = (business.empty() ? user.username : business) + " (" + board.name + ")";
  account.handle = user.username;
  account.avatarUrl = user.profileImage;
  account.profileUrl = settings_.hosts.web + "/" + user.username + "/";
  account.createdAt = now();
  config["boardId"] = board.id;
  config["boardName"] = board.name;
  config["username"] = user.username;
  if (user.accountType) config["accountType"] = *user.accountType;
  account.config = std::move(config);
  return account;
}

AccountSecrets PinterestAdapter::secretsFrom(const OAuthTokens& tokens, AccountSecrets base) const {
  AccountSecrets secrets = tokens.toSecrets(std::move(base));
  std::optional<Timestamp> refreshExpiry;
  if (const auto at = serverCount(lenient_json::at(tokens.raw, "refresh_token_expires_at"))) {
    // A time before 1970 is long past whatever it says; held there, it stays a writable date.
    refreshExpiry = std::max(fromEpochSeconds(*at), Timestamp{});
  } else if (const auto in =
                 serverCount(lenient_json::at(tokens.raw, "refresh_token_expires_in"))) {
    refreshExpiry = clampedLater(now(), clampedSeconds(*in));
  }
  if (refreshExpiry) {
    secrets["refresh_expires_at"] = formatTimestamp(*refreshExpiry);
    secrets["refresh_expires_source"] = "serverReported";
  } else {
    secrets["refresh_expires_at"] = formatTimestamp(now() + std::chrono::hours(24 * 60));
    secrets["refresh_expires_source"] = "computed";
  }
  return secrets;
}

std::pair<PinterestUser, PinterestBoard> PinterestAdapter::userAndBoard(
    const PinterestApi& api, bool sandbox, const std::string& board,
    const std::optional<std::string>& tokenHint, AdapterContext& context) const {
  PinterestUser user;
  std::vector<PinterestBoard> boards;
  try {
    user = api.userAccount();
    boards = api.boards();
  } catch (const HttpFailure& refused) {
    if (tokenHint && refused.response().statusCode == 401) {
      throw ConnectException(*tokenHint, "sandboxToken");
    }
    throw ConnectException(
        "Signed in, but " +
        PinterestApi::mapFailure(refused, "Pinterest", true, false, settings_.hosts).message);
  }
  if (user.username.empty()) {
    throw ConnectException("Pinterest did not return your username; try again");
  }
  if (user.accountType && *user.accountType != "BUSINESS") {
    context.log().warn("Pinterest account " + user.username + " is " + *user.accountType +
                       ", not a business account");
  }
  return {user, sandbox ? sandboxBoard(api, boards, board) : resolveBoard(boards, board)};
}

ConnectResult PinterestAdapter::connect(PlatformTier tier, const FormValues& values,
                                        AdapterContext& context) {
  if (tier == PlatformTier::handoff) {
    const std::string name = pinterestValue(values, "displayName");
    ConnectedAccount account;
    account.id = "pinterest:handoff:" + uuidV4();
    account.platformId = "pinterest";
    account.tier = PlatformTier::handoff;
    account.displayName = name.empty() ? "Pinterest (hand-off)" : name;
    account.createdAt = now();
    account.config = Json::object();
    return ConnectResult{.account = std::move(account), .secrets = {}};
  }
  if (tier != PlatformTier::byokApi) {
    throw ConnectException("Pinterest does not support the " + std::string(enumLabel(tier)) +
                           " tier");
  }
  const std::string appId = pinterestValue(values, "appId");
  const std::string appSecret = pinterestValue(values, "appSecret");
  const std::string board = pinterestValue(values, "board");
  const std::string token = pinterestValue(values, "sandboxToken");
  const std::string level =
      asciiLower(pinterestValue(values, "accessLevel")) == "standard" ? "standard" : "trial";
  if (appId.empty()) throw ConnectException("Enter the App ID of your Pinterest app", "appId");

  if (!token.empty()) {
    const PinterestApi api(context, token, true, settings_.hosts, settings_.pollInterval);
    const auto [user, chosen] = userAndBoard(
        api, true, board,
        "Pinterest did not accept this sandbox token. On your app's page open Configure > "
        "Generate access token, choose Sandbox, generate a new token and paste it. A production "
        "token does not work in the sandbox.",
        context);
    Json config = Json::object();
    config["appId"] = appId;
    config["accessLevel"] = level;
    config["environment"] = "sandbox";
    config["authMethod"] = "token";
    AccountSecrets secrets{{"access_token", token},
                           {"token_type", "bearer"},
                           {"expires_at", formatTimestamp(now() + std::chrono::hours(24 * 30))},
                           {"expires_at_source", "computed"}};
    if (!appSecret.empty()) secrets["app_secret"] = appSecret;
    return ConnectResult{.account = accountFor(user, chosen, std::move(config)),
                         .secrets = std::move(secrets)};
  }
  if (appSecret.empty()) {
    throw ConnectException(
        "Enter the App secret key of your Pinterest app (it is shown once Pinterest approved "
        "Trial access), or paste a sandbox token",
        "appSecret");
  }
  const bool sandbox = level == "trial";
  std::string redirect = settings_.chooseRedirect(connectSpecs().front());
  if (auto url = Url::parse(redirect);
      url && url->scheme == "http" && (url->host == "127.0.0.1" || url->host == "localhost")) {
    url->host = pinterestValue(values, "redirectHost") == "127.0.0.1" ? "127.0.0.1" : "localhost";
    redirect = url->toString();
  }
  if (!context.authBroker()) {
    throw ConnectException(
        "Connecting Pinterest needs a browser sign-in, which is not available here");
  }
  const OAuth2Client client = oauthClient(appId, appSecret, sandbox, true);
  OAuthTokens tokens;
  try {
    const AuthorizationRequest request = client.buildAuthorizationUrl(redirect);
    const std::string landed = context.authBroker()->authorize(request.url, redirect);
    const std::string code = client.extractCode(landed, request);
    tokens = client.exchangeCode(context.http(), code, redirect, now());
  } catch (const OAuthException& refused) {
    throw ConnectException(oauthMessage(refused, redirect));
  }
  const PinterestApi api(context, tokens.accessToken, sandbox, settings_.hosts,
                         settings_.pollInterval);
  const auto [user, chosen] = userAndBoard(api, sandbox, board, std::nullopt, context);
  Json config = Json::object();
  config["appId"] = appId;
  config["accessLevel"] = level;
  config["environment"] = sandbox ? "sandbox" : "production";
  config["redirectUri"] = redirect;
  return ConnectResult{.account = accountFor(user, chosen, std::move(config)),
                       .secrets = secretsFrom(tokens, {{"app_secret", appSecret}})};
}

std::string PinterestAdapter::expiredTokenText() const {
  return "Your Pinterest sandbox token has run out (they last 30 days). On " +
         settings_.hosts.developerHost +
         " open your app > Configure > Generate access token, choose Sandbox, generate a new "
         "token and paste it when you reconnect Pinterest in Accounts.";
}

bool PinterestAdapter::renewalIsOld(const AccountSecrets& secrets,
                                    const OAuthTokens& tokens) const {
  std::optional<Timestamp> last;
  if (const auto stored = secrets.find("last_renewed_at"); stored != secrets.end()) {
    last = parseTimestamp(stored->second);
  }
  if (!last && tokens.expiresAt) last = *tokens.expiresAt - std::chrono::hours(24 * 30);
  if (!last) return true;
  return *last < now() - std::chrono::hours(24 * 7);
}

std::optional<AccountSecrets> PinterestAdapter::refreshSecrets(const ConnectedAccount& account,
                                                               const AccountSecrets& secrets,
                                                               AdapterContext& context) {
  if (account.tier != PlatformTier::byokApi) return std::nullopt;
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  if (!tokens) {
    throw pinterestError(PublishErrorKind::auth,
                         "Pinterest is not signed in. Reconnect Pinterest in Accounts.");
  }
  if (usesSandboxToken(account)) {
    if (tokens->isExpired(now(), std::chrono::seconds(0))) {
      throw pinterestError(PublishErrorKind::auth, expiredTokenText());
    }
    return std::nullopt;
  }
  const bool expiring = tokens->isExpired(now(), std::chrono::hours(24 * 3));
  if (!expiring && !renewalIsOld(secrets, *tokens)) return std::nullopt;
  const auto secret = secrets.find("app_secret");
  const std::string appId = pinterestConfig(account, "appId");
  const auto lapsed = [&]() -> std::optional<AccountSecrets> {
    if (expiring) throw pinterestError(PublishErrorKind::auth, kSignInLapsed);
    return std::nullopt;
  };
  if (!tokens->refreshToken || tokens->refreshToken->empty() || secret == secrets.end() ||
      secret->second.empty() || appId.empty()) {
    return lapsed();
  }
  if (const auto stored = secrets.find("refresh_expires_at"); stored != secrets.end()) {
    if (const auto until = parseTimestamp(stored->second); until && *until < now()) {
      return lapsed();
    }
  }
  try {
    const OAuthTokens renewed = oauthClient(appId, secret->second, isSandbox(account))
                                    .refresh(context.http(), *tokens->refreshToken, now());
    return secretsFrom(renewed, secrets);
  } catch (const OAuthException& refused) {
    if (!expiring) {
      context.log().warn(
          "The early Pinterest renewal failed; the current token still works (" +
          (refused.statusCode() ? std::to_string(*refused.statusCode()) : std::string("none")) +
          ")");
      return std::nullopt;
    }
    PublishError error = refused.toRefreshError("Pinterest");
    if (error.kind == PublishErrorKind::auth) {
      error = PublishError{.kind = PublishErrorKind::auth,
                           .message = kSignInLapsed,
                           .statusCode = refused.statusCode(),
                           .raw = refused.toString()};
    }
    throw AdapterException(std::move(error));
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const std::exception& failed) {
    if (expiring) throw;
    context.log().warn(std::string("The early Pinterest renewal failed; the current token still "
                                   "works (") +
                       (TolvaraHttp::isTransportError(failed) ? "transport failure" : "failure") +
                       ")");
    return std::nullopt;
  }
}

std::optional<AccountSecrets> PinterestAdapter::renewSignInNow(const ConnectedAccount& account,
                                                               const AccountSecrets& secrets,
                                                               AdapterContext& context) {
  if (movesToSandbox(account)) {
    throw pinterestError(
        PublishErrorKind::auth,
        "Pinterest lets apps with Trial access create Pins only in its API Sandbox, and this "
        "account still signs in to production. Sign in again to move it to the sandbox. " +
            PinterestApi::sandboxSentence(settings_.hosts));
  }
  if (usesSandboxToken(account)) {
    throw pinterestError(
        PublishErrorKind::auth,
        "A pasted Pinterest sandbox token cannot be renewed. Generate a new one on your app's "
        "page (Configure > Generate access token, Sandbox) and paste it when you reconnect "
        "Pinterest in Accounts.");
  }
  return PlatformAdapter::renewSignInNow(account, secrets, context);
}

std::optional<FormValues> PinterestAdapter::reconnectInput(const ConnectedAccount& account,
                                                           const AccountSecrets& secrets,
                                                           const std::string& redirectUri) const {
  auto input = PlatformAdapter::reconnectInput(account, secrets, redirectUri);
  if (!input) return input;
  if (const auto url = Url::parse(pinterestConfig(account, "redirectUri"));
      url && (url->host == "localhost" || url->host == "127.0.0.1")) {
    (*input)["redirectHost"] = url->host;
  }
  const std::string boardName = trimSpace(pinterestConfig(account, "boardName"));
  if (movesToSandbox(account) && !boardName.empty()) (*input)["board"] = boardName;
  return input;
}

// ---- Publishing ----

PublishResult PinterestAdapter::publishPost(const PostVariant& variant,
                                            const ConnectedAccount& account,
                                            const AccountSecrets& secrets,
                                            AdapterContext& context) {
  using K = PublishErrorKind;
  const auto fail = [](K kind, std::string message) {
    return PublishResult::failure(PublishError{.kind = kind, .message = std::move(message)});
  };
  if (account.tier == PlatformTier::handoff) {
    return fail(K::unsupported, "Hand-off Pinterest accounts are posted by hand");
  }
  if (variant.threadParts.size() > 1) {
    return fail(K::validation,
                "Pinterest has no threads; shorten the description to 800 characters");
  }
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  if (!tokens) return fail(K::auth, "Pinterest is not signed in. Reconnect Pinterest in Accounts.");
  if (tokens->isExpired(now(), std::chrono::seconds(0))) {
    return fail(K::auth, usesSandboxToken(account) ? expiredTokenText() : kSignInLapsed);
  }
  const auto boardOption = variant.extraAs<std::string>("pinterestBoardId");
  const std::string board =
      trimSpace(boardOption ? *boardOption : pinterestConfig(account, "boardId"));
  if (board.empty()) {
    return fail(K::configuration,
                "No Pinterest board chosen; reconnect Pinterest and pick a board");
  }
  std::vector<MediaAttachment> images;
  std::vector<MediaAttachment> videos;
  for (const MediaAttachment& media : variant.media) {
    if (media.isImage()) images.push_back(media);
    if (media.isVideo()) videos.push_back(media);
  }
  if (images.empty() && videos.empty())
    return fail(K::validation, "Every Pin needs an image or a video");
  if (!images.empty() && !videos.empty()) {
    return fail(K::validation, "Pinterest cannot mix images and video in one Pin");
  }
  if (videos.size() > 1) return fail(K::validation, "A Pin can hold only one video");
  if (!videos.empty() && isSandbox(account)) {
    return fail(K::validation,
                "Pinterest's API Sandbox (Trial access) cannot make video Pins. Post a photo, or "
                "get Standard access for video Pins.");
  }
  if (images.size() > 5) {
    return fail(K::validation,
                std::to_string(images.size()) + " images; a Pinterest carousel holds at most 5");
  }
  const PinterestApi api(context, tokens->accessToken, isSandbox(account), settings_.hosts,
                         settings_.pollInterval);
  Json source;
  std::optional<std::string> alt;
  if (!videos.empty()) {
    source = Json{{"source_type", "video_id"}, {"media_id", api.uploadVideo(videos.front())}};
    const auto cover = variant.extraAs<std::string>("pinterestCoverImageUrl");
    if (cover && !trimSpace(*cover).empty()) {
      source["cover_image_url"] = trimSpace(*cover);
    } else {
      const auto frame = variant.extraAs<std::int64_t>("pinterestCoverKeyFrameSeconds");
      source["cover_image_key_frame_time"] = std::max<std::int64_t>(frame.value_or(1), 0);
    }
  } else {
    const auto tooLarge = [&](const MediaAttachment& image) {
      return fail(K::validation,
                  image.fileName.value_or(image.id) + " is larger than Pinterest's 20 MB limit");
    };
    // Pinterest takes images only inside the JSON of the Pin, so each is read whole; every type
    // and size is checked on disk first, and nothing is read when one of them is refused.
    for (const MediaAttachment& image : images) {
      (void)PinterestApi::contentTypeOf(image);
      if (context.mediaFile(image).size > kPinterestImageLimit) return tooLarge(image);
    }
    std::vector<std::pair<MediaAttachment, std::string>> read;
    for (std::size_t i = 0; i < images.size(); ++i) {
      context.progress("Preparing image " + std::to_string(i + 1) + " of " +
                       std::to_string(images.size()));
      std::string bytes = context.readMedia(images[i]);
      // The file may have changed since it was measured.
      if (bytes.size() > static_cast<std::size_t>(kPinterestImageLimit)) {
        return tooLarge(images[i]);
      }
      read.emplace_back(images[i], std::move(bytes));
    }
    if (read.size() == 1) {
      source = PinterestApi::imageBase64Source(read[0].first, read[0].second);
      const std::string text = trimSpace(images[0].altText.value_or(""));
      if (!text.empty()) alt = text;
    } else {
      source = PinterestApi::multipleImageBase64Source(read);
    }
  }
  Json body = Json::object();
  body["board_id"] = board;
  const auto section = variant.extraAs<std::string>("pinterestBoardSectionId");
  if (section && !trimSpace(*section).empty()) body["board_section_id"] = trimSpace(*section);
  for (const auto& [key, value] :
       {std::pair{"title", variant.title.value_or("")}, std::pair{"description", variant.text},
        std::pair{"link", variant.link.value_or("")}}) {
    if (!trimSpace(value).empty()) body[key] = trimSpace(value);
  }
  if (alt) body["alt_text"] = *alt;
  body["media_source"] = std::move(source);
  if (videos.empty()) context.uploadingAll("Creating the Pin");
  std::string id;
  try {
    id = api.createPin(body, videos.empty());
  } catch (const HttpFailure& refused) {
    return PublishResult::failure(PinterestApi::mapFailure(refused, "Creating the Pin",
                                                           isTrial(account), !videos.empty(),
                                                           settings_.hosts, context.clock()));
  }
  const std::string link = PinterestApi::pinUrl(id, settings_.hosts);
  // The Pin is live: nothing after this point may report it failed or not posted.
  context.created(id, link);
  return PublishResult::ok(id, PublishOkDetails{.remoteUrl = link}, settings_.clock);
}

PublishError PinterestAdapter::failureError(const std::exception& failure, const FailureSite& site,
                                            AdapterContext& context) const {
  if (const auto* answered = dynamic_cast<const HttpFailure*>(&failure)) {
    return PinterestApi::mapFailure(*answered, "Posting to Pinterest", isTrial(site.account), false,
                                    settings_.hosts, context.clock());
  }
  context.log().warn(std::string("Pinterest publish failed: ") + failure.what());
  if (TolvaraHttp::isTransportError(failure)) {
    return PublishError{
        .kind = PublishErrorKind::network,
        .message = "Could not reach Pinterest (" + TolvaraHttp::transportMessage(failure) + ")",
        .retryable = true,
        .raw = TolvaraHttp::transportDetails(failure)};
  }
  if (dynamic_cast<const std::filesystem::filesystem_error*>(&failure) != nullptr) {
    return PublishError{.kind = PublishErrorKind::configuration,
                        .message =
                            "A media file for this Pin is missing or unreadable. "
                            "Re-attach it and try again.",
                        .raw = failure.what()};
  }
  return PublishError{.kind = PublishErrorKind::platform,
                      .message = std::string("Pinterest publish failed: ") + failure.what(),
                      .raw = failure.what()};
}

}  // namespace tolvara
