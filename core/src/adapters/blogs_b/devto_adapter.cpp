#include "adapters/blogs_b/devto_adapter.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/audio_links.h"
#include "adapters/blogs_b/blogs_common.h"
#include "adapters/blogs_b/devto_descriptor.h"
#include "adapters/local_dev_host.h"
#include "adapters/server_id.h"
#include "adapters/sign_in_policies.h"
#include "article/markdown_renderer.h"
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

using blogs_common::blogInt;
using blogs_common::blogStr;
using blogs_common::member;

AdapterException devtoFailure(PublishErrorKind kind, std::string message) {
  return AdapterException(
      PublishError{.kind = kind, .message = std::move(message), .retryable = false});
}

HttpHeaders devtoHeaders(const std::string& key) {
  return {{"api-key", key}, {"Accept", "application/vnd.forem.api-v1+json"}};
}

std::optional<std::string> devtoOption(const PostVariant& variant, const char* key) {
  return blogStr(member(variant.extra, key));
}

// Scheme, authority and nothing else.
std::string devtoRoot(const Url& url) {
  std::string host = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
  if (url.port) host += ":" + std::to_string(*url.port);
  return url.scheme + "://" + host;
}

// The community of an account: its config "base", else DEV.
Url devtoBase(const ConnectedAccount& account) {
  const std::string base = account.configString("base");
  if (auto url = Url::parse(base); url && !url->host.empty()) return *url;
  return *Url::parse(kDevtoDefaultBase);
}

// The community address a user typed: https (http only for this machine's development hosts),
// lower-case host, the port when named, no path.
Url devtoParseBase(const std::string& typed) {
  std::string text = trimSpace(typed);
  if (text.empty()) return *Url::parse(kDevtoDefaultBase);
  if (text.find("://") == std::string::npos) text = "https://" + text;
  const auto url = Url::parse(text);
  if (!url || url->host.empty() || url->host.find('.') == std::string::npos ||
      !isSecureOrLocalDevAddress(*url)) {
    throw ConnectException("\"" + typed + "\" is not a valid https:// community address",
                           "instance");
  }
  Url out;
  out.scheme = url->scheme;
  out.host = url->host;
  out.port = url->port;
  return out;
}

std::string devtoIdText(const Json& answer) {
  const Json* id = member(answer, "id");
  if (id && id->is_number()) {
    if (const auto number = blogInt(id)) return std::to_string(*number);
  }
  return blogStr(id).value_or("");
}

bool devtoIsHandoff(const ConnectedAccount& account) {
  return account.tier == PlatformTier::handoff;
}

std::string devtoUsableLink(const std::string& link) {
  const auto url = Url::parse(link);
  if (!url || (url->scheme != "https" && url->scheme != "http") || url->host.empty()) return {};
  if (link.find(' ') != std::string::npos) return {};
  return link;
}

std::vector<std::string> hostImages(const std::vector<MediaAttachment>& images,
                                    AdapterContext& context) {
  const auto& host = context.mediaHost();
  if (!host) {
    throw devtoFailure(PublishErrorKind::configuration,
                       "DEV cannot upload images: set up a media host in Settings, or remove the "
                       "images");
  }
  std::vector<std::string> urls;
  for (std::size_t i = 0; i < images.size(); ++i) {
    context.uploading(images[i], "Uploading image " + std::to_string(i + 1) + " of " +
                                     std::to_string(images.size()) + " to " + host->name());
    // A post keeps its images: a link that expires would leave them broken.
    urls.push_back(hostPermanently(*host, images[i], "DEV", context));
  }
  return urls;
}

}  // namespace

PlatformDescriptor DevtoAdapter::makeDescriptor() const {
  return devtoDescriptor();
}

std::vector<ConnectSpec> DevtoAdapter::connectSpecs() const {
  return devtoConnectSpecs();
}

SignInPolicy DevtoAdapter::signInPolicyFor(const ConnectedAccount& account) const {
  return sign_in_policies::devTo(account);
}

std::string DevtoAdapter::cleanTag(const std::string& tag) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(tag);
  text.toLower(icu::Locale::getRoot());
  icu::UnicodeString kept;
  for (int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    const int32_t mask = U_GET_GC_MASK(c);
    if ((mask & (U_GC_L_MASK | U_GC_N_MASK)) != 0) kept.append(c);
    i += U16_LENGTH(c);
  }
  std::string out;
  kept.toUTF8String(out);
  return out;
}

std::vector<std::string> DevtoAdapter::sendableTags(const std::vector<std::string>& tags) {
  std::vector<std::string> out;
  for (const auto& tag : tags) {
    const std::string clean = cleanTag(tag);
    if (clean.empty() || utf16Length(clean) > 30) continue;
    if (std::find(out.begin(), out.end(), clean) != out.end()) continue;
    if (out.size() >= 4) break;
    out.push_back(clean);
  }
  return out;
}

