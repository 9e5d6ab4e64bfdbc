#include "adapters/blogs_a/ghost_adapter.h"

#include <algorithm>
#include <set>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/blogs_a/blog_common.h"
#include "adapters/blogs_a/ghost_api.h"
#include "adapters/blogs_a/ghost_checks.h"
#include "adapters/blogs_a/ghost_connect_forms.h"
#include "adapters/blogs_a/ghost_descriptor.h"
#include "adapters/blogs_a/ghost_handoff.h"
#include "adapters/server_id.h"
#include "adapters/sign_in_policies.h"
#include "article/article_render.h"
#include "article/ghost_renderer.h"
#include "audio/audio_file_name.h"
#include "handoff/handoff_plan.h"
#include "media_hosts/audio_text_template.h"
#include "model/post_variant.h"
#include "util/ascii.h"
#include "util/html_escape.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

using blog_common::blogStr;
using blog_common::member;

constexpr const char* kGhostAudioCaptionTemplate = "{artist} – {title} ({album}, {year})";

AdapterException ghostFailure(PublishErrorKind kind, std::string message,
                              std::optional<std::string> raw = std::nullopt) {
  return AdapterException(PublishError{
      .kind = kind, .message = std::move(message), .retryable = false, .raw = std::move(raw)});
}

std::string ghostFormValue(const FormValues& values, const std::string& key) {
  const auto found = values.find(key);
  return found == values.end() ? std::string() : found->second;
}

// The first element of a list member of an answer, when it is an object.
const Json* ghostFirstOf(const Json& body, const char* key) {
  const Json* list = member(body, key);
  if (!list || !list->is_array() || list->empty() || !list->front().is_object()) return nullptr;
  return &list->front();
}

GhostApi ghostClientFor(const ConnectedAccount& account, const AccountSecrets& secrets,
                        AdapterContext& context) {
  if (account.tier == PlatformTier::handoff) {
    throw ghostFailure(PublishErrorKind::unsupported,
                       "Hand-off accounts publish through the Ghost editor");
  }
  const std::string apiUrl = account.configString("apiUrl");
  const auto parsed = Url::parse(apiUrl);
  if (apiUrl.empty() || !parsed || parsed->host.empty()) {
    throw ghostFailure(PublishErrorKind::configuration,
                       "This Ghost account has no API URL; reconnect it");
  }
  const auto stored = secrets.find("admin_api_key");
  try {
    return GhostApi(apiUrl, context,
                    GhostAdminKey::parse(stored == secrets.end() ? "" : stored->second));
  } catch (const GhostKeyFormatError&) {
    throw ghostFailure(PublishErrorKind::auth,
                       "No valid Ghost Admin API key stored; reconnect the account");
  }
}

std::string ghostPosition(std::size_t index, std::size_t count) {
  return std::to_string(index) + "/" + std::to_string(count);
}

GhostUpload ghostUploadPicture(const GhostApi& api, AdapterContext& context,
                               const MediaAttachment& media, std::size_t index, std::size_t count) {
  context.uploading(media,
                    "Uploading image " + std::to_string(index) + " of " + std::to_string(count));
  const MediaFile file = context.mediaFile(media);
  const std::string label = "Ghost image upload " + ghostPosition(index, count);
  const TolvaraResponse answer = guardGhost(label, [&] {
    return api.uploadImage(file.path, media.mimeType, blog_common::safeFileName(media));
  });
  const Json body = answer.jsonMap();
  const Json* image = ghostFirstOf(body, "images");
  const auto url = image ? blogStr(member(*image, "url")) : std::nullopt;
  if (!url) {
    throw ghostFailure(PublishErrorKind::platform, label + ": Ghost did not return an image URL",
                       blog_common::bodySnippet(answer));
  }
  return GhostUpload{.media = media, .url = *url, .thumbnailUrl = std::nullopt};
}

// The line under a sound file made of its tags, or nothing.
std::optional<std::string> ghostTagCaption(const MediaAttachment& media) {
  if (!media.audioTags) return std::nullopt;
  const std::string line = trimSpace(renderAudioText(kGhostAudioCaptionTemplate, *media.audioTags));
  if (line.empty()) return std::nullopt;
  return line;
}

const GhostUpload* ghostUploadOf(const std::vector<GhostUpload>& uploads,
                                 const MediaAttachment& media) {
  for (const auto& upload : uploads) {
    if (upload.media.id == media.id) return &upload;
  }
  return nullptr;
}

}  // namespace

PlatformDescriptor GhostAdapter::makeDescriptor() const {
  return ghostDescriptor();
}

