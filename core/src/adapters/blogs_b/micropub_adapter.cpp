#include "adapters/blogs_b/micropub_adapter.h"

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/audio_links.h"
#include "adapters/blogs_b/blogs_common.h"
#include "adapters/blogs_b/micropub_descriptor.h"
#include "adapters/local_dev_host.h"
#include "adapters/server_id.h"
#include "adapters/sign_in_policies.h"
#include "article/article_render.h"
#include "article/semantic_html_renderer.h"
#include "auth/oauth2_client.h"
#include "auth/oauth_exception.h"
#include "auth/oauth_tokens.h"
#include "handoff/handoff_plan.h"
#include "media_hosts/media_host.h"
#include "model/post_variant.h"
#include "text/text_block_markdown.h"
#include "util/bounded_text.h"
#include "util/percent_encoding.h"
#include "util/url.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

// A note's title and words as the site gets them: a title set for the post as it is; else a
// document's own title (its opening top-level heading, with words below it) becomes the entry's
// name, as blogs take a title, rather than a "#" heading inside its content.
struct NamedWords {
  std::string title;
  std::string text;
};

NamedWords micropubNamedWords(const PostVariant& variant) {
  NamedWords out{trimSpace(variant.title.value_or("")), variant.text};
  if (!out.title.empty() || variant.blockStyles.empty()) return out;
  const std::string text = trimSpaceStart(variant.text);
  const std::size_t end = text.find("\n\n");
  if (end == std::string::npos) return out;
  const std::string first = text.substr(0, end);
  const TextBlockStyle* style = text_block_styles::find(variant.blockStyles, first);
  if (!style || style->kind != TextBlockKind::heading || style->htmlLevel() != 1) return out;
  std::string rest = trimSpaceStart(std::string_view(text).substr(end + 2));
  if (isBlank(rest)) return out;
  return NamedWords{text_block_styles::blockKey(first), std::move(rest)};
}

using blogs_common::blogList;
using blogs_common::blogMap;
using blogs_common::blogStr;
using blogs_common::blogStrings;
using blogs_common::member;

constexpr std::chrono::seconds kFileUploadTimeout{300};

AdapterException micropubFailure(PublishErrorKind kind, std::string message,
                                 std::optional<std::string> raw = std::nullopt) {
  return AdapterException(PublishError{
      .kind = kind, .message = std::move(message), .retryable = false, .raw = std::move(raw)});
}

HttpHeaders bearer(const std::string& token) {
  return {{"Authorization", "Bearer " + token}, {"Accept", "application/json"}};
}

std::string valueOf(const FormValues& values, const char* key) {
  const auto found = values.find(key);
  return found == values.end() ? std::string() : found->second;
}

bool configFlag(const ConnectedAccount& account, const char* key) {
  const Json* value = member(account.config, key);
  return value && value->is_boolean() && value->get<bool>();
}

// The "location" of a created post, else the answer's "url" or "preview".
std::string createdAddress(const TolvaraResponse& answer, const Url& endpoint) {
  if (const auto location = answer.header("location"); location && !trimSpace(*location).empty()) {
    if (const auto resolved = resolveUrl(endpoint, trimSpace(*location))) {
      return resolved->toString();
    }
  }
  const Json created = answer.jsonMap();
  if (auto url = blogStr(member(created, "url"))) return *url;
  if (auto preview = blogStr(member(created, "preview"))) return *preview;
  throw micropubFailure(PublishErrorKind::platform,
                        "Your site accepted the post (HTTP " + std::to_string(answer.statusCode) +
                            ") but did not say where it is",
                        boundedText(answer.body(), 600));
}

void addArray(FormPairs& pairs, const std::string& key, const std::vector<std::string>& values) {
  if (values.size() == 1) {
    pairs.emplace_back(key, values.front());
    return;
  }
  for (const auto& value : values) pairs.emplace_back(key + "[]", value);
}

