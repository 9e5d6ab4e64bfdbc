#include "adapters/tumblr/tumblr_adapter.h"

#include <algorithm>
#include <regex>
#include <sstream>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/audio_links.h"
#include "adapters/lenient_json.h"
#include "adapters/publish_failure.h"
#include "adapters/server_id.h"
#include "adapters/sign_in_policies.h"
#include "adapters/tumblr/tumblr_checks.h"
#include "adapters/tumblr/tumblr_connect_forms.h"
#include "adapters/tumblr/tumblr_descriptor.h"
#include "adapters/tumblr/tumblr_handoff.h"
#include "article/npf_renderer.h"
#include "auth/oauth1_credentials.h"
#include "auth/oauth1_signer.h"
#include "auth/oauth_exception.h"
#include "handoff/handoff_plan.h"
#include "http/transport_failures.h"
#include "model/post_variant.h"
#include "text/url_detector.h"
#include "util/ascii.h"
#include "util/percent_encoding.h"
#include "util/url.h"
#include "util/uuid.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr const char* kTumblrLoopback = "http://127.0.0.1:52771/callback";
constexpr const char* kExpired =
    "Your Tumblr sign-in has expired (not renewed for about 42 days, or revoked). Reconnect "
    "Tumblr in Accounts.";
constexpr const char* kNotSignedIn = "Tumblr is not signed in. Reconnect Tumblr in Accounts.";
constexpr const char* kNoBlog = "No Tumblr blog selected; reconnect Tumblr";

std::string formValue(const FormValues& values, const std::string& key) {
  const auto found = values.find(key);
  return found == values.end() ? std::string() : trimSpace(found->second);
}

std::string configText(const ConnectedAccount& account, const char* key) {
  return lenient_json::text(lenient_json::at(account.config, key)).value_or("");
}

AdapterException failure(PublishErrorKind kind, std::string message, bool retryable = false) {
  return AdapterException(
      PublishError{.kind = kind, .message = std::move(message), .retryable = retryable});
}

// A blog's name goes into the host of its addresses: only one host label (letters, digits and
// hyphens, as Tumblr allows in names) is put there, so no answer can point a link elsewhere.
bool usableBlogName(std::string_view name) {
  return !name.empty() && name.size() <= 63 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// A blog's id ("t:" and letters) or name as it goes into the path of every request: one plain
// path segment.
bool usableBlogId(std::string_view id) {
  return checkedServerId(id) && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_' || c == '.' || c == ':';
         });
}

// The blog the account posts to, as Tumblr named it at sign-in; empty when that is unusable.
std::string blogIdOf(const ConnectedAccount& account) {
  const std::string uuid = configText(account, "blogUuid");
  const std::string id = uuid.empty() ? configText(account, "blogName") : uuid;
  return usableBlogId(id) ? id : std::string();
}

std::string extensionOf(const std::string& mimeType) {
  static const std::map<std::string, std::string> kExtensions{
      {"image/jpeg", ".jpg"},  {"image/png", ".png"}, {"image/gif", ".gif"},
      {"image/webp", ".webp"}, {"video/mp4", ".mp4"}, {"video/quicktime", ".mov"}};
  const auto found = kExtensions.find(mimeType);
  return found == kExtensions.end() ? std::string() : found->second;
}

}  // namespace

// ---- Operations other adapters share ----

namespace tumblr {

// The audio link and its written forms taken out of the body, the space they leave tidied.
std::string withoutAudioLink(std::string body, const std::string& link) {
  const auto removeAll = [](std::string& text, const std::string& needle) {
    if (needle.empty()) return;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at)) {
      text.erase(at, needle.size());
    }
  };
  removeAll(body, link);
  for (const UrlMatch& found : UrlDetector::find(body)) {
    if (found.normalized() == link) removeAll(body, found.text);
  }
  body = std::regex_replace(body, std::regex("[ \\t]+\\n"), "\n");
  body = std::regex_replace(body, std::regex("\\n{3,}"), "\n\n");
  return trimSpace(body);
}

std::string bodyText(const PostVariant& variant) {
  if (variant.threadParts.size() > 1) {
    std::string out;
    for (const std::string& part : variant.threadParts) out += (out.empty() ? "" : "\n\n") + part;
    return out;
  }
  return variant.text;
}

std::optional<std::string> postType(const PostVariant& variant) {
  const auto value = variant.extraAs<std::string>("tumblrPostType");
  if (!value) return std::nullopt;
  const std::string type = asciiLower(trimSpace(*value));
  if (type == "quote" || type == "chat" || type == "audio") return type;
  return std::nullopt;
}

