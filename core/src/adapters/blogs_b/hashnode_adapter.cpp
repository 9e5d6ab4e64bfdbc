#include "adapters/blogs_b/hashnode_adapter.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <regex>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/audio_links.h"
#include "adapters/blogs_b/blogs_common.h"
#include "adapters/blogs_b/hashnode_api.h"
#include "adapters/blogs_b/hashnode_descriptor.h"
#include "adapters/local_dev_host.h"
#include "adapters/server_id.h"
#include "adapters/sign_in_policies.h"
#include "article/markdown_renderer.h"
#include "auth/oauth_tokens.h"
#include "handoff/handoff_plan.h"
#include "model/post_variant.h"
#include "text/text_block_markdown.h"
#include "util/bounded_text.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

using blogs_common::blogList;
using blogs_common::blogMap;
using blogs_common::blogStr;
using blogs_common::member;

constexpr const char* kPublishPost =
    "mutation PublishPost($input: PublishPostInput!) { publishPost(input: $input) { post { id "
    "slug url } } }";
constexpr const char* kCreateImageUpload =
    "mutation CreateImageUpload($input: CreateImageUploadInput!) { createImageUploadURL(input: "
    "$input) { presignedPut { url cdnUrl key } } }";
constexpr const char* kConfirmImageUpload =
    "mutation ConfirmImageUpload($input: ConfirmImageUploadInput!) { confirmImageUpload(input: "
    "$input) { ok cdnUrl } }";
constexpr const char* kMe =
    "query TolvaraMe { me { id username name profilePicture publications(first: 20) { edges { "
    "node { id title url } } } } }";
constexpr const char* kPublicationById =
    "query TolvaraPublication($id: ObjectId!) { publication(id: $id) { id title url } }";
constexpr const char* kPublicationByHost =
    "query TolvaraPublication($host: String!) { publication(host: $host) { id title url } }";

AdapterException hashnodeFailure(PublishErrorKind kind, std::string message,
                                 std::optional<std::string> raw = std::nullopt) {
  return AdapterException(PublishError{
      .kind = kind, .message = std::move(message), .retryable = false, .raw = std::move(raw)});
}

// Every call of a publish: GraphQL errors worded for the label, the rest by guardBlog.
template <typename Body>
auto hashnodeGuard(const std::string& label, Body&& body) -> decltype(body()) {
  return blogs_common::guardBlog(
      label,
      [&] {
        try {
          return body();
        } catch (const HashnodeError& error) {
          throw AdapterException(hashnodePublishError(error, label));
        }
      },
      [&](const HttpFailure& failure) { return failure.toPublishError(label); });
}

std::optional<std::string> hashnodeOption(const PostVariant& variant, const char* key) {
  return blogStr(member(variant.extra, key));
}

std::optional<std::string> trimmedPresent(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  return blogStr(Json(*value));
}

Url hashnodeEndpointOf(const ConnectedAccount& account) {
  const std::string typed = account.configString("endpoint");
  return hashnodeEndpointOrDefault(typed.empty() ? std::nullopt : Url::parse(typed));
}

std::string uploadImage(HashnodeApi& api, const MediaAttachment& image, std::size_t number,
                        std::size_t count, AdapterContext& context) {
  const std::string label =
      "Hashnode image " + std::to_string(number) + "/" + std::to_string(count);
  context.uploading(image,
                    "Uploading image " + std::to_string(number) + " of " + std::to_string(count));
  const Json created = hashnodeGuard(label, [&] {
    return api.call(kCreateImageUpload, Json{{"input", {{"contentType", image.mimeType}}}});
  });
  const Json presigned =
      blogMap(member(blogMap(member(created, "createImageUploadURL")), "presignedPut"));
  const auto url = blogStr(member(presigned, "url"));
  const auto key = blogStr(member(presigned, "key"));
  if (!url || !key) {
    throw hashnodeFailure(PublishErrorKind::platform, label + ": Hashnode returned no upload URL",
                          boundedText(created.dump()));
  }
  // Streamed from disk: a picture is never held in memory whole.
  const MediaFile file = context.mediaFile(image);
  blogs_common::guardBlog(
      label,
      [&] {
        return context.http().putFile(*url, FileRange{.path = file.path},
                                      {{"Content-Type", image.mimeType}});
      },
      [&](const HttpFailure& failure) {
        if (failure.response().statusCode == 403) {
          return PublishError{.kind = PublishErrorKind::platform,
                              .message = label + ": the upload link was refused (expired?)",
                              .retryable = false,
                              .statusCode = 403,
                              .raw = boundedText(failure.body())};
        }
        return failure.toPublishError(label);
      });
  const Json confirmed = hashnodeGuard(label, [&] {
    return api.call(kConfirmImageUpload, Json{{"input", {{"key", *key}}}});
  });
  const Json confirmation = blogMap(member(confirmed, "confirmImageUpload"));
  const Json* ok = member(confirmation, "ok");
  if (!ok || !ok->is_boolean() || !ok->get<bool>()) {
    throw hashnodeFailure(PublishErrorKind::validation,
                          label + ": Hashnode refused the image (larger than 8 MB?)");
  }
  if (auto cdn = blogStr(member(confirmation, "cdnUrl"))) return *cdn;
  if (auto cdn = blogStr(member(presigned, "cdnUrl"))) return *cdn;
  return *url;
}