void addExtras(FormPairs& pairs, const PostVariant& variant, const ConnectedAccount& account) {
  auto status = blogStr(member(variant.extra, "postStatus"));
  if (!status) {
    const Json* draft = member(variant.extra, "draft");
    if (draft && draft->is_boolean() && draft->get<bool>()) status = "draft";
  }
  if (status) pairs.emplace_back("post-status", *status);
  if (const auto slug = blogStr(member(variant.extra, "slug")))
    pairs.emplace_back("mp-slug", *slug);
  const std::vector<std::string> targets = variant.extra.contains("syndicateTo")
                                               ? blogStrings(member(variant.extra, "syndicateTo"))
                                               : blogStrings(member(account.config, "syndicateTo"));
  for (const auto& target : targets) pairs.emplace_back("mp-syndicate-to[]", target);
  auto destination = blogStr(member(variant.extra, "destination"));
  if (!destination) destination = blogStr(member(account.config, "destination"));
  if (destination) pairs.emplace_back("mp-destination", *destination);
}

// Sends one file to the media endpoint, streamed from disk; answers its address there.
std::string uploadMedia(const Url& mediaEndpoint, const std::string& token,
                        const MediaAttachment& media, std::size_t number, std::size_t count,
                        AdapterContext& context) {
  context.uploading(media, std::string("Uploading ") + (media.isVideo() ? "video" : "image") + " " +
                               std::to_string(number) + " of " + std::to_string(count));
  const std::string label = "Media upload " + std::to_string(number) + "/" + std::to_string(count);
  const MediaFile file = context.mediaFile(media);
  // Every upload makes a file on the user's public site, so it is a create: one whose answer was
  // lost, or taken without saying where the file is, leaves the target unconfirmed and is never
  // sent again by itself.
  return blogs_common::guardBlog(
      label,
      [&] {
        return context.creating(
            label,
            [&] {
              const TolvaraResponse answer =
                  context.http().send("POST", mediaEndpoint.toString(),
                                      {.fields = FormFields{},
                                       .files = std::vector<HttpFilePart>{HttpFilePart{
                                           .field = "file",
                                           .filename = blogs_common::blogFileName(media),
                                           .contentType = media.mimeType,
                                           .file = file.path}},
                                       .headers = bearer(token),
                                       .timeout = kFileUploadTimeout});
              std::optional<std::string> address = answer.header("location");
              if (!address) address = blogStr(member(answer.jsonMap(), "url"));
              const auto resolved = address && !trimSpace(*address).empty()
                                        ? resolveUrl(mediaEndpoint, trimSpace(*address))
                                        : std::nullopt;
              if (!resolved) {
                throw micropubFailure(PublishErrorKind::platform,
                                      label + ": your media endpoint returned no file URL",
                                      boundedText(answer.body(), 600));
              }
              return resolved->toString();
            },
            CreateOptions{.countsAsPosted = false, .uploads = true});
      },
      [&](const HttpFailure& failure) { return micropubError(failure, label); });
}

std::optional<Url> storedEndpoint(const ConnectedAccount& account, const char* key) {
  const std::string text = account.configString(key);
  if (text.empty()) return std::nullopt;
  auto url = Url::parse(text);
  if (!url || url->host.empty()) {
    throw micropubFailure(PublishErrorKind::configuration,
                          "The stored Micropub address is not valid; reconnect the account");
  }
  // Never send the token in clear, whatever an older or edited account holds.
  if (!isSecureOrLocalDevAddress(*url)) {
    throw micropubFailure(PublishErrorKind::configuration,
                          "Your site's " + std::string(key) + " on " + url->host +
                              " does not use https; reconnect the account");
  }
  return url;
}

struct SignedIn {
  OAuthTokens tokens;
  std::string clientId;
};

std::string clientIdFor(const std::string& value, const std::string& redirect) {
  const std::string typed = trimSpace(value);
  if (typed.empty() || typed == kTolvaraWebPage) {
    return micropubLoopbackClientId(redirect).value_or(kTolvaraWebPage);
  }
  auto url = Url::parse(typed);
  if (!url || (url->scheme != "https" && url->scheme != "http") || url->host.empty() ||
      url->fragment) {
    throw ConnectException("The client id must be an http(s) URL without a #fragment", "clientId");
  }
  if (url->path.empty()) url->path = "/";
  return url->toString();
}