std::optional<std::string> quoteSource(const PostVariant& variant) {
  const auto option = variant.extraAs<std::string>("tumblrQuoteSource");
  const std::string source = trimSpace(option ? *option : variant.title.value_or(""));
  if (source.empty()) return std::nullopt;
  return source;
}

std::optional<std::string> audioUrl(const PostVariant& variant) {
  const std::string link = trimSpace(variant.link.value_or(""));
  if (!link.empty()) return link;
  const auto found = UrlDetector::find(bodyText(variant));
  if (found.empty()) return std::nullopt;
  return found.front().normalized();
}

bool usesOAuth1(const ConnectedAccount& account) {
  return configText(account, "authMode") == "oauth1";
}

std::map<std::string, std::string> bearerHeader(const std::string& token) {
  return {{"Authorization", "Bearer " + token}};
}

std::optional<std::string> stateOption(const PostVariant& variant) {
  const auto value = variant.extraAs<std::string>("state");
  if (!value) return std::nullopt;
  const std::string state = asciiLower(trimSpace(*value));
  if (state == "queued") return "queue";
  if (state == "publish") return "published";
  if (state == "published" || state == "queue" || state == "draft" || state == "private") {
    return state;
  }
  return std::string();
}

std::string effectiveState(const PostVariant& variant) {
  if (auto state = stateOption(variant); state && !state->empty()) return *state;
  if (variant.visibility == Visibility::private_) return "private";
  if (variant.article && variant.article->status == ArticleStatus::draft) return "draft";
  return "published";
}

bool containsLink(const std::string& body, const std::string& link) {
  if (body.find(link) != std::string::npos) return true;
  const auto parsed = Url::parse(link);
  const std::string written = parsed ? parsed->toString() : link;
  for (const UrlMatch& found : UrlDetector::find(body)) {
    if (found.text == link || found.normalized() == written) return true;
  }
  return false;
}

std::optional<std::string> sourceUrl(const PostVariant& variant) {
  std::optional<std::string> source;
  if (auto option = variant.extraAs<std::string>("tumblrSourceUrl")) {
    // A blank option means "no source", not "the post's link".
    const std::string trimmed = trimSpace(*option);
    if (!trimmed.empty()) source = trimmed;
  } else if (variant.link && !trimSpace(*variant.link).empty()) {
    source = *variant.link;
  }
  if (!source && variant.article) {
    const std::string canonical = trimSpace(variant.article->canonicalUrl.value_or(""));
    if (!canonical.empty()) source = canonical;
  }
  return source;
}

}  // namespace tumblr

// ---- The adapter ----

struct TumblrAdapter::Auth {
  HttpHeaders headers;
  std::optional<OAuth1Signer> signer;

  SignHeaders sign(const std::string& method, const std::string& url,
                   const QueryParameters& form = {}) const {
    if (!signer) return {};
    return [signer = *signer, method, url, form] { return signer.headers(method, url, form); };
  }
};

struct TumblrAdapter::Blog {
  std::string name{};
  std::string uuid{};
  std::string url{};
  std::string title{};
  bool primary = false;
};

TumblrAdapter::TumblrAdapter() : TumblrAdapter(TumblrAdapterSettings{}) {}

TumblrAdapter::TumblrAdapter(TumblrAdapterSettings settings)
    : settings_(std::move(settings)), api_(settings_.hosts) {
  if (!settings_.clock) settings_.clock = systemClock;
  if (!settings_.chooseRedirect) {
    // Linux has no in-app sign-in session: the loopback relay receives the redirect.
    settings_.chooseRedirect = [](const ConnectSpec&) { return std::string(kTumblrLoopback); };
  }
}

PlatformDescriptor TumblrAdapter::makeDescriptor() const {
  return tumblrDescriptor(settings_.hosts);
}

std::vector<ConnectSpec> TumblrAdapter::connectSpecs() const {
  return tumblrConnectSpecs(settings_.hosts);
}

SignInPolicy TumblrAdapter::signInPolicyFor(const ConnectedAccount& account) const {
  return sign_in_policies::tumblr(account);
}

std::optional<bool> TumblrAdapter::rotatesRefreshTokensFor(const ConnectedAccount& account) const {
  return account.tier == PlatformTier::byokApi && !tumblr::usesOAuth1(account);
}

std::map<std::string, std::string> TumblrAdapter::reconnectFieldSources() const {
  return {{"blog", "blogName"}};
}

std::vector<ValidationIssue> TumblrAdapter::validate(const PostVariant& variant,
                                                     const ConnectedAccount& account) const {
  std::vector<ValidationIssue> issues = PlatformAdapter::validate(variant, account);
  for (ValidationIssue& issue : tumblrChecks(variant, account, now())) {
    issues.push_back(std::move(issue));
  }
  return issues;
}