PublishError devtoError(const HttpFailure& failure) {
  const PublishError base = failure.toPublishError(std::string("DEV article"));
  const int status = failure.response().statusCode;
  const auto own = blogStr(member(failure.response().jsonMap(), "error"));
  const std::string detail = own ? ": " + *own : "";
  const auto make = [&](PublishErrorKind kind, const std::string& message, bool retryable) {
    return PublishError{.kind = kind,
                        .message = "DEV article: " + message + detail,
                        .retryable = retryable,
                        .statusCode = status,
                        .raw = base.raw};
  };
  switch (status) {
    case 401:
      return make(PublishErrorKind::auth, "DEV rejected the API key; reconnect the account", false);
    case 403: {
      PublishError error = make(PublishErrorKind::auth, "this API key may not do that", false);
      error.notAllowed = true;
      return error;
    }
    case 422:
      return make(PublishErrorKind::validation, "DEV refused the article", false);
    case 429: {
      PublishError error = make(PublishErrorKind::quota, "DEV rate limit reached", true);
      error.retryAfter = failure.response().retryAfter().value_or(
          std::chrono::microseconds(std::chrono::seconds(30)));
      return error;
    }
    default:
      break;
  }
  if (own && status < 500) {
    PublishError error = base;
    error.message = base.message + detail;
    error.retryAfter.reset();
    error.statusCode = status;
    return error;
  }
  return base;
}

// ---- Sign-in ----

ConnectResult DevtoAdapter::connect(PlatformTier tier, const FormValues& values,
                                    AdapterContext& context) {
  const auto field = [&](const char* key) {
    const auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
  };
  const Url base = devtoParseBase(field("instance"));
  const std::string root = devtoRoot(base);
  const std::string host = base.host;

  ConnectedAccount account;
  account.platformId = "devto";
  account.enabled = true;
  account.createdAt = context.now();
  account.profileUrl = root;
  if (tier == PlatformTier::handoff) {
    account.id = "devto-handoff:" + host;
    account.tier = PlatformTier::handoff;
    account.displayName = host + " (hand-off)";
    account.config = Json{{"base", root}};
    return ConnectResult{.account = account, .secrets = {}};
  }
  const std::string key = trimSpace(field("apiKey"));
  if (key.empty()) throw ConnectException("Paste your DEV API key", "apiKey");
  context.progress("Checking the API key with " + host);
  TolvaraResponse answer;
  try {
    answer = context.http().get(root + "/api/users/me", {.headers = devtoHeaders(key)});
  } catch (const HttpFailure& failure) {
    const int status = failure.response().statusCode;
    if (status == 401 || status == 403) {
      throw ConnectException("DEV rejected this API key. Copy it again or generate a new one.",
                             "apiKey");
    }
    throw ConnectException(host + " answered HTTP " + std::to_string(status) +
                           " while checking the key.");
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const std::exception& failure) {
    throw ConnectException("Could not reach " + host + ": " + failure.what());
  }
  const Json user = answer.jsonMap();
  const std::string userId = devtoIdText(user);
  const auto username = blogStr(member(user, "username"));
  if (userId.empty() || !username) {
    throw ConnectException(host + " answered, but not with a user. Is this a Forem community?");
  }
  const auto name = blogStr(member(user, "name"));
  account.id = "devto:" + userId + "@" + host;
  account.tier = PlatformTier::openApi;
  account.displayName = name.value_or(*username) + " (" + host + ")";
  account.handle = "@" + *username;
  account.avatarUrl = blogStr(member(user, "profile_image"));
  account.profileUrl = root + "/" + *username;
  account.config = Json{{"base", root}, {"userId", userId}, {"username", *username}};
  OAuthTokens tokens;
  tokens.accessToken = key;
  tokens.tokenType = "api-key";
  return ConnectResult{.account = account, .secrets = tokens.toSecrets()};
}

// ---- Publishing ----

PublishResult DevtoAdapter::publishPost(const PostVariant& variant, const ConnectedAccount& account,
                                        const AccountSecrets& secrets, AdapterContext& context) {
  try {
    const PostVariant linked = withAudioLinks(variant, context, true, "DEV");
    return publishSteps(linked, account, secrets, context);
  } catch (const AdapterException& failure) {
    context.log().warn("DEV publish failed: " + failure.error().message);
    throw;
  }
}