std::string oauthReason(const OAuthException& failure) {
  if (failure.description() && !failure.description()->empty()) return *failure.description();
  if (failure.error() && !failure.error()->empty()) return *failure.error();
  return failure.message();
}

SignedIn indieAuthSignIn(const MicropubDiscovery& found, const std::string& clientIdValue,
                         AdapterContext& context) {
  const std::string redirect = chooseRedirectUri(true, true);
  const std::string clientId = clientIdFor(clientIdValue, redirect);
  const OAuth2Client client{.authorizationEndpoint = found.authorizationEndpoint->toString(),
                            .tokenEndpoint = found.tokenEndpoint->toString(),
                            .clientId = clientId,
                            .scopes = {"create", "media", "profile"},
                            .usePkce = true,
                            .clientAuth = ClientAuth::body,
                            .extraAuthorizationParams = {{"me", found.me.toString()}}};
  const AuthorizationRequest request = client.buildAuthorizationUrl(redirect);
  context.progress("Waiting for you to approve TOLVARA on " + found.authorizationEndpoint->host);
  const std::string callback = context.authBroker()->authorize(request.url, redirect);

  std::optional<std::string> iss;
  if (const auto answer = Url::parse(callback)) {
    for (const auto& [key, value] : answer->queryParameters()) {
      if (key == "iss") {
        iss = value;
        break;
      }
    }
  }
  if (((found.issuer && iss) || found.issuerParameterSupported) && iss != found.issuer) {
    throw ConnectException(
        "The sign-in answer came from a different server than expected (issuer mismatch). "
        "Please try again.");
  }
  std::string code;
  try {
    code = client.extractCode(callback, request);
  } catch (const OAuthException& failure) {
    if (failure.error() == "access_denied") {
      throw AuthCancelled("You did not approve TOLVARA on your site");
    }
    throw ConnectException("Sign-in failed: " + oauthReason(failure));
  }
  context.progress("Fetching the access token");
  try {
    return {client.exchangeCode(context.http(), code, redirect, context.now(), request.pkce),
            clientId};
  } catch (const OAuthException& failure) {
    throw ConnectException("Your token endpoint refused the sign-in: " + oauthReason(failure));
  } catch (const HttpFailure& failure) {
    throw ConnectException("Your token endpoint answered HTTP " +
                           std::to_string(failure.response().statusCode) + ".");
  }
}

Json queryConfig(const Url& endpoint, const std::string& token, AdapterContext& context) {
  context.progress("Reading your Micropub configuration");
  Url address = endpoint;
  QueryParameters parameters;
  for (auto& pair : endpoint.queryParameters()) {
    if (pair.first != "q") parameters.push_back(std::move(pair));
  }
  parameters.emplace_back("q", "config");
  address.query = encodeQuery(parameters);
  try {
    return context.http().get(address.toString(), {.headers = bearer(token)}).jsonMap();
  } catch (const HttpFailure& failure) {
    const int status = failure.response().statusCode;
    if (status == 401 || status == 403) {
      throw ConnectException(
          "Your Micropub endpoint rejected the token. Create a new one and try again.", "token");
    }
    context.log().info("q=config failed with HTTP " + std::to_string(status) +
                       "; continuing without it");
    return Json::object();
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const ConnectException&) {
    throw;
  } catch (const std::exception& failure) {
    throw ConnectException("Could not reach your Micropub endpoint " + endpoint.host + ": " +
                           failure.what());
  }
}

Json configTargets(const Json* value) {
  Json out = Json::array();
  for (const Json& entry : blogList(value)) {
    const Json map = blogMap(entry);
    const auto uid = blogStr(member(map, "uid"));
    if (!uid) continue;
    out.push_back(Json{{"uid", *uid}, {"name", blogStr(member(map, "name")).value_or(*uid)}});
  }
  return out;
}

}  // namespace

std::optional<std::string> micropubLoopbackClientId(const std::string& redirect) {
  const auto url = Url::parse(redirect);
  if (!url || url->scheme != "http" || (url->host != "127.0.0.1" && url->host != "::1")) {
    return std::nullopt;
  }
  Url id;
  id.scheme = "http";
  id.hasAuthority = true;
  id.host = url->host;
  id.port = url->port;
  id.path = "/";
  return id.toString();
}