std::optional<HandoffPlan> TumblrAdapter::buildHandoff(const PostVariant& variant,
                                                       const ConnectedAccount&) const {
  return tumblrHandoff(variant, settings_.hosts);
}

std::optional<HandoffPlan> TumblrAdapter::prepareHandoff(const PostVariant& variant,
                                                         const ConnectedAccount&,
                                                         AdapterContext& context) {
  return tumblrPhotoHandoff(variant, settings_.hosts, context);
}

OAuth2Client TumblrAdapter::oauthClient(const std::string& consumerKey,
                                        const std::string& secretKey) const {
  OAuth2Client client{.authorizationEndpoint = api_.authorizationEndpoint(),
                      .tokenEndpoint = api_.tokenEndpoint(),
                      .clientId = consumerKey};
  client.clientSecret = secretKey;
  client.scopes = {"basic", "write", "offline_access"};
  client.usePkce = false;
  client.clientAuth = ClientAuth::body;
  return client;
}

std::string TumblrAdapter::normalizeBlogName(const std::string& text) const {
  std::string name = asciiLower(trimSpace(text));
  for (const char* scheme : {"http://", "https://"}) {
    if (name.rfind(scheme, 0) == 0) {
      name.erase(0, std::string(scheme).size());
      break;
    }
  }
  const std::string webHost = urlHost(settings_.hosts.web) + "/";
  const std::string blogDomain = settings_.hosts.blogDomain + "/";
  for (const std::string& host : {webHost, "www." + blogDomain, blogDomain}) {
    if (name.rfind(host, 0) == 0) {
      name.erase(0, host.size());
      break;
    }
  }
  if (!name.empty() && name.front() == '@') name.erase(0, 1);
  if (const auto slash = name.find('/'); slash != std::string::npos) name.erase(slash);
  const std::string suffix = "." + settings_.hosts.blogDomain;
  if (name.size() > suffix.size() &&
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
    name.erase(name.size() - suffix.size());
  }
  return name;
}

// ---- Sign-in ----

ConnectResult TumblrAdapter::connect(PlatformTier tier, const FormValues& values,
                                     AdapterContext& context) {
  if (tier == PlatformTier::handoff) {
    const std::string name = formValue(values, "displayName");
    ConnectedAccount account;
    account.id = "tumblr:handoff:" + uuidV4();
    account.platformId = "tumblr";
    account.tier = PlatformTier::handoff;
    account.displayName = name.empty() ? "Tumblr (hand-off)" : name;
    account.createdAt = now();
    account.config = Json::object();
    return ConnectResult{.account = std::move(account), .secrets = {}};
  }
  if (tier != PlatformTier::byokApi) {
    throw ConnectException("Tumblr does not support the " + std::string(enumLabel(tier)) + " tier");
  }
  const std::string consumerKey = formValue(values, "consumerKey");
  const std::string secretKey = formValue(values, "consumerSecret");
  if (consumerKey.empty()) {
    throw ConnectException("Enter the OAuth Consumer Key of your Tumblr app", "consumerKey");
  }
  if (secretKey.empty()) {
    throw ConnectException("Enter the Secret Key of your Tumblr app", "consumerSecret");
  }
  const std::string token = formValue(values, "oauthToken");
  const std::string tokenSecret = formValue(values, "oauthTokenSecret");
  if (!token.empty() || !tokenSecret.empty()) {
    if (token.empty()) {
      throw ConnectException(
          "Paste the OAuth Token too, or clear the Token Secret to sign in with the browser",
          "oauthToken");
    }
    if (tokenSecret.empty()) {
      throw ConnectException(
          "Paste the OAuth Token Secret too, or clear the Token to sign in with the browser",
          "oauthTokenSecret");
    }
    return connectWithKeys(values, consumerKey, secretKey, token, tokenSecret, context);
  }
  return connectWithBrowser(values, consumerKey, secretKey, context);
}

ConnectResult TumblrAdapter::connectWithKeys(const FormValues& values,
                                             const std::string& consumerKey,
                                             const std::string& secretKey, const std::string& token,
                                             const std::string& tokenSecret,
                                             AdapterContext& context) {
  const OAuth1Credentials keys{.consumerKey = consumerKey,
                               .consumerSecret = secretKey,
                               .token = token,
                               .tokenSecret = tokenSecret};
  const OAuth1Signer signer(keys, settings_.clock);
  const std::string url = api_.userInfoEndpoint();
  Json info;
  try {
    info = context.http()
               .get(url, {.headers = {{"Accept", "application/json"}},
                          .signHeaders = [&] { return signer.headers("GET", url); }})
               .jsonMap();
  } catch (const HttpFailure& refused) {
    const int status = refused.response().statusCode;
    const auto said = TumblrApi::errorText(refused.response().jsonMap());
    const std::string detail = said ? " Tumblr said: \"" + *said + "\"." : std::string();
    if (status == 401) {
      throw ConnectException(
          "Tumblr did not accept the keys." + detail +
          " The OAuth Token and Token Secret must come from the API console for this same app "
          "(same Consumer Key and Secret Key): copy all four again. Also check that this "
          "device's date and time are right; Tumblr refuses signed requests from a clock that "
          "is off.");
    }
    throw ConnectException("Tumblr refused to list your blogs with these keys (HTTP " +
                           std::to_string(status) + ")." + detail + " Try again.");
  }
  ConnectedAccount account = accountFor(info, values, consumerKey);
  account.config["authMode"] = "oauth1";
  return ConnectResult{.account = std::move(account), .secrets = keys.toSecrets()};
}