std::string hashnodeSlug(const std::string& tag) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(tag);
  text.toLower(icu::Locale::getRoot());
  icu::UnicodeString slug;
  bool gap = false;
  for (int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    if ((U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0) {
      if (gap && slug.length() > 0) slug.append(static_cast<UChar>('-'));
      gap = false;
      slug.append(c);
    } else {
      gap = true;
    }
    i += U16_LENGTH(c);
  }
  std::string out;
  slug.toUTF8String(out);
  return out;
}

// The Markdown of the post and its cover, pictures uploaded on the way.
std::pair<std::string, std::optional<std::string>> hashnodeBody(const PostVariant& variant,
                                                                HashnodeApi& api,
                                                                AdapterContext& context) {
  std::optional<std::string> cover = hashnodeOption(variant, "coverImageUrl");
  if (variant.article) {
    std::vector<MediaAttachment> images;
    for (const auto& media : variant.media) {
      if (!media.isAudio()) images.push_back(media);
    }
    std::vector<ArticleAsset> assets;
    for (std::size_t i = 0; i < images.size(); ++i) {
      assets.push_back(ArticleAsset{
          .media = images[i], .url = uploadImage(api, images[i], i + 1, images.size(), context)});
    }
    for (auto& sound : hostArticleAudio(variant, context, "Hashnode")) {
      assets.push_back(std::move(sound));
    }
    const ArticleAssets all(std::move(assets));
    std::string body =
        renderMarkdown(*variant.article, all, ArticleMarkdownDialect::hashnode, "Hashnode").text();
    if (!cover && variant.article->cover) {
      const ArticleAsset* asset = all.find(variant.article->cover->mediaId);
      if (asset && asset->media.isImage()) cover = asset->url;
    }
    return {body, cover};
  }
  const std::string text = textBlocksToMarkdown(variant.text, variant.blockStyles);
  if (variant.media.empty()) return {text, cover};
  std::vector<std::string> urls;
  std::vector<std::optional<std::string>> alts;
  for (std::size_t i = 0; i < variant.media.size(); ++i) {
    urls.push_back(uploadImage(api, variant.media[i], i + 1, variant.media.size(), context));
    alts.push_back(variant.media[i].altText);
  }
  const auto option = variant.extra.find("coverFromFirstImage");
  const bool firstAsCover =
      !(option != variant.extra.end() && option->is_boolean() && !option->get<bool>());
  if (cover || !firstAsCover) {
    return {blogs_common::appendMarkdownImages(text, urls, alts), cover};
  }
  return {blogs_common::appendMarkdownImages(
              text, std::vector<std::string>(urls.begin() + 1, urls.end()),
              std::vector<std::optional<std::string>>(alts.begin() + 1, alts.end())),
          urls.front()};
}

// One call of the sign-in, its failures worded for the form.
template <typename Body>
Json hashnodeConnectCall(Body&& body) {
  try {
    return body();
  } catch (const HashnodeError& error) {
    if (error.isProRequired()) {
      throw ConnectException(
          "Hashnode only allows API access for blogs on Hashnode Pro. Upgrade the blog "
          "(Dashboard > Billing > Upgrade to Pro) or choose the hand-off option.");
    }
    if (error.code() == "UNAUTHENTICATED" || error.status() == 401) {
      throw ConnectException("Hashnode rejected this token. Copy it again or generate a new one.",
                             "token");
    }
    throw ConnectException("Hashnode answered: " + error.message());
  } catch (const HttpFailure& failure) {
    throw ConnectException("Hashnode answered HTTP " +
                           std::to_string(failure.response().statusCode) + ".");
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const ConnectException&) {
    throw;
  } catch (const std::exception& failure) {
    throw ConnectException(std::string("Could not reach Hashnode: ") + failure.what());
  }
}

}  // namespace