PlatformDescriptor MicropubAdapter::makeDescriptor() const {
  return micropubDescriptor();
}

std::vector<ConnectSpec> MicropubAdapter::connectSpecs() const {
  return micropubConnectSpecs();
}

SignInPolicy MicropubAdapter::signInPolicyFor(const ConnectedAccount& account) const {
  return sign_in_policies::micropub(account);
}

// ---- Sign-in ----

ConnectResult MicropubAdapter::connect(PlatformTier, const FormValues& values,
                                       AdapterContext& context) {
  Url site = canonicalMe(valueOf(values, "me"));
  const std::string pasted = trimSpace(valueOf(values, "token"));
  const std::string typedHost = site.host;
  const MicropubDiscovery found = discoverMicropub(site, context);
  site = found.me;
  for (const auto& [endpoint, role] : std::vector<std::pair<std::optional<Url>, std::string>>{
           {found.micropubEndpoint, "Micropub endpoint"},
           {found.authorizationEndpoint, "sign-in (authorization) endpoint"},
           {found.tokenEndpoint, "token endpoint"},
           {found.revocationEndpoint, "token revocation endpoint"}}) {
    requireSecureEndpoint(endpoint, role, typedHost);
  }

  OAuthTokens tokens;
  std::optional<Url> micropubEndpoint = found.micropubEndpoint;
  Json profile = Json::object();
  std::string authMethod;
  std::optional<std::string> clientId;
  if (!pasted.empty()) {
    tokens.accessToken = pasted;
    tokens.tokenType = "Bearer";
    if (!micropubEndpoint && isMicroblogHost(site.host)) {
      micropubEndpoint = Url::parse(kMicroblogMicropubEndpoint);
    }
    authMethod = "token";
  } else {
    if (!found.authorizationEndpoint || !found.tokenEndpoint) {
      throw ConnectException(typedHost +
                                 " does not advertise IndieAuth (no authorization or token "
                                 "endpoint). Install IndieAuth on your site, or paste an app "
                                 "token.",
                             "me");
    }
    SignedIn signedIn = indieAuthSignIn(found, valueOf(values, "clientId"), context);
    tokens = std::move(signedIn.tokens);
    clientId = signedIn.clientId;
    profile = blogMap(member(tokens.raw, "profile"));
    if (const auto returned = blogStr(member(tokens.raw, "me"))) {
      const Url returnedSite = canonicalMe(*returned);
      if (returnedSite.toString() != site.toString()) {
        const MicropubDiscovery other = discoverMicropub(returnedSite, context);
        const auto text = [](const std::optional<Url>& url) {
          return url ? std::optional<std::string>(url->toString()) : std::nullopt;
        };
        if (text(other.authorizationEndpoint) != text(found.authorizationEndpoint)) {
          throw ConnectException("The sign-in returned " + returnedSite.host +
                                 ", which does not use the same IndieAuth server as " + typedHost +
                                 ". Connect with " + returnedSite.toString() + " instead.");
        }
        requireSecureEndpoint(other.micropubEndpoint, "Micropub endpoint", returnedSite.host);
        if (other.micropubEndpoint) micropubEndpoint = other.micropubEndpoint;
        site = returnedSite;
      }
    }
    authMethod = "indieauth";
  }
  if (!micropubEndpoint) {
    throw ConnectException(
        typedHost + " does not advertise a Micropub endpoint (rel=\"micropub\").", "me");
  }

  const Json config = queryConfig(*micropubEndpoint, tokens.accessToken, context);
  std::optional<Url> mediaEndpoint;
  if (const auto media = blogStr(member(config, "media-endpoint"))) {
    mediaEndpoint = resolveUrl(*micropubEndpoint, *media);
    requireSecureEndpoint(mediaEndpoint, "media endpoint", typedHost);
  }

  ConnectedAccount account;
  account.id = "micropub:" + site.toString();
  account.platformId = "micropub";
  account.tier = PlatformTier::openApi;
  account.enabled = true;
  account.createdAt = context.now();
  const auto name = blogStr(member(profile, "name"));
  account.displayName = name ? *name + " (" + site.host + ")" : site.host;
  account.handle = site.host + (site.path == "/" ? "" : site.path);
  account.avatarUrl = blogStr(member(profile, "photo"));
  account.profileUrl = site.toString();
  Json stored{{"me", site.toString()}, {"micropubEndpoint", micropubEndpoint->toString()}};
  if (mediaEndpoint) stored["mediaEndpoint"] = mediaEndpoint->toString();
  stored["authMethod"] = authMethod;
  if (clientId) stored["clientId"] = *clientId;
  if (found.authorizationEndpoint) {
    stored["authorizationEndpoint"] = found.authorizationEndpoint->toString();
  }
  if (found.tokenEndpoint) stored["tokenEndpoint"] = found.tokenEndpoint->toString();
  if (found.revocationEndpoint) {
    stored["revocationEndpoint"] = found.revocationEndpoint->toString();
  }
  if (found.issuer) stored["issuer"] = *found.issuer;
  stored["microblog"] = isMicroblogHost(site.host) || micropubEndpoint->host == kMicroblogDomain;
  stored["syndicateTargets"] = configTargets(member(config, "syndicate-to"));
  stored["destinations"] = configTargets(member(config, "destination"));
  if (const Json* types = member(config, "post-types"); types && types->is_array()) {
    Json list = Json::array();
    for (const Json& entry : *types) {
      if (auto type = blogStr(member(blogMap(entry), "type"))) list.push_back(*type);
    }
    stored["postTypes"] = list;
  }
  account.config = stored;
  return ConnectResult{.account = account, .secrets = tokens.toSecrets()};
}