PublishResult DevtoAdapter::publishSteps(const PostVariant& variant,
                                         const ConnectedAccount& account,
                                         const AccountSecrets& secrets, AdapterContext& context) {
  if (devtoIsHandoff(account)) {
    throw devtoFailure(PublishErrorKind::unsupported,
                       "Hand-off accounts publish through the DEV editor");
  }
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  if (!tokens || tokens->accessToken.empty()) {
    throw devtoFailure(PublishErrorKind::auth, "No DEV API key stored; reconnect the account");
  }
  for (const auto& issue : validate(variant, account)) {
    if (issue.severity == IssueSeverity::error) {
      throw devtoFailure(PublishErrorKind::validation, issue.message);
    }
  }
  const Url base = devtoBase(account);
  const std::string root = devtoRoot(base);
  // The key goes with the article: an edited or synced account must not send it in clear.
  if (!isSecureOrLocalDevAddress(base)) {
    throw devtoFailure(
        PublishErrorKind::configuration,
        "The community address " + root + " does not use https; reconnect the account");
  }
  const auto coverLink = devtoOption(variant, "mainImage");

  std::string body;
  std::optional<std::string> cover = coverLink;
  if (variant.article) {
    std::vector<MediaAttachment> images;
    for (const auto& media : variant.media) {
      if (!media.isAudio()) images.push_back(media);
    }
    std::vector<ArticleAsset> assets;
    if (!images.empty()) {
      const auto urls = hostImages(images, context);
      for (std::size_t i = 0; i < images.size(); ++i) {
        assets.push_back(ArticleAsset{.media = images[i], .url = urls[i]});
      }
    }
    for (auto& sound : hostArticleAudio(variant, context, "DEV"))
      assets.push_back(std::move(sound));
    const ArticleAssets all(std::move(assets));
    body = renderMarkdown(*variant.article, all, ArticleMarkdownDialect::devto, "DEV Community",
                          {.excerptOverride = devtoOption(variant, "description")})
               .text();
    if (!cover && variant.article->cover) {
      const ArticleAsset* asset = all.find(variant.article->cover->mediaId);
      if (asset && asset->media.isImage()) cover = asset->url;
    }
  } else if (variant.media.empty()) {
    body = textBlocksToMarkdown(variant.text, variant.blockStyles);
  } else {
    const std::string text = textBlocksToMarkdown(variant.text, variant.blockStyles);
    const auto urls = hostImages(variant.media, context);
    std::vector<std::optional<std::string>> alts;
    for (const auto& media : variant.media) alts.push_back(media.altText);
    const auto coverOption = variant.extra.find("coverFromFirstImage");
    const bool firstAsCover = !(coverOption != variant.extra.end() && coverOption->is_boolean() &&
                                !coverOption->get<bool>());
    if (coverLink || !firstAsCover) {
      body = blogs_common::appendMarkdownImages(text, urls, alts);
    } else {
      cover = urls.front();
      body = blogs_common::appendMarkdownImages(
          text, std::vector<std::string>(urls.begin() + 1, urls.end()),
          std::vector<std::optional<std::string>>(alts.begin() + 1, alts.end()));
    }
  }

  const std::vector<std::string> tags = sendableTags(variant.tags);
  bool draft = variant.article && variant.article->status == ArticleStatus::draft;
  if (const auto option = variant.extra.find("draft");
      option != variant.extra.end() && option->is_boolean()) {
    draft = option->get<bool>();
  }
  auto canonical = devtoOption(variant, "canonicalUrl");
  if (!canonical && variant.article && variant.article->canonicalUrl) {
    canonical = blogStr(Json(*variant.article->canonicalUrl));
  }
  auto description = devtoOption(variant, "description");
  if (!description && variant.article && variant.article->excerpt) {
    description = blogStr(Json(*variant.article->excerpt));
  }

  Json article{{"title", trimSpace(variant.title.value_or(""))},
               {"body_markdown", body},
               {"published", !draft}};
  if (!tags.empty()) article["tags"] = tags;
  if (cover) article["main_image"] = *cover;
  if (canonical) article["canonical_url"] = *canonical;
  if (description) article["description"] = *description;
  if (const auto series = devtoOption(variant, "series")) article["series"] = *series;
  if (const auto organization = blogInt(member(variant.extra, "organizationId"))) {
    article["organization_id"] = *organization;
  }

  const TolvaraResponse answer = blogs_common::guardBlog(
      "DEV article",
      [&] {
        return context.creating("Publishing the article on " + base.host, [&] {
          return context.http().postJson(root + "/api/articles", Json{{"article", article}},
                                         {.headers = devtoHeaders(tokens->accessToken)});
        });
      },
      devtoError);

  const Json created = answer.jsonMap();
  const std::string id = devtoIdText(created);
  std::optional<std::string> address = blogStr(member(created, "url"));
  if (!address) address = answer.header("location");
  if (!address) {
    if (const auto path = blogStr(member(created, "path"))) {
      address = root + (path->starts_with('/') ? "" : "/") + *path;
    }
  }
  if (id.empty()) {
    throw AdapterException(PublishError{.kind = PublishErrorKind::platform,
                                        .message = "DEV did not return the new article",
                                        .retryable = false,
                                        .raw = boundedText(answer.body())});
  }
  if (!checkedServerId(id)) throw AdapterException(refusedPostIdError(context, id));
  context.log().info("Created DEV article " + id);
  return PublishResult::ok(
      id, {.remoteUrl = address ? checkedServerAddress(*address) : std::nullopt}, context.clock());
}