namespace {

std::string oauthMessage(const OAuthException& failure, const std::string& redirect,
                         const TumblrHosts& hosts) {
  std::string said;
  for (const auto& part : {failure.error(), failure.description()}) {
    if (part && !part->empty()) said += (said.empty() ? "" : ": ") + *part;
  }
  const std::string detail = said.empty() ? std::string() : " Tumblr said: \"" + said + "\".";
  const std::string lower = asciiLower(said);
  if (lower.find("redirect") != std::string::npos) {
    const std::string host = urlHost(redirect);
    std::string hint;
    if (host == "localhost") {
      hint =
          " If your app lists http://127.0.0.1:52771/callback instead, type that into \"Redirect "
          "URI (advanced)\".";
    } else if (host == "127.0.0.1") {
      hint =
          " Tumblr does not accept 127.0.0.1 there: register http://localhost:52771/callback and "
          "clear \"Redirect URI (advanced)\".";
    }
    return "Tumblr refused the return address TOLVARA asked for: " + redirect +
           ". In your app at " + hosts.appRegistration +
           ", \"OAuth2 redirect URLs\" must contain exactly that address (same host, port and "
           "path). Save the app, then connect again." +
           hint + detail;
  }
  if (lower.find("access_denied") != std::string::npos) {
    return "You did not allow TOLVARA to access Tumblr.";
  }
  if (lower.find("client") != std::string::npos || lower.find("secret") != std::string::npos) {
    return "Tumblr did not accept the Consumer Key / Secret Key. Copy both again from " +
           hosts.appRegistration + "." + detail;
  }
  return "Tumblr sign-in failed." + (detail.empty() ? " " + failure.message() + "." : detail);
}

}  // namespace

ConnectResult TumblrAdapter::connectWithBrowser(const FormValues& values,
                                                const std::string& consumerKey,
                                                const std::string& secretKey,
                                                AdapterContext& context) {
  std::string redirect = formValue(values, "redirectUri");
  if (!redirect.empty()) {
    const auto parsed = Url::parse(redirect);
    if (!parsed || parsed->scheme.empty() || parsed->host.empty()) {
      throw ConnectException(
          "The redirect URI must be a full address such as http://localhost:52771/callback",
          "redirectUri");
    }
  } else {
    redirect = settings_.chooseRedirect(tumblrConnectSpecs(settings_.hosts).front());
    if (auto parsed = Url::parse(redirect)) {
      if (parsed->scheme != "http" && parsed->scheme != "https" && parsed->path.empty()) {
        parsed->path = "/";
        redirect = parsed->toString();
      } else if (parsed->scheme == "http" && parsed->host == "127.0.0.1") {
        // Tumblr refuses to save 127.0.0.1 addresses in an app, so ask for localhost.
        parsed->host = "localhost";
        redirect = parsed->toString();
      }
    }
  }
  if (!context.authBroker()) {
    throw ConnectException(
        "Connecting Tumblr needs a browser sign-in, which is not available here");
  }
  const OAuth2Client client = oauthClient(consumerKey, secretKey);
  try {
    const AuthorizationRequest request = client.buildAuthorizationUrl(redirect);
    const std::string landed = context.authBroker()->authorize(request.url, redirect);
    const std::string code = client.extractCode(landed, request);
    const OAuthTokens tokens = client.exchangeCode(context.http(), code, redirect, now());
    const Json info =
        context.http()
            .get(api_.userInfoEndpoint(), {.headers =
                                               [&] {
                                                 HttpHeaders headers =
                                                     tumblr::bearerHeader(tokens.accessToken);
                                                 headers["Accept"] = "application/json";
                                                 return headers;
                                               }()})
            .jsonMap();
    ConnectedAccount account = accountFor(info, values, consumerKey);
    account.config["authMode"] = "oauth2";
    account.config["redirectUri"] = redirect;
    AccountSecrets secrets = tokens.toSecrets();
    secrets["consumer_secret"] = secretKey;
    return ConnectResult{.account = std::move(account), .secrets = std::move(secrets)};
  } catch (const HttpFailure& refused) {
    throw ConnectException("Signed in, but Tumblr refused to list your blogs (HTTP " +
                           std::to_string(refused.response().statusCode) + "). Try again.");
  } catch (const OAuthException& refused) {
    throw ConnectException(oauthMessage(refused, redirect, settings_.hosts));
  }
}