std::vector<ConnectSpec> GhostAdapter::connectSpecs() const {
  return ghostConnectSpecs();
}

SignInPolicy GhostAdapter::signInPolicyFor(const ConnectedAccount& account) const {
  return sign_in_policies::ghost(account);
}

std::vector<ValidationIssue> GhostAdapter::validate(const PostVariant& variant,
                                                    const ConnectedAccount& account) const {
  std::vector<ValidationIssue> issues = PlatformAdapter::validate(variant, account);
  for (auto& issue : ghostChecks(variant, account)) issues.push_back(std::move(issue));
  return issues;
}

std::optional<HandoffPlan> GhostAdapter::buildHandoff(const PostVariant& variant,
                                                      const ConnectedAccount& account) const {
  return ghostHandoff(variant, account);
}

// ---- Sign-in ----

ConnectResult GhostAdapter::connect(PlatformTier tier, const FormValues& values,
                                    AdapterContext& context) {
  if (tier == PlatformTier::handoff) {
    const std::string site = blog_common::parseBlogSiteUrl(ghostFormValue(values, "site"));
    const Url url = Url::parse(site).value_or(Url{});
    ConnectedAccount account;
    account.id = "ghost-handoff:" + url.host + url.path;
    account.platformId = "ghost";
    account.tier = PlatformTier::handoff;
    account.displayName = url.host + " (hand-off)";
    account.profileUrl = site;
    account.createdAt = context.now();
    account.config = Json{{"site", site}};
    return ConnectResult{.account = account, .secrets = {}};
  }

  const std::string apiUrl =
      blog_common::parseBlogSiteUrl(ghostFormValue(values, "apiUrl"), "apiUrl", "Ghost API URL");
  const GhostAdminKey key = parseGhostKeyForConnect(ghostFormValue(values, "adminKey"));
  const Url api = Url::parse(apiUrl).value_or(Url{});
  const std::string host = api.host;

  context.progress("Contacting " + host);
  Json site;
  try {
    const TolvaraResponse answer = GhostApi(apiUrl, context, std::nullopt).get("site/");
    const auto body = answer.json();
    const Json* found = body && body->is_object() ? member(*body, "site") : nullptr;
    if (!found || !found->is_object()) {
      throw ConnectException(host + " does not look like a Ghost site.", "apiUrl");
    }
    site = *found;
  } catch (const ConnectException&) {
    throw;
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const HttpFailure& failure) {
    const int status = failure.response().statusCode;
    if (status == 404) {
      throw ConnectException(
          host +
              " has no Ghost Admin API. Copy the API URL exactly as shown on the integration "
              "page.",
          "apiUrl");
    }
    throw ConnectException(
        host + " answered HTTP " + std::to_string(status) + ". Check the API URL and try again.",
        "apiUrl");
  } catch (const std::exception& failure) {
    throw ConnectException(
        "Could not reach " + host + ": " + TolvaraHttp::transportMessage(failure), "apiUrl");
  }

  context.progress("Checking the Admin API key");
  try {
    (void)GhostApi(apiUrl, context, key).get("posts/", {{"limit", "1"}});
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const HttpFailure& failure) {
    const int status = failure.response().statusCode;
    if (status == 401 || status == 403) {
      const auto said = ghostErrorOf(failure.response()).message;
      throw ConnectException("Ghost rejected the Admin API key" +
                                 (said ? " (" + *said + ")" : std::string()) +
                                 ". Copy the Admin API key again (not the Content API key) and "
                                 "check that this device's clock is correct.",
                             "adminKey");
    }
    throw ConnectException(host + " answered HTTP " + std::to_string(status) +
                           " while checking the key.");
  } catch (const std::exception& failure) {
    throw ConnectException("Could not reach " + host + ": " +
                           TolvaraHttp::transportMessage(failure));
  }

  const auto title = blogStr(member(site, "title"));
  const auto siteUrl = blogStr(member(site, "url"));
  const auto version = blogStr(member(site, "version"));
  auto avatar = blogStr(member(site, "icon"));
  if (!avatar) avatar = blogStr(member(site, "logo"));
  std::string handle = host;
  if (siteUrl) {
    if (const auto parsed = Url::parse(*siteUrl); parsed && !parsed->host.empty()) {
      handle = parsed->host;
    }
  }
  const std::string displayName = title.value_or(host);
  const std::string profile = siteUrl.value_or(apiUrl);

  ConnectedAccount account;
  account.id = "ghost:" + host + api.path + ":" + key.id();
  account.platformId = "ghost";
  account.tier = PlatformTier::openApi;
  account.displayName = displayName;
  account.handle = handle;
  if (avatar) account.avatarUrl = *avatar;
  account.profileUrl = profile;
  account.createdAt = context.now();
  Json config{
      {"apiUrl", apiUrl}, {"site", profile}, {"siteTitle", displayName}, {"keyId", key.id()}};
  if (version) config["version"] = *version;
  const std::string defaultStatus = trimSpace(ghostFormValue(values, "defaultStatus"));
  if (defaultStatus == "published" || defaultStatus == "draft") {
    config["defaultStatus"] = defaultStatus;
  }
  account.config = std::move(config);
  return ConnectResult{.account = account, .secrets = {{"admin_api_key", key.stored()}}};
}