PlatformDescriptor HashnodeAdapter::makeDescriptor() const {
  return hashnodeDescriptor();
}

std::vector<ConnectSpec> HashnodeAdapter::connectSpecs() const {
  return hashnodeConnectSpecs();
}

SignInPolicy HashnodeAdapter::signInPolicyFor(const ConnectedAccount& account) const {
  return sign_in_policies::hashnode(account);
}

Json HashnodeAdapter::tagObjects(const std::vector<std::string>& tags) {
  Json out = Json::array();
  std::vector<std::string> slugs;
  for (const auto& tag : tags) {
    if (slugs.size() >= 15) break;
    const std::string slug = hashnodeSlug(tag);
    if (slug.empty() || std::find(slugs.begin(), slugs.end(), slug) != slugs.end()) continue;
    slugs.push_back(slug);
    out.push_back(Json{{"slug", slug}, {"name", tag}});
  }
  return out;
}

// ---- Sign-in ----

ConnectResult HashnodeAdapter::connect(PlatformTier tier, const FormValues& values,
                                       AdapterContext& context) {
  const auto field = [&](const char* key) {
    const auto found = values.find(key);
    return found == values.end() ? std::string() : trimSpace(found->second);
  };
  ConnectedAccount account;
  account.platformId = "hashnode";
  account.enabled = true;
  account.createdAt = context.now();
  if (tier == PlatformTier::handoff) {
    account.id = "hashnode-handoff";
    account.tier = PlatformTier::handoff;
    account.displayName = "Hashnode (hand-off)";
    account.profileUrl = kHashnodeWebRoot;
    return ConnectResult{.account = account, .secrets = {}};
  }
  const std::string token = field("token");
  if (token.empty()) throw ConnectException("Paste your Hashnode Personal Access Token", "token");
  Url endpoint = *Url::parse(kHashnodeDefaultEndpoint);
  if (const std::string typed = field("endpoint"); !typed.empty()) {
    const auto parsed = Url::parse(typed);
    if (!parsed || parsed->host.empty() || !isSecureOrLocalDevAddress(*parsed)) {
      throw ConnectException("The API endpoint must be an https:// URL", "endpoint");
    }
    endpoint = hashnodeEndpointOrDefault(parsed);
  }
  HashnodeApi api(context, token, endpoint);
  context.progress("Checking the token with Hashnode");
  const Json me = blogMap(member(hashnodeConnectCall([&] { return api.call(kMe); }), "me"));
  const auto username = blogStr(member(me, "username"));
  if (!username) {
    throw ConnectException("Hashnode did not return your account; check the token.", "token");
  }
  const std::string typed = field("publication");
  Json publication;
  if (typed.empty()) {
    std::vector<Json> candidates;
    const Json edges = blogList(member(blogMap(member(me, "publications")), "edges"));
    for (const Json& edge : edges) {
      Json node = blogMap(member(blogMap(edge), "node"));
      if (blogStr(member(node, "id")) && candidates.size() < 20) candidates.push_back(node);
    }
    if (candidates.empty()) {
      throw ConnectException("Your Hashnode account has no blog yet.", "publication");
    }
    if (candidates.size() > 1) {
      std::string names;
      for (const Json& node : candidates) {
        std::string name;
        if (const auto url = blogStr(member(node, "url"))) {
          const auto parsed = Url::parse(*url);
          name = parsed ? parsed->host : *blogStr(member(node, "id"));
        }
        names += (names.empty() ? "" : ", ") + name;
      }
      throw ConnectException("You have several blogs (" + names + "). Enter the one to post to.",
                             "publication");
    }
    publication = candidates.front();
  } else {
    context.progress("Looking up your blog");
    static const std::regex objectId("^[0-9a-fA-F]{24}$");
    Json answer;
    if (std::regex_match(typed, objectId)) {
      answer = hashnodeConnectCall([&] { return api.call(kPublicationById, Json{{"id", typed}}); });
    } else {
      const std::string text = typed.find("://") == std::string::npos ? "https://" + typed : typed;
      const auto parsed = Url::parse(text);
      std::string host = parsed ? parsed->host : typed;
      for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      answer = hashnodeConnectCall([&] {
        return api.call(kPublicationByHost, Json{{"host", host}});
      });
    }
    publication = blogMap(member(answer, "publication"));
    if (!blogStr(member(publication, "id"))) {
      throw ConnectException("Hashnode has no blog at \"" + typed + "\".", "publication");
    }
  }
  const std::string id = *blogStr(member(publication, "id"));
  const auto title = blogStr(member(publication, "title"));
  const auto url = blogStr(member(publication, "url"));
  const auto name = blogStr(member(me, "name"));
  account.id = "hashnode:" + id;
  account.tier = PlatformTier::byokApi;
  account.displayName = title ? *title : name.value_or(*username);
  account.handle = "@" + *username;
  account.avatarUrl = blogStr(member(me, "profilePicture"));
  account.profileUrl = url;
  Json config{{"publicationId", id}};
  if (url) config["publicationUrl"] = *url;
  if (title) config["publicationTitle"] = *title;
  config["username"] = *username;
  if (const auto userId = blogStr(member(me, "id"))) config["userId"] = *userId;
  if (endpoint.toString() != Url::parse(kHashnodeDefaultEndpoint)->toString()) {
    config["endpoint"] = endpoint.toString();
  }
  account.config = std::move(config);
  OAuthTokens tokens;
  tokens.accessToken = token;
  tokens.tokenType = "PAT";
  return ConnectResult{.account = account, .secrets = tokens.toSecrets()};
}