ConnectedAccount TumblrAdapter::accountFor(const Json& userInfo, const FormValues& values,
                                           const std::string& consumerKey) const {
  const Json* response = lenient_json::at(userInfo, "response");
  const Json* user = response != nullptr ? lenient_json::at(*response, "user") : nullptr;
  const Json empty = Json::object();
  if (user == nullptr || !user->is_object()) user = &empty;
  std::vector<Blog> blogs;
  if (const Json* list = lenient_json::at(*user, "blogs"); list != nullptr && list->is_array()) {
    for (const Json& entry : *list) {
      // The name goes into the blog's addresses and the requests' paths: a blog whose name
      // could not is left out, as one without a name.
      const Json* name = lenient_json::at(entry, "name");
      if (!entry.is_object() || name == nullptr || !name->is_string() ||
          !usableBlogName(name->get<std::string>())) {
        continue;
      }
      Blog blog{.name = name->get<std::string>()};
      for (const auto& [key, into] : {std::pair{"uuid", &blog.uuid}, std::pair{"url", &blog.url},
                                      std::pair{"title", &blog.title}}) {
        const Json* value = lenient_json::at(entry, key);
        if (value == nullptr || value->is_null()) continue;
        if (!value->is_string()) {
          // Not what Tumblr documents; say so on the form rather than failing the sign-in with
          // a bare type error.
          throw ConnectException("Tumblr sent the blog " + blog.name + " without a readable " +
                                 key + ". Try again later.");
        }
        *into = value->get<std::string>();
      }
      if (!blog.uuid.empty() && !usableBlogId(blog.uuid)) {
        throw ConnectException("Tumblr sent the blog " + blog.name +
                               " without a readable uuid. Try again later.");
      }
      if (!checkedServerAddress(blog.url)) blog.url.clear();
      const Json* primary = lenient_json::at(entry, "primary");
      blog.primary = primary != nullptr && primary->is_boolean() && primary->get<bool>();
      blogs.push_back(std::move(blog));
    }
  }
  if (blogs.empty()) throw ConnectException("Your Tumblr account has no blogs to post to");

  const std::string typed = formValue(values, "blog");
  const std::string wanted = normalizeBlogName(typed);
  const Blog* chosen = nullptr;
  if (wanted.empty()) {
    for (const Blog& blog : blogs) {
      if (blog.primary) {
        chosen = &blog;
        break;
      }
    }
    if (chosen == nullptr) chosen = &blogs.front();
  } else {
    for (const Blog& blog : blogs) {
      if (asciiLower(blog.name) == wanted || asciiLower(blog.uuid) == wanted) {
        chosen = &blog;
        break;
      }
    }
    if (chosen == nullptr) {
      std::string names;
      for (const Blog& blog : blogs) names += (names.empty() ? "" : ", ") + blog.name;
      throw ConnectException("You have no blog called \"" + typed + "\". Your blogs: " + names,
                             "blog");
    }
  }

  ConnectedAccount account;
  account.id = "tumblr:" + (chosen->uuid.empty() ? chosen->name : chosen->uuid);
  account.platformId = "tumblr";
  account.tier = PlatformTier::byokApi;
  const std::string title = trimSpace(chosen->title);
  account.displayName =
      title.empty() || title == chosen->name ? chosen->name : title + " (" + chosen->name + ")";
  account.handle = chosen->name;
  account.avatarUrl = api_.avatarUrl(chosen->name);
  account.profileUrl = chosen->url.empty() ? api_.blogUrl(chosen->name) : chosen->url;
  account.createdAt = now();
  Json config = Json::object();
  config["consumerKey"] = consumerKey;
  config["blogName"] = chosen->name;
  if (!chosen->uuid.empty()) config["blogUuid"] = chosen->uuid;
  if (!chosen->url.empty()) config["blogUrl"] = chosen->url;
  if (auto userName = lenient_json::text(lenient_json::at(*user, "name"));
      userName && !userName->empty()) {
    config["userName"] = *userName;
  }
  Json names = Json::array();
  for (const Blog& blog : blogs) names.push_back(blog.name);
  config["blogNames"] = std::move(names);
  account.config = std::move(config);
  return account;
}