std::optional<AccountSecrets> MicropubAdapter::refreshSecrets(const ConnectedAccount& account,
                                                              const AccountSecrets& secrets,
                                                              AdapterContext& context) {
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  if (!tokens) {
    throw micropubFailure(PublishErrorKind::auth,
                          "No Micropub token stored; reconnect the account");
  }
  if (!tokens->isExpired(context.now())) return std::nullopt;
  const std::string tokenEndpoint = account.configString("tokenEndpoint");
  if (!tokens->refreshToken || tokens->refreshToken->empty() || tokenEndpoint.empty()) {
    throw micropubFailure(PublishErrorKind::auth,
                          "Your site's access token expired; reconnect the account");
  }
  try {
    (void)storedEndpoint(account, "tokenEndpoint");
    const OAuth2Client client{
        .authorizationEndpoint = account.configString("authorizationEndpoint", tokenEndpoint),
        .tokenEndpoint = tokenEndpoint,
        .clientId = account.configString("clientId", kTolvaraWebPage),
        .usePkce = true,
        .clientAuth = ClientAuth::body};
    const OAuthTokens renewed =
        client.refresh(context.http(), *tokens->refreshToken, context.now());
    AccountSecrets out = renewed.toSecrets(secrets);
    if (!renewed.expiresAt) out.erase("expires_at");
    return out;
  } catch (const OAuthException& failure) {
    throw AdapterException(failure.toRefreshError("Your site"));
  } catch (const AdapterException&) {
    throw;
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const std::exception& failure) {
    throw AdapterException(PublishError{.kind = PublishErrorKind::network,
                                        .message = "Could not renew the Micropub token",
                                        .retryable = true,
                                        .raw = TolvaraHttp::transportDetails(failure)});
  }
}

void MicropubAdapter::disconnect(const ConnectedAccount& account, const AccountSecrets& secrets,
                                 AdapterContext& context) {
  if (account.configString("authMethod") != "indieauth") return;
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  if (!tokens) return;
  try {
    if (const auto revocation = storedEndpoint(account, "revocationEndpoint")) {
      (void)context.http().postForm(revocation->toString(), {{"token", tokens->accessToken}},
                                    {.throwOnError = false});
    } else if (const auto tokenEndpoint = storedEndpoint(account, "tokenEndpoint")) {
      (void)context.http().postForm(tokenEndpoint->toString(),
                                    {{"action", "revoke"}, {"token", tokens->accessToken}},
                                    {.throwOnError = false});
    }
  } catch (const AdapterException& failure) {
    context.log().warn("Could not revoke the Micropub token: " + failure.error().message);
  } catch (const std::exception& failure) {
    context.log().warn(std::string("Could not revoke the Micropub token: ") + failure.what());
  }
}