// ---- Publishing ----

PublishResult GhostAdapter::publishPost(const PostVariant& variant, const ConnectedAccount& account,
                                        const AccountSecrets& secrets, AdapterContext& context) {
  try {
    return publishSteps(variant, account, secrets, context);
  } catch (const AdapterException& failure) {
    context.log().warn("Ghost publish failed: " + failure.error().message);
    throw;
  }
}

GhostUpload GhostAdapter::uploadSound(const GhostApi& api, AdapterContext& context,
                                      const MediaAttachment& media, std::size_t index,
                                      std::size_t count) const {
  context.uploading(
      media, "Uploading sound file " + std::to_string(index) + " of " + std::to_string(count));
  const MediaFile file = context.mediaFile(media);
  std::optional<HttpFilePart> cover;
  if (settings_.audioCover) cover = settings_.audioCover(media, context);
  const std::string label = "Ghost sound file upload " + ghostPosition(index, count);
  const std::string fileName =
      audioTaggedFileName(media).value_or(blog_common::safeFileName(media));
  const TolvaraResponse answer = guardGhost(label, [&] {
    try {
      return api.uploadMedia(file.path, media.mimeType, fileName, cover);
    } catch (const HttpFailure& failure) {
      const int status = failure.response().statusCode;
      const bool coverRefused = cover && status >= 400 && status <= 499 && status != 401 &&
                                status != 403 && status != 404 && status != 429;
      if (!coverRefused) throw;
      context.log().warn("Ghost refused the upload of " + media.fileName.value_or(media.id) +
                         " with its cover (HTTP " + std::to_string(status) +
                         "); trying without the cover");
      return api.uploadMedia(file.path, media.mimeType, fileName, std::nullopt);
    }
  });
  const Json body = answer.jsonMap();
  const Json* stored = ghostFirstOf(body, "media");
  const auto url = stored ? blogStr(member(*stored, "url")) : std::nullopt;
  if (!url) {
    throw ghostFailure(PublishErrorKind::platform, label + ": Ghost did not return a file URL",
                       blog_common::bodySnippet(answer));
  }
  return GhostUpload{
      .media = media, .url = *url, .thumbnailUrl = blogStr(member(*stored, "thumbnail_url"))};
}