std::optional<AccountSecrets> TumblrAdapter::refreshSecrets(const ConnectedAccount& account,
                                                            const AccountSecrets& secrets,
                                                            AdapterContext& context) {
  if (account.tier != PlatformTier::byokApi || tumblr::usesOAuth1(account)) return std::nullopt;
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  if (!tokens) throw failure(PublishErrorKind::auth, kNotSignedIn);
  if (!tokens->isExpired(now())) return std::nullopt;
  const auto secret = secrets.find("consumer_secret");
  const std::string consumerKey = configText(account, "consumerKey");
  if (!tokens->refreshToken || secret == secrets.end() || consumerKey.empty()) {
    throw failure(PublishErrorKind::auth, kExpired);
  }
  try {
    const OAuthTokens renewed = oauthClient(consumerKey, secret->second)
                                    .refresh(context.http(), *tokens->refreshToken, now());
    return renewed.toSecrets(secrets);
  } catch (const OAuthException& refused) {
    throw AdapterException(refused.toRefreshError("Tumblr"));
  } catch (const std::exception& failed) {
    if (!TolvaraHttp::isTransportError(failed)) throw;
    throw AdapterException(PublishError{.kind = PublishErrorKind::network,
                                        .message = "Could not reach Tumblr to renew the sign-in: " +
                                                   TolvaraHttp::transportMessage(failed),
                                        .retryable = true,
                                        .raw = TolvaraHttp::transportDetails(failed)});
  }
}

// ---- Publishing ----

TumblrAdapter::Auth TumblrAdapter::authFor(const ConnectedAccount& account,
                                           const AccountSecrets& secrets, bool checkExpiry) const {
  if (tumblr::usesOAuth1(account)) {
    const auto keys = OAuth1Credentials::fromSecrets(secrets);
    if (!keys) {
      throw failure(PublishErrorKind::auth,
                    "The Tumblr keys of this account are missing. Reconnect Tumblr in Accounts "
                    "and paste the four keys again.");
    }
    return Auth{.headers = {}, .signer = OAuth1Signer(*keys, settings_.clock)};
  }
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  if (!tokens) throw failure(PublishErrorKind::auth, kNotSignedIn);
  if (checkExpiry && tokens->isExpired(now(), std::chrono::seconds(0))) {
    throw failure(PublishErrorKind::auth, kExpired);
  }
  return Auth{.headers = tumblr::bearerHeader(tokens->accessToken), .signer = std::nullopt};
}

Json TumblrAdapter::buildContent(const PostVariant& variant, const Json& mediaBlocks) const {
  LinkBudget budget;
  const std::string body = tumblr::bodyText(variant);
  const std::string title = trimSpace(variant.title.value_or(""));
  const std::string link = trimSpace(variant.link.value_or(""));
  const bool linkBlock = !link.empty() && !tumblr::containsLink(body, link);
  const auto type = tumblr::postType(variant);
  Json content = Json::array();
  const auto append = [&](const Json& blocks) {
    for (const Json& block : blocks) content.push_back(block);
  };
  const auto heading = [&] {
    if (!title.empty()) content.push_back(TumblrApi::textBlock(title, nullptr, "heading1"));
  };
  if (type == "quote") {
    append(mediaBlocks);
    append(TumblrApi::textBlocks(body, &budget, "quote"));
    if (auto source = tumblr::quoteSource(variant)) {
      content.push_back(TumblrApi::textBlock("\u2014 " + *source, &budget));
    }
    if (linkBlock) content.push_back(TumblrApi::linkBlock(link));
  } else if (type == "chat") {
    heading();
    std::istringstream lines(body);
    for (std::string line; std::getline(lines, line);) {
      if (!trimSpace(line).empty()) content.push_back(TumblrApi::chatBlock(line));
    }
    append(mediaBlocks);
    if (linkBlock) content.push_back(TumblrApi::linkBlock(link));
  } else if (type == "audio") {
    heading();
    const auto audio = tumblr::audioUrl(variant);
    if (audio) content.push_back(TumblrApi::audioBlock(*audio));
    append(mediaBlocks);
    append(TumblrApi::textBlocks(audio ? tumblr::withoutAudioLink(body, *audio) : body, &budget));
  } else {
    heading();
    if (variant.hasParagraphMedia() && mediaBlocks.size() == variant.media.size()) {
      for (const ParagraphSection& section : variant.paragraphSections()) {
        append(TumblrApi::textBlocks(section.text, &budget, std::nullopt, variant.blockStyles));
        for (const MediaAttachment& media : section.media) {
          const auto at = std::find(variant.media.begin(), variant.media.end(), media);
          if (at != variant.media.end()) content.push_back(mediaBlocks[at - variant.media.begin()]);
        }
      }
    } else {
      append(mediaBlocks);
      append(TumblrApi::textBlocks(body, &budget, std::nullopt, variant.blockStyles));
    }
    if (linkBlock) {
      const auto option = [&](const char* key) -> std::optional<std::string> {
        const auto value = variant.extraAs<std::string>(key);
        if (!value || trimSpace(*value).empty()) return std::nullopt;
        return trimSpace(*value);
      };
      content.push_back(TumblrApi::linkBlock(link, option("linkTitle"), option("linkDescription")));
    }
  }
  return content;
}