// ---- Publishing ----

PublishResult MicropubAdapter::publishPost(const PostVariant& variant,
                                           const ConnectedAccount& account,
                                           const AccountSecrets& secrets, AdapterContext& context) {
  try {
    const PostVariant linked = withAudioLinks(variant, context, false, "Micropub");
    return publishSteps(linked, account, secrets, context);
  } catch (const AdapterException& failure) {
    context.log().warn("Micropub publish failed: " + failure.error().message);
    throw;
  }
}

PublishResult MicropubAdapter::publishSteps(const PostVariant& variant,
                                            const ConnectedAccount& account,
                                            const AccountSecrets& secrets,
                                            AdapterContext& context) {
  const auto endpoint = storedEndpoint(account, "micropubEndpoint");
  if (!endpoint) {
    throw micropubFailure(PublishErrorKind::configuration,
                          "No Micropub endpoint stored; reconnect the account");
  }
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  if (!tokens || tokens->accessToken.empty()) {
    throw micropubFailure(PublishErrorKind::auth,
                          "No Micropub token stored; reconnect the account");
  }
  const std::string& token = tokens->accessToken;
  for (const auto& issue : validate(variant, account)) {
    if (issue.severity == IssueSeverity::error) {
      throw micropubFailure(PublishErrorKind::validation, issue.message);
    }
  }
  const auto mediaEndpoint = storedEndpoint(account, "mediaEndpoint");
  const NamedWords named = micropubNamedWords(variant);
  const std::string& title = named.title;
  const auto mapper = [](const HttpFailure& failure) {
    return micropubError(failure, "Micropub post");
  };

  if (variant.article) {
    const std::size_t count = variant.media.size();
    std::vector<ArticleAsset> assets;
    for (std::size_t i = 0; i < count; ++i) {
      const MediaAttachment& media = variant.media[i];
      if (mediaEndpoint) {
        assets.push_back(
            ArticleAsset{.media = media,
                         .url = uploadMedia(*mediaEndpoint, token, media, i + 1, count, context)});
        continue;
      }
      const auto& host = context.mediaHost();
      if (!host) {
        throw micropubFailure(PublishErrorKind::configuration,
                              "Your site has no media endpoint, so the article's files must be on "
                              "a media host first. Set one up in Settings > Media hosting.");
      }
      context.uploading(media, "Uploading file " + std::to_string(i + 1) + " of " +
                                   std::to_string(count) + " to " + host->name());
      assets.push_back(
          ArticleAsset{.media = media, .url = hostPermanently(*host, media, "Micropub", context)});
    }
    const ArticleAssets all(std::move(assets));
    const ArticleDocument& article = *variant.article;
    const std::string html =
        renderSemanticHtml(
            article, all,
            ArticleFieldSupport{.cover = true, .excerpt = true, .slug = true, .drafts = true},
            "Micropub (IndieWeb / Micro.blog)")
            .text();
    FormPairs pairs;
    addExtras(pairs, variant, account);
    const auto hasKey = [&](const char* key) {
      return std::any_of(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == key; });
    };
    if (!hasKey("post-status") && article.status == ArticleStatus::draft) {
      pairs.emplace_back("post-status", "draft");
    }
    if (!hasKey("mp-slug")) {
      if (const auto slug = articleText(article.slug))
        pairs.emplace_back("mp-slug", trimSpace(*slug));
    }
    Json properties = Json::object();
    if (!html.empty()) properties["content"] = Json::array({Json{{"html", html}}});
    if (!title.empty()) properties["name"] = Json::array({title});
    if (const auto excerpt = articleText(article.excerpt)) {
      properties["summary"] = Json::array({*excerpt});
    }
    if (!variant.tags.empty()) properties["category"] = variant.tags;
    if (article.cover) {
      const ArticleAsset* asset = all.find(article.cover->mediaId);
      if (asset && asset->media.isImage()) {
        properties["featured"] = Json::array({asset->url});
        const std::string alt = article.cover->altFor(asset->media);
        properties["photo"] = alt.empty()
                                  ? Json::array({asset->url})
                                  : Json::array({Json{{"value", asset->url}, {"alt", alt}}});
      }
    }
    for (const auto& [key, value] : pairs) {
      const std::string name = key.ends_with("[]") ? key.substr(0, key.size() - 2) : key;
      if (!properties.contains(name)) properties[name] = Json::array();
      properties[name].push_back(value);
    }
    const Json body{{"type", Json::array({"h-entry"})}, {"properties", properties}};
    const TolvaraResponse answer = blogs_common::guardBlog(
        "Micropub post",
        [&] {
          return context.creating("Posting the article to " + endpoint->host, [&] {
            HttpHeaders headers = bearer(token);
            headers["Content-Type"] = "application/json; charset=utf-8";
            return context.http().send("POST", endpoint->toString(),
                                       {.bytes = body.dump(), .headers = headers});
          });
        },
        mapper);
    const std::string address = createdAddress(answer, *endpoint);
    context.log().info("Posted the article to " + endpoint->host + ": " + address);
    return PublishResult::ok(address, {.remoteUrl = address}, context.clock());
  }

  std::vector<MediaAttachment> images;
  std::vector<MediaAttachment> videos;
  for (const auto& media : variant.media) {
    if (media.isImage()) {
      images.push_back(media);
    } else if (media.isVideo()) {
      videos.push_back(media);
    }
  }
  FormPairs pairs{{"h", "entry"}};
  if (!trimSpace(named.text).empty()) {
    pairs.emplace_back("content", textBlocksToMarkdown(named.text, variant.blockStyles));
  }
  if (!title.empty()) pairs.emplace_back("name", title);
  for (const auto& tag : variant.tags) pairs.emplace_back("category[]", tag);

  std::vector<HttpFilePart> files;
  if (mediaEndpoint) {
    const std::size_t count = variant.media.size();
    std::size_t number = 0;
    std::vector<std::string> imageUrls;
    std::vector<std::string> videoUrls;
    for (const auto& image : images) {
      imageUrls.push_back(uploadMedia(*mediaEndpoint, token, image, ++number, count, context));
    }
    for (const auto& video : videos) {
      videoUrls.push_back(uploadMedia(*mediaEndpoint, token, video, ++number, count, context));
    }
    addArray(pairs, "photo", imageUrls);
    addArray(pairs, "video", videoUrls);
  } else {
    // Streamed from disk as the request is sent: a video never sits in memory whole.
    const auto part = [&](const MediaAttachment& media, const std::string& field) {
      files.push_back(HttpFilePart{.field = field,
                                   .filename = blogs_common::blogFileName(media),
                                   .contentType = media.mimeType,
                                   .file = context.mediaFile(media).path});
    };
    for (const auto& image : images) part(image, images.size() > 1 ? "photo[]" : "photo");
    for (const auto& video : videos) part(video, videos.size() > 1 ? "video[]" : "video");
  }
  if (std::any_of(images.begin(), images.end(),
                  [](const auto& image) { return !isBlank(image.altText.value_or("")); })) {
    std::vector<std::string> alts;
    for (const auto& image : images) alts.push_back(trimSpace(image.altText.value_or("")));
    addArray(pairs, "mp-photo-alt", alts);
  }
  addExtras(pairs, variant, account);

  const bool withFiles = !files.empty();
  const std::string message =
      withFiles ? "Uploading the post with " + std::to_string(files.size()) + " file(s)"
                : "Posting to " + endpoint->host;
  if (withFiles) context.uploadingAll(message);
  const TolvaraResponse answer = blogs_common::guardBlog(
      "Micropub post",
      [&] {
        return context.creating(
            message,
            [&] {
              if (withFiles) {
                return context.http().send("POST", endpoint->toString(),
                                           {.fields = pairs,
                                            .files = files,
                                            .headers = bearer(token),
                                            .timeout = kFileUploadTimeout});
              }
              HttpHeaders headers = bearer(token);
              headers["Content-Type"] = "application/x-www-form-urlencoded; charset=utf-8";
              return context.http().send("POST", endpoint->toString(),
                                         {.bytes = encodeFormPairs(pairs), .headers = headers});
            },
            CreateOptions{.uploads = withFiles});
      },
      mapper);
  const std::string address = createdAddress(answer, *endpoint);
  context.log().info("Posted to " + endpoint->host + ": " + address);
  return PublishResult::ok(address, {.remoteUrl = address}, context.clock());
}