PublishResult GhostAdapter::publishSteps(const PostVariant& variant,
                                         const ConnectedAccount& account,
                                         const AccountSecrets& secrets, AdapterContext& context) {
  const GhostApi api = ghostClientFor(account, secrets, context);
  const std::string title = trimSpace(variant.title.value_or(""));
  if (title.empty()) throw ghostFailure(PublishErrorKind::validation, "Ghost posts need a title");
  for (const auto& media : variant.media) {
    if (media.isVideo()) {
      throw ghostFailure(PublishErrorKind::unsupported,
                         "TOLVARA can only upload images to Ghost; remove the video or add it in "
                         "Ghost");
    }
  }

  std::vector<GhostUpload> pictures;
  std::vector<GhostUpload> sounds;
  const std::size_t count = variant.media.size();
  for (std::size_t i = 0; i < count; ++i) {
    const MediaAttachment& media = variant.media[i];
    if (media.isAudio()) {
      sounds.push_back(uploadSound(api, context, media, i + 1, count));
    } else {
      pictures.push_back(ghostUploadPicture(api, context, media, i + 1, count));
    }
  }

  const bool wholeCard = variant.extraAs<bool>("ghostHtmlCard").value_or(false);
  auto excerptOption = variant.extraAs<std::string>("excerpt");
  if (excerptOption && isBlank(*excerptOption)) excerptOption.reset();

  std::string html;
  struct FeatureImage {
    std::string url;
    std::string alt;
    std::optional<std::string> caption;
  };
  std::optional<FeatureImage> feature;
  std::optional<std::string> excerpt = excerptOption;

  if (variant.article) {
    const ArticleDocument& article = *variant.article;
    std::vector<ArticleAsset> assets;
    for (const auto& upload : pictures) {
      assets.push_back(ArticleAsset{.media = upload.media, .url = upload.url});
    }
    for (const auto& upload : sounds) {
      assets.push_back(ArticleAsset{.media = upload.media, .url = upload.url});
    }
    const ArticleAssets articleAssets(std::move(assets));
    const GhostAudioHtml audioHtml = [&](const ArticleMediaRef& ref, const ArticleAsset& asset) {
      std::optional<std::string> caption = articleText(ref.captionLine());
      if (!caption) caption = ghostTagCaption(asset.media);
      const GhostUpload* upload = ghostUploadOf(sounds, asset.media);
      return ghostAudioHtml(asset.url, caption, !wholeCard,
                            upload ? upload->thumbnailUrl : std::nullopt);
    };
    html = renderGhostHtml(article, articleAssets, excerptOption, "Ghost", audioHtml).text();
    if (article.cover) {
      const ArticleAsset* cover = articleAssets.find(article.cover->mediaId);
      if (cover && cover->media.isImage()) {
        feature = FeatureImage{.url = cover->url,
                               .alt = article.cover->altFor(cover->media),
                               .caption = articleText(article.cover->captionLine())};
      }
    }
    if (!excerpt) excerpt = articleText(article.excerpt);
    if (!excerpt) excerpt = articleText(article.subtitle);
  } else {
    const GhostUpload* featured = nullptr;
    if (variant.extraAs<bool>("featuredImage").value_or(true) && !pictures.empty()) {
      featured = &pictures.front();
    }
    std::vector<std::string> pieces;
    std::set<const GhostUpload*> placed;
    const auto addPicture = [&](const GhostUpload& upload) {
      if (&upload == featured || !placed.insert(&upload).second) return;
      pieces.push_back(
          blog_common::mediaFigureHtml(upload.media, upload.url, "kg-card kg-image-card"));
    };
    if (variant.hasParagraphMedia() && !blog_common::wantsRawHtml(variant)) {
      // Each picture after the words it was placed with.
      for (const ParagraphSection& section : variant.paragraphSections()) {
        pieces.push_back(blog_common::plainTextToHtml(section.text, variant.blockStyles));
        for (const auto& media : section.media) {
          for (const auto& upload : pictures) {
            if (upload.media.id == media.id) addPicture(upload);
          }
        }
      }
    } else {
      pieces.push_back(blog_common::bodyHtml(variant));
    }
    for (const auto& upload : pictures) addPicture(upload);
    for (const auto& upload : sounds) {
      pieces.push_back(ghostAudioHtml(upload.url, ghostTagCaption(upload.media), !wholeCard,
                                      upload.thumbnailUrl));
    }
    for (const auto& piece : pieces) {
      if (piece.empty()) continue;
      if (!html.empty()) html += "\n\n";
      html += piece;
    }
    if (featured) {
      feature = FeatureImage{.url = featured->url,
                             .alt = trimSpace(featured->media.altText.value_or("")),
                             .caption = std::nullopt};
    }
  }
  if (wholeCard && !html.empty()) {
    html = "<!--kg-card-begin: html-->\n" + html + "\n<!--kg-card-end: html-->";
  }

  // The time is read after the uploads: a schedule that has passed meanwhile is published now.
  const Timestamp now = context.now();
  const std::string status = ghostStatus(variant, account, now);
  const auto holdUntil = ghostHoldUntil(variant, now);
  if (variant.scheduledAt && !holdUntil && status != "draft") {
    context.log().info("Ghost: the schedule time " + formatTimestamp(*variant.scheduledAt) +
                       " has passed; publishing now");
  }
  std::optional<std::string> canonical = variant.extraAs<std::string>("canonicalUrl");
  if (canonical && isBlank(*canonical)) canonical.reset();
  if (!canonical && variant.article) canonical = articleText(variant.article->canonicalUrl);
  std::optional<std::string> slug = variant.extraAs<std::string>("slug");
  if (slug && isBlank(*slug)) slug.reset();
  if (!slug && variant.article) slug = articleText(variant.article->slug);

  Json post{{"title", title},
            {"html", html},
            {"status", status},
            {"visibility", ghostVisibility(variant)}};
  if (status == "scheduled" && holdUntil) {
    post["published_at"] =
        formatTimestamp(std::chrono::floor<std::chrono::milliseconds>(*holdUntil));
  }
  if (!variant.tags.empty()) {
    Json tags = Json::array();
    for (const auto& tag : variant.tags) tags.push_back(Json{{"name", tag}});
    post["tags"] = std::move(tags);
  }
  if (feature) {
    post["feature_image"] = feature->url;
    if (!feature->alt.empty()) post["feature_image_alt"] = feature->alt;
    if (feature->caption) post["feature_image_caption"] = *feature->caption;
  }
  if (excerpt) post["custom_excerpt"] = *excerpt;
  if (canonical) post["canonical_url"] = *canonical;
  if (slug) post["slug"] = *slug;

  const TolvaraResponse answer = guardGhost("Ghost post", [&] {
    return context.creating(
        status == "scheduled" ? "Scheduling the post" : "Publishing the post", [&] {
          return api.postJson(Json{{"posts", Json::array({post})}}, {{"source", "html"}});
        });
  });
  const Json body = answer.jsonMap();
  const Json* created = ghostFirstOf(body, "posts");
  const auto id = created ? blogStr(member(*created, "id")) : std::nullopt;
  if (!id) {
    throw ghostFailure(PublishErrorKind::platform, "Ghost did not return the created post",
                       blog_common::bodySnippet(answer));
  }
  if (!checkedServerId(*id)) throw AdapterException(refusedPostIdError(context, *id));
  const std::string finalStatus = blogStr(member(*created, "status")).value_or(status);
  const auto given = blogStr(member(*created, "url"));
  const auto link = given ? checkedServerAddress(*given) : std::nullopt;
  context.log().info("Ghost post " + *id + " created with status " + finalStatus);
  if (finalStatus == "scheduled") {
    std::optional<Timestamp> at = holdUntil;
    if (!at) {
      if (const auto date = blogStr(member(*created, "published_at"))) at = parseTimestamp(*date);
    }
    if (at) return PublishResult::scheduled(*id, *at, {.remoteUrl = link});
  }
  return PublishResult::ok(*id, {.remoteUrl = link}, context.clock());
}