// ---- Publishing ----

PublishResult HashnodeAdapter::publishPost(const PostVariant& variant,
                                           const ConnectedAccount& account,
                                           const AccountSecrets& secrets, AdapterContext& context) {
  try {
    const PostVariant linked = withAudioLinks(variant, context, true, "Hashnode");
    return publishSteps(linked, account, secrets, context);
  } catch (const AdapterException& failure) {
    context.log().warn("Hashnode publish failed: " + failure.error().message);
    throw;
  }
}

PublishResult HashnodeAdapter::publishSteps(const PostVariant& variant,
                                            const ConnectedAccount& account,
                                            const AccountSecrets& secrets,
                                            AdapterContext& context) {
  if (account.tier == PlatformTier::handoff) {
    throw hashnodeFailure(PublishErrorKind::unsupported,
                          "Hand-off accounts publish through the Hashnode editor");
  }
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  if (!tokens || tokens->accessToken.empty()) {
    throw hashnodeFailure(PublishErrorKind::auth,
                          "No Hashnode token stored; reconnect the account");
  }
  for (const auto& issue : validate(variant, account)) {
    if (issue.severity == IssueSeverity::error) {
      throw hashnodeFailure(PublishErrorKind::validation, issue.message);
    }
  }
  const Url endpoint = hashnodeEndpointOf(account);
  // Every call carries the token: an edited or synced account must not send it in clear.
  if (!isSecureOrLocalDevAddress(endpoint)) {
    throw hashnodeFailure(
        PublishErrorKind::configuration,
        "The API endpoint on " + endpoint.host + " does not use https; reconnect the account");
  }
  HashnodeApi api(context, tokens->accessToken, endpoint);
  const auto [body, cover] = hashnodeBody(variant, api, context);

  Json input{{"publicationId", account.configString("publicationId")},
             {"title", trimSpace(variant.title.value_or(""))},
             {"contentMarkdown", body}};
  if (Json tags = tagObjects(variant.tags); !tags.empty()) input["tags"] = std::move(tags);
  const auto* article = variant.article ? &*variant.article : nullptr;
  auto subtitle = hashnodeOption(variant, "subtitle");
  if (!subtitle && article) subtitle = trimmedPresent(article->subtitle);
  if (subtitle) input["subtitle"] = *subtitle;
  auto slug = hashnodeOption(variant, "slug");
  if (!slug && article) slug = trimmedPresent(article->slug);
  if (slug) input["slug"] = *slug;
  auto canonical = hashnodeOption(variant, "canonicalUrl");
  if (!canonical && article) canonical = trimmedPresent(article->canonicalUrl);
  if (canonical) input["originalArticleURL"] = *canonical;
  if (const auto off = variant.extra.find("disableComments");
      off != variant.extra.end() && off->is_boolean() && off->get<bool>()) {
    input["disableComments"] = true;
  }
  // PublishPostInput takes the cover as coverImageOptions.coverImageURL; a bare "coverImage"
  // field is refused by the schema.
  if (cover) input["coverImageOptions"] = Json{{"coverImageURL", *cover}};

  const Json data = hashnodeGuard("Hashnode post", [&] {
    return context.creating("Publishing on Hashnode", [&] {
      return api.call(kPublishPost, Json{{"input", input}});
    });
  });
  const Json post = blogMap(member(blogMap(member(data, "publishPost")), "post"));
  const auto id = blogStr(member(post, "id"));
  if (!id) {
    throw hashnodeFailure(PublishErrorKind::platform, "Hashnode did not return the new post",
                          boundedText(data.dump()));
  }
  if (!checkedServerId(*id)) throw AdapterException(refusedPostIdError(context, *id));
  context.log().info("Published Hashnode post " + *id);
  const auto url = blogStr(member(post, "url"));
  return PublishResult::ok(*id, {.remoteUrl = url ? checkedServerAddress(*url) : std::nullopt},
                           context.clock());
}