PublishResult TumblrAdapter::publishPost(const PostVariant& original,
                                         const ConnectedAccount& account,
                                         const AccountSecrets& secrets, AdapterContext& context) {
  const PostVariant variant = withAudioLinks(original, context, false, "Tumblr", true);
  if (account.tier == PlatformTier::handoff) {
    return PublishResult::failure(
        PublishError{.kind = PublishErrorKind::unsupported,
                     .message = "Hand-off Tumblr accounts are posted through Tumblr's own "
                                "composer"});
  }
  const Auth auth = authFor(account, secrets, true);
  const std::string blog = blogIdOf(account);
  if (blog.empty()) throw failure(PublishErrorKind::configuration, kNoBlog);
  const auto option = tumblr::stateOption(original);
  if (option && option->empty()) {
    return PublishResult::failure(PublishError{
        .kind = PublishErrorKind::validation,
        .message = "Unknown Tumblr post state \"" + *original.extraAs<std::string>("state") +
                   "\"; use published, queue, draft or private"});
  }

  std::vector<MediaAttachment> files;
  for (const MediaAttachment& media : variant.media) {
    if (variant.article && media.isAudio()) continue;
    files.push_back(media);
  }
  std::vector<TumblrUpload> uploads;
  Json mediaBlocks = Json::array();
  std::vector<ArticleAsset> assets;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const MediaAttachment& media = files[i];
    context.progress(std::string("Preparing ") + (media.isVideo() ? "video" : "image") + " " +
                     std::to_string(i + 1) + " of " + std::to_string(files.size()));
    const MediaFile file = context.mediaFile(media);
    const std::string identifier = "media" + std::to_string(i);
    uploads.push_back(
        TumblrUpload{.partName = identifier,
                     .path = file.path,
                     .fileName = media.fileName.value_or(identifier + extensionOf(media.mimeType)),
                     .mimeType = media.mimeType});
    if (media.isVideo()) {
      mediaBlocks.push_back(
          Json{{"type", "video"}, {"media", TumblrApi::mediaObject(media, identifier)}});
    } else {
      mediaBlocks.push_back(TumblrApi::imageBlock(media, identifier));
    }
    assets.push_back(ArticleAsset{.media = media, .url = "", .remoteId = identifier});
  }

  Json post = Json::object();
  if (variant.article) {
    for (ArticleAsset& hosted : hostArticleAudio(variant, context, "Tumblr")) {
      assets.push_back(std::move(hosted));
    }
    const Json rendered =
        renderNpf(*variant.article, ArticleAssets(assets), "Tumblr", variant.title.value_or(""))
            .json();
    post["content"] = rendered.contains("content") ? rendered.at("content") : Json::array();
    if (rendered.contains("layout")) post["layout"] = rendered.at("layout");
  } else {
    post["content"] = buildContent(variant, mediaBlocks);
  }

  std::string state = tumblr::effectiveState(variant);
  std::optional<Timestamp> queueAt;
  if (variant.scheduledAt && *variant.scheduledAt > now() &&
      (state == "published" || state == "queue")) {
    state = "queue";
    queueAt = variant.scheduledAt;
  }
  post["state"] = state;
  if (queueAt) post["publish_on"] = formatTimestamp(*queueAt);
  if (auto tags = TumblrApi::tagsField(variant.tags)) post["tags"] = *tags;
  if (auto source = tumblr::sourceUrl(variant)) post["source_url"] = *source;
  if (variant.article) {
    const std::string slug = trimSpace(variant.article->slug.value_or(""));
    if (!slug.empty()) post["slug"] = slug;
  }

  HttpHeaders headers = auth.headers;
  headers["Accept"] = "application/json";
  const std::string url = api_.postsEndpoint(blog);
  TolvaraResponse answer;
  if (uploads.empty()) {
    answer = context.creating("Publishing to Tumblr", [&] {
      return context.http().postJson(url, post,
                                     {.headers = headers, .signHeaders = auth.sign("POST", url)});
    });
  } else {
    const std::string message = "Uploading " + std::to_string(uploads.size()) + " file" +
                                (uploads.size() == 1 ? "" : "s") + " to Tumblr";
    context.uploadingAll(message);
    const TumblrMultipart body = TumblrApi::multipart(post, uploads);
    headers["Content-Type"] = body.contentType;
    answer = context.creating(
        message,
        [&] {
          return context.http().send(
              "POST", url,
              {.headers = headers, .signHeaders = auth.sign("POST", url), .body = body.body});
        },
        CreateOptions{.uploads = true});
  }

  // Tumblr made the post: an answer that does not name it by a usable id leaves it live but
  // unknown here, and a Retry could post it twice.
  const auto id = TumblrApi::createdId(answer.jsonMap());
  if (!id) {
    return PublishResult::failure(
        context.outcomeUnknownError("Tumblr accepted the post but did not return its id (HTTP " +
                                    std::to_string(answer.statusCode) + "): " + answer.body()));
  }
  if (!checkedServerId(*id)) return PublishResult::failure(refusedPostIdError(context, *id));
  std::string blogName = configText(account, "blogName");
  if (blogName.empty()) blogName = account.handle.value_or("");
  if (!usableBlogName(blogName)) blogName.clear();
  if (queueAt) {
    return PublishResult::scheduled(
        *id, *queueAt,
        PublishScheduledDetails{.remoteUrl = blogName.empty() ? account.profileUrl
                                                              : api_.blogUrl(blogName)});
  }
  if (state == "published" || state == "private") {
    PublishOkDetails details;
    if (!blogName.empty()) details.remoteUrl = api_.postUrl(blogName, percentEncode(*id));
    return PublishResult::ok(*id, details, settings_.clock);
  }
  PublishResult result = PublishResult::ok(*id, {}, settings_.clock);
  result.publishedAt.reset();
  return result;
}