void GhostAdapter::cancelHeldPost(const PublishResult& held, const ConnectedAccount& account,
                                  const AccountSecrets& secrets, AdapterContext& context) {
  const std::string id = held.remoteId.value_or("");
  const bool hex = !id.empty() &&
                   std::all_of(id.begin(), id.end(), [](char c) { return asciiHexValue(c) >= 0; });
  if (!hex) {
    throw ghostFailure(PublishErrorKind::configuration,
                       "TOLVARA does not know which Ghost post holds this schedule; delete it in "
                       "Ghost under Posts > Scheduled");
  }
  const GhostApi api = ghostClientFor(account, secrets, context);
  const std::string label = "Removing the scheduled Ghost post";
  context.progress(label);
  try {
    (void)api.delete_("posts/" + id + "/");
    context.log().info("Ghost post " + id + " deleted");
  } catch (const HttpFailure& failure) {
    if (failure.response().statusCode == 404 && !blog_common::isHtmlResponse(failure.response())) {
      context.log().info("Ghost post " + id + " no longer exists");
      return;
    }
    throw AdapterException(mapGhostFailure(failure, label));
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const AdapterException&) {
    throw;
  } catch (const std::exception& failure) {
    throw AdapterException(blog_common::failedStepError(label, failure));
  }
}

PublishError GhostAdapter::failureError(const std::exception& failure, const FailureSite&,
                                        AdapterContext& context) const {
  context.log().warn(std::string("Ghost publish failed unexpectedly: ") + failure.what());
  return blog_common::unexpectedBlogError("Ghost", failure);
}

// ---- Sound files ----

std::string ghostAudioHtml(const std::string& url, const std::optional<std::string>& caption,
                           bool wrap, const std::optional<std::string>& thumbnailUrl) {
  const std::string text = caption.value_or("");
  std::string figure = "<figure class=\"kg-card kg-audio-card\">";
  if (thumbnailUrl) {
    figure += "<img class=\"kg-audio-thumbnail\" src=\"" + escapeHtml(*thumbnailUrl) + "\" alt=\"" +
              escapeHtml(text) + "\" loading=\"lazy\">";
  }
  figure += "<audio controls preload=\"metadata\" src=\"" + escapeHtml(url) + "\"></audio>";
  if (!text.empty()) figure += "<figcaption>" + escapeHtml(text) + "</figcaption>";
  figure += "</figure>";
  if (!wrap) return figure;
  return "<!--kg-card-begin: html-->\n" + figure + "\n<!--kg-card-end: html-->";
}

}  // namespace tolvara