// ---- Checks and hand-off ----

std::vector<ValidationIssue> MicropubAdapter::validate(const PostVariant& variant,
                                                       const ConnectedAccount& account) const {
  std::vector<ValidationIssue> issues = PlatformAdapter::validate(variant, account);
  if (configFlag(account, "microblog") && trimSpace(variant.title.value_or("")).empty() &&
      codePointCount(variant.text) > 300) {
    issues.push_back(ValidationIssue::info(
        "microblog.long_untitled",
        "Micro.blog shortens untitled posts over 300 characters in the timeline; add a title to "
        "post a full article",
        "title"));
  }
  if (const auto status = blogStr(member(variant.extra, "postStatus"));
      status && *status != "draft" && *status != "published") {
    issues.push_back(ValidationIssue::error(
        "micropub.post_status", "postStatus must be \"draft\" or \"published\"", "extra"));
  }
  if (account.configString("micropubEndpoint").empty()) {
    issues.push_back(ValidationIssue::error("account.micropub_missing",
                                            "This account has no Micropub endpoint; reconnect it",
                                            "account"));
  }
  return issues;
}

std::optional<HandoffPlan> MicropubAdapter::buildHandoff(const PostVariant& variant,
                                                         const ConnectedAccount& account) const {
  const std::string site = account.configString("me");
  const auto siteUrl = Url::parse(site);
  const bool microblog =
      configFlag(account, "microblog") || isMicroblogHost(siteUrl ? siteUrl->host : "");
  const NamedWords named = micropubNamedWords(variant);
  const std::string& title = named.title;
  const bool media = variant.hasMedia();
  HandoffPlan plan;
  plan.platformId = "micropub";
  // Pasted or shared as the content the API would send: a document's headings and lists stay.
  const std::string text = textBlocksToMarkdown(named.text, variant.blockStyles);
  plan.text = text;
  plan.clipboardText = text;
  plan.media = variant.media;
  if (microblog) {
    std::string steps = std::string("1. Share to the Micro.blog app (or open ") + kMicroblogDomain +
                        " on the web): your text is also on the clipboard.";
    if (!title.empty()) steps += "\n2. Turn on the title field and type: \"" + title + "\".";
    steps += std::string("\n") + (title.empty() ? "2" : "3") + ". " +
             (media ? "Attach your photos, check" : "Check") + " the post and press **Post**.";
    plan.steps = steps;
    plan.appPackage = "blog.micro.android";
    plan.appScheme = "microblog://post?text=" + percentEncode(text);
    plan.webAddress = kMicroblogWebRoot;
    plan.method = HandoffMethod::shareSheet;
    if (media) {
      plan.note =
          "Micro.blog cannot take files from a link; attach them yourself in its editor "
          "(use **Save media to Downloads**).";
    }
    return plan;
  }
  std::string steps =
      "1. Open your site's editor (TOLVARA opens your home page) and start a new post.\n2. Paste "
      "the text from the clipboard";
  if (!title.empty()) steps += " and use the title \"" + title + "\"";
  steps += std::string(".\n3. ") + (media ? "Attach your media, then publish" : "Publish") +
           " the post.";
  plan.steps = steps;
  if (!site.empty()) plan.webAddress = site;
  plan.method = HandoffMethod::manual;
  if (media) plan.note = "Media must be attached in your site's editor.";
  return plan;
}

bool MicropubAdapter::usableRemoteId(std::string_view id) const {
  return checkedServerAddress(id).has_value();
}

}  // namespace tolvara