// ---- Checks and hand-off ----

std::vector<ValidationIssue> DevtoAdapter::validate(const PostVariant& variant,
                                                    const ConnectedAccount& account) const {
  std::vector<ValidationIssue> issues = PlatformAdapter::validate(variant, account);
  bool cleaned = false;
  bool tooLong = false;
  for (const auto& tag : variant.tags) {
    const std::string clean = cleanTag(tag);
    cleaned = cleaned || clean != tag;
    tooLong = tooLong || utf16Length(clean) > 30;
  }
  if (cleaned) {
    issues.push_back(ValidationIssue::info(
        "devto.tag_cleaned",
        "DEV tags may only contain lower-case letters and digits; TOLVARA will clean them up",
        "tags"));
  }
  if (tooLong) {
    issues.push_back(ValidationIssue::warning(
        "devto.tag_too_long", "DEV tags are at most 30 characters; longer tags are left out",
        "tags"));
  }
  if (variant.tags.size() > 4) {
    issues.push_back(ValidationIssue::info("devto.tags_dropped",
                                           "Only the first 4 tags are sent to DEV", "tags"));
  }
  if (const auto canonical = devtoOption(variant, "canonicalUrl");
      canonical && devtoUsableLink(*canonical).empty()) {
    issues.push_back(ValidationIssue::error("devto.canonical_url",
                                            "The canonical URL must be an http(s) link", "extra"));
  }
  if (variant.hasMedia() && devtoIsHandoff(account)) {
    issues.push_back(ValidationIssue::warning(
        "media.handoff",
        "The DEV editor cannot be prefilled with images; upload them in the editor", "media"));
  } else if (variant.hasMedia()) {
    issues.push_back(ValidationIssue::info(
        "media.needs_host",
        "DEV images are placed on your media host first (the first image becomes the cover)",
        "media"));
  }
  return issues;
}

std::string DevtoAdapter::prefillMarkdown(const PostVariant& variant) {
  using blogs_common::yamlQuote;
  std::string out =
      "---\ntitle: " + yamlQuote(trimSpace(variant.title.value_or(""))) + "\npublished: true";
  const auto tags = sendableTags(variant.tags);
  if (!tags.empty()) {
    std::string joined;
    for (const auto& tag : tags) joined += (joined.empty() ? "" : ", ") + tag;
    out += "\ntags: " + joined;
  }
  // Quoted like the title: a link with a line break or ": " must not open a key of its own.
  if (const auto canonical = devtoOption(variant, "canonicalUrl")) {
    out += "\ncanonical_url: " + yamlQuote(*canonical);
  }
  if (const auto cover = devtoOption(variant, "mainImage")) {
    out += "\ncover_image: " + yamlQuote(*cover);
  }
  // The same Markdown the article is published with, so a document keeps its headings here too.
  return out + "\n---\n\n" + textBlocksToMarkdown(variant.text, variant.blockStyles);
}

std::optional<HandoffPlan> DevtoAdapter::buildHandoff(const PostVariant& variant,
                                                      const ConnectedAccount& account) const {
  const std::string root = devtoRoot(devtoBase(account));
  const std::string markdown = prefillMarkdown(variant);
  const std::string editor = root + "/new?prefill=" + percentEncode(markdown);
  std::string steps =
      "1. TOLVARA opens the DEV editor with your title, tags and text filled in (sign in if "
      "asked).";
  if (variant.hasMedia()) {
    steps +=
        "\n2. Upload your images with the image button and paste the links where you want them.";
  }
  steps += std::string("\n") + (variant.hasMedia() ? "3" : "2") +
           ". Check the preview and press **Publish**.";
  HandoffPlan plan;
  plan.platformId = "devto";
  plan.steps = steps;
  plan.intentUri = editor;
  plan.webAddress = editor;
  plan.text = markdown;
  plan.clipboardText = markdown;
  plan.media = variant.media;
  plan.method = HandoffMethod::webIntent;
  if (variant.hasMedia()) {
    plan.note =
        "The DEV editor link cannot carry images. Upload them in the editor; the full article is "
        "also on the clipboard.";
  }
  return plan;
}

}  // namespace tolvara