// ---- Checks and hand-off ----

std::vector<ValidationIssue> HashnodeAdapter::validate(const PostVariant& variant,
                                                       const ConnectedAccount& account) const {
  std::vector<ValidationIssue> issues = PlatformAdapter::validate(variant, account);
  const std::string title = variant.title.value_or("");
  // The words as JSON take at most six bytes a byte: a request that cannot reach the limit is not
  // written out at every pause in typing (text that is no UTF-8 still fails as the writing does).
  const bool mayBeLarge = 6 * (variant.text.size() + title.size()) + 7 + 2048 > 102400 ||
                          !isValidUtf8(variant.text) || !isValidUtf8(title);
  const std::size_t estimate =
      mayBeLarge ? Json::array({variant.text, title}).dump().size() + 2048 : 0;
  if (estimate > 102400) {
    issues.push_back(ValidationIssue::error(
        "hashnode.too_large",
        "The article is about " +
            std::to_string(static_cast<long long>(std::llround(estimate / 1024.0))) +
            " KB; Hashnode accepts requests up to 100 KB",
        "text"));
  }
  for (const auto& media : variant.media) {
    if (media.mimeType == "image/svg+xml") {
      issues.push_back(
          ValidationIssue::error("media.svg", "Hashnode does not accept SVG images", "media"));
      break;
    }
  }
  if (account.tier == PlatformTier::handoff && variant.hasMedia()) {
    issues.push_back(ValidationIssue::warning(
        "media.handoff",
        "Images cannot be handed to the Hashnode editor; upload them there yourself", "media"));
  }
  if (account.tier == PlatformTier::byokApi && account.configString("publicationId").empty()) {
    issues.push_back(ValidationIssue::error(
        "account.publication_missing", "This Hashnode account has no blog selected; reconnect it",
        "account"));
  }
  return issues;
}

std::optional<HandoffPlan> HashnodeAdapter::buildHandoff(const PostVariant& variant,
                                                         const ConnectedAccount&) const {
  const std::string title = trimSpace(variant.title.value_or(""));
  std::string tags;
  for (std::size_t i = 0; i < variant.tags.size() && i < 15; ++i) {
    tags += (tags.empty() ? "" : ", ") + variant.tags[i];
  }
  std::string steps =
      "1. TOLVARA opens Hashnode: go to your blog dashboard and start a new draft. Your article "
      "is on the clipboard.\n2. Paste it into the editor";
  if (!title.empty()) steps += " and type the title \"" + title + "\"";
  steps += ".\n3. " + (tags.empty() ? std::string("Add tags") : "Add the tags " + tags);
  if (variant.hasMedia()) steps += ", upload your images";
  steps += ", then press **Publish**.";
  HandoffPlan plan;
  plan.platformId = "hashnode";
  plan.steps = steps;
  // Pasted as the body the API would send: a document's headings and lists stay.
  plan.text = textBlocksToMarkdown(variant.text, variant.blockStyles);
  plan.clipboardText = plan.text;
  plan.media = variant.media;
  plan.webAddress = kHashnodeWebRoot;
  plan.method = HandoffMethod::manual;
  if (variant.hasMedia()) {
    plan.note =
        "Hashnode cannot receive files from TOLVARA in hand-off mode; upload the images in the "
        "editor.";
  }
  return plan;
}

}  // namespace tolvara