void TumblrAdapter::cancelHeldPost(const PublishResult& held, const ConnectedAccount& account,
                                   const AccountSecrets& secrets, AdapterContext& context) {
  if (account.tier != PlatformTier::byokApi) {
    throw failure(PublishErrorKind::unsupported,
                  "Hand-off Tumblr accounts have no scheduled posts to remove");
  }
  const Auth auth = authFor(account, secrets, false);
  const std::string id = trimSpace(held.remoteId.value_or(""));
  if (id.empty()) {
    throw failure(PublishErrorKind::configuration,
                  "TOLVARA does not know which Tumblr post holds this schedule; delete it from "
                  "your blog's queue on tumblr.com");
  }
  const std::string blog = blogIdOf(account);
  if (blog.empty()) throw failure(PublishErrorKind::configuration, kNoBlog);
  const std::string url = api_.deleteEndpoint(blog);
  const FormFields form{{"id", id}};
  HttpHeaders headers = auth.headers;
  headers["Accept"] = "application/json";
  try {
    (void)context.http().postForm(
        url, form, {.headers = headers, .signHeaders = auth.sign("POST", url, form)});
  } catch (const HttpFailure& refused) {
    if (refused.response().statusCode != 404) {
      throw AdapterException(
          TumblrApi::mapFailure(refused, "Removing the scheduled Tumblr post", context.clock()));
    }
    if (held.scheduledFor && now() > *held.scheduledFor + std::chrono::minutes(5)) {
      throw AdapterException(PublishError{
          .kind = PublishErrorKind::platform,
          .message = "Tumblr no longer has the scheduled post under its original id. It was due "
                     "at " +
                     formatTimestamp(*held.scheduledFor) +
                     ", so it may already be live; check your blog before posting it again.",
          .statusCode = 404,
          .raw = refused.body()});
    }
    context.log().info("Tumblr post " + id + " was already gone from the queue");
  } catch (const std::exception& failed) {
    if (!TolvaraHttp::isTransportError(failed)) throw;
    throw AdapterException(
        PublishError{.kind = PublishErrorKind::network,
                     .message = "Could not reach Tumblr to remove the scheduled post: " +
                                TolvaraHttp::transportMessage(failed),
                     .retryable = true,
                     .raw = TolvaraHttp::transportDetails(failed)});
  }
}

PublishError TumblrAdapter::failureError(const std::exception& failed, const FailureSite& site,
                                         AdapterContext& context) const {
  if (const auto* answered = dynamic_cast<const HttpFailure*>(&failed)) {
    return TumblrApi::mapFailure(*answered, "Posting to Tumblr", context.clock());
  }
  if (dynamic_cast<const JsonReadError*>(&failed) != nullptr ||
      dynamic_cast<const Json::exception*>(&failed) != nullptr) {
    return PublishError{
        .kind = PublishErrorKind::platform,
        .message =
            std::string("Tumblr sent a response TOLVARA did not understand: ") + failed.what()};
  }
  if (auto transport = transportPublishError(failed, "Could not reach Tumblr: ", site.live)) {
    return *transport;
  }
  return PlatformAdapter::failureError(failed, site, context);
}

}  // namespace tolvara
