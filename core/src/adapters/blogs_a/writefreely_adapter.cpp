#include "adapters/blogs_a/writefreely_adapter.h"

#include <regex>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/audio_links.h"
#include "adapters/blogs_a/blog_common.h"
#include "adapters/blogs_a/writefreely_api.h"
#include "adapters/blogs_a/writefreely_checks.h"
#include "adapters/blogs_a/writefreely_connect_forms.h"
#include "adapters/blogs_a/writefreely_descriptor.h"
#include "adapters/blogs_a/writefreely_handoff.h"
#include "adapters/server_id.h"
#include "adapters/sign_in_policies.h"
#include "article/markdown_renderer.h"
#include "auth/oauth_tokens.h"
#include "handoff/handoff_plan.h"
#include "media_hosts/media_host.h"
#include "media_hosts/media_host_exception.h"
#include "model/post_variant.h"
#include "text/text_block_markdown.h"
#include "util/ascii.h"
#include "util/cancellation_signal.h"
#include "util/percent_encoding.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

using blog_common::blogStr;
using blog_common::member;

AdapterException writeFreelyFailure(PublishErrorKind kind, std::string message) {
  return AdapterException(
      PublishError{.kind = kind, .message = std::move(message), .retryable = false});
}

std::string writeFreelyFormValue(const FormValues& values, const std::string& key) {
  const auto found = values.find(key);
  return found == values.end() ? std::string() : found->second;
}

bool writeFreelyConfigTrue(const ConnectedAccount& account, const char* key) {
  const auto found = account.config.find(key);
  return found != account.config.end() && found->is_boolean() && found->get<bool>();
}

// "![alt](address)", the alternative text on one line without brackets.
std::string writeFreelyImageLine(const MediaAttachment& picture, const std::string& url) {
  static const std::regex brackets("[\\[\\]\\r\\n]+");
  static const std::regex spaces("\\s{2,}");
  std::string alt = std::regex_replace(picture.altText.value_or(""), brackets, " ");
  alt = trimSpace(std::regex_replace(alt, spaces, " "));
  return "![" + alt + "](" + url + ")";
}

bool writeFreelyIsRightToLeft(const std::string& code) {
  static const std::vector<std::string> languages{"ar", "he", "fa", "ur", "yi",
                                                  "ps", "dv", "ug", "sd", "ckb"};
  return std::find(languages.begin(), languages.end(), code) != languages.end();
}

}  // namespace

std::optional<std::string> writeFreelyLanguage(const std::optional<std::string>& tag) {
  const std::string text = tag.value_or("");
  const std::string code = asciiLower(text.substr(0, text.find_first_of("-_")));
  if (code.size() < 2 || code.size() > 3) return std::nullopt;
  for (char c : code) {
    if (c < 'a' || c > 'z') return std::nullopt;
  }
  return code;
}

WriteFreelyAdapter::WriteFreelyAdapter() : WriteFreelyAdapter(WriteFreelyAdapterSettings{}) {}

WriteFreelyAdapter::WriteFreelyAdapter(WriteFreelyAdapterSettings settings)
    : settings_(std::move(settings)) {}

PlatformDescriptor WriteFreelyAdapter::makeDescriptor() const {
  return writeFreelyDescriptor();
}

std::vector<ConnectSpec> WriteFreelyAdapter::connectSpecs() const {
  return writeFreelyConnectSpecs();
}

SignInPolicy WriteFreelyAdapter::signInPolicyFor(const ConnectedAccount& account) const {
  return sign_in_policies::writeFreely(account, kWriteFreelyHostedHost);
}

std::vector<ValidationIssue> WriteFreelyAdapter::validate(const PostVariant& variant,
                                                          const ConnectedAccount& account) const {
  std::vector<ValidationIssue> issues = PlatformAdapter::validate(variant, account);
  for (auto& issue : writeFreelyChecks(variant, account)) issues.push_back(std::move(issue));
  return issues;
}

std::optional<HandoffPlan> WriteFreelyAdapter::buildHandoff(const PostVariant& variant,
                                                            const ConnectedAccount& account) const {
  return writeFreelyHandoff(variant, account);
}

// ---- Sign-in ----

ConnectResult WriteFreelyAdapter::connect(PlatformTier tier, const FormValues& values,
                                          AdapterContext& context) {
  std::string typed = trimSpace(writeFreelyFormValue(values, "instance"));
  if (typed.empty()) typed = kWriteFreelyHostedAddress;
  const std::string server = blog_common::parseBlogSiteUrl(typed, "instance", "server address");
  const Url url = Url::parse(server).value_or(Url{});
  const std::string where = url.host + url.path;

  ConnectedAccount account;
  account.platformId = "writefreely";
  account.createdAt = context.now();
  account.profileUrl = server;
  if (tier == PlatformTier::handoff) {
    account.id = "writefreely-handoff:" + where;
    account.tier = PlatformTier::handoff;
    account.displayName = url.host + " (hand-off)";
    account.config = Json{{"instance", server}};
    return ConnectResult{.account = account, .secrets = {}};
  }
  account.tier = PlatformTier::openApi;
  const std::string username = trimSpace(writeFreelyFormValue(values, "username"));
  if (username.empty()) {
    account.id = "writefreely-anon:" + where;
    account.displayName = "Anonymous (" + url.host + ")";
    account.config = Json{{"instance", server}, {"anonymous", true}};
    return ConnectResult{.account = account, .secrets = {}};
  }
  const std::string password = writeFreelyFormValue(values, "password");
  if (password.empty()) throw ConnectException("Enter your password.", "password");

  const WriteFreelyLogin login = writeFreelyLogin(server, username, password, context);
  const std::vector<Json> blogs = writeFreelyCollections(server, login.token, context);
  const std::string wanted = asciiLower(trimSpace(writeFreelyFormValue(values, "blog")));
  const Json* chosen = nullptr;
  for (const Json& blog : blogs) {
    if (wanted.empty() || asciiLower(blogStr(member(blog, "alias")).value_or("")) == wanted) {
      chosen = &blog;
      break;
    }
  }
  std::optional<std::string> alias = chosen ? blogStr(member(*chosen, "alias")) : std::nullopt;
  if (!chosen || !alias) {
    if (wanted.empty() && !chosen) {
      throw ConnectException("This account has no blog yet. Create one on " + url.host + " first.",
                             "blog");
    }
    std::string message = "No blog called \"" + wanted + "\" on this account";
    std::string aliases;
    for (const Json& blog : blogs) {
      if (const auto each = blogStr(member(blog, "alias"))) {
        aliases += (aliases.empty() ? "" : ", ") + *each;
      }
    }
    if (!aliases.empty()) message += " (you have: " + aliases + ")";
    throw ConnectException(message + ".", "blog");
  }
  const std::string blogUrl = blogStr(member(*chosen, "url")).value_or(server + "/" + *alias + "/");
  const std::string title = blogStr(member(*chosen, "title")).value_or(*alias);
  const bool snapAs = asciiLower(writeFreelyFormValue(values, "snapAs")) == "true" &&
                      url.host == kWriteFreelyHostedHost;

  account.id = "writefreely:" + login.username + "@" + where + "/" + *alias;
  account.displayName = title + " (" + url.host + ")";
  account.handle = login.username;
  account.profileUrl = blogUrl;
  Json config{{"instance", server}, {"anonymous", false},       {"username", login.username},
              {"alias", *alias},    {"collectionUrl", blogUrl}, {"collectionTitle", title}};
  if (snapAs) config["snapAs"] = true;
  account.config = std::move(config);
  OAuthTokens tokens;
  tokens.accessToken = login.token;
  tokens.tokenType = "Token";
  return ConnectResult{.account = account, .secrets = tokens.toSecrets()};
}

void WriteFreelyAdapter::disconnect(const ConnectedAccount& account, const AccountSecrets& secrets,
                                    AdapterContext& context) {
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  const std::string server = account.configString("instance");
  if (!tokens || tokens->accessToken.empty() || server.empty()) return;
  try {
    writeFreelyRevoke(server, tokens->accessToken, context);
  } catch (const std::exception& failure) {
    context.log().warn(std::string("Could not revoke the WriteFreely token: ") + failure.what());
  }
}

// ---- Publishing ----

PublishResult WriteFreelyAdapter::publishPost(const PostVariant& variant,
                                              const ConnectedAccount& account,
                                              const AccountSecrets& secrets,
                                              AdapterContext& context) {
  try {
    const PostVariant linked = withAudioLinks(variant, context, true, "WriteFreely");
    return publishSteps(linked, account, secrets, context);
  } catch (const AdapterException& failure) {
    context.log().warn("WriteFreely publish failed: " + failure.error().message);
    throw;
  }
}

PublishError WriteFreelyAdapter::failureError(const std::exception& failure, const FailureSite&,
                                              AdapterContext& context) const {
  context.log().warn(std::string("WriteFreely publish failed unexpectedly: ") + failure.what());
  return blog_common::unexpectedBlogError("WriteFreely", failure);
}

std::string WriteFreelyAdapter::placeImage(const MediaAttachment& picture, std::size_t number,
                                           std::size_t count, const ConnectedAccount& account,
                                           AdapterContext& context,
                                           const std::optional<std::string>& token) const {
  const bool imageService = writeFreelyConfigTrue(account, "snapAs") && token.has_value();
  const auto& host = context.mediaHost();
  if (!imageService && !host) {
    throw writeFreelyFailure(
        PublishErrorKind::configuration,
        std::string("WriteFreely cannot store images. Configure a public media host in TOLVARA "
                    "settings (or turn on ") +
            kWriteFreelyImageServiceName + " for a " + kWriteFreelyHostedName +
            " account), or remove the images.");
  }
  const std::string where = imageService ? kWriteFreelyImageServiceName : host->name();
  context.uploading(picture, "Uploading image " + std::to_string(number) + " of " +
                                 std::to_string(count) + " to " + where);
  const std::string bytes = context.readMedia(picture);
  if (imageService) {
    const std::string label = std::string(kWriteFreelyImageServiceName) + " upload " +
                              std::to_string(number) + "/" + std::to_string(count);
    return writeFreelyImageUpload(settings_.imageService, *token, picture, bytes, label, context);
  }
  try {
    return host->upload(picture, bytes, std::nullopt, &context.http()).url;
  } catch (const MediaHostException& failure) {
    // The host's own verdict: a setting the user must fix is not worth retrying.
    throw AdapterException(failure.toPublishError());
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const std::exception& failure) {
    throw AdapterException(blog_common::failedStepError("Upload to " + host->name(), failure));
  }
}

PublishResult WriteFreelyAdapter::publishSteps(const PostVariant& variant,
                                               const ConnectedAccount& account,
                                               const AccountSecrets& secrets,
                                               AdapterContext& context) {
  if (account.tier == PlatformTier::handoff) {
    throw writeFreelyFailure(PublishErrorKind::unsupported,
                             "Hand-off accounts publish through the editor");
  }
  const std::string server = account.configString("instance");
  if (server.empty()) {
    throw writeFreelyFailure(PublishErrorKind::configuration,
                             "This account has no server address; reconnect it");
  }
  const bool anonymous = writeFreelyConfigTrue(account, "anonymous");
  const std::string alias = account.configString("alias");
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  std::optional<std::string> token;
  if (tokens && !tokens->accessToken.empty()) token = tokens->accessToken;
  if (!anonymous && (!token || alias.empty())) {
    throw writeFreelyFailure(PublishErrorKind::auth,
                             "No access token stored for this blog; reconnect the account");
  }
  for (const auto& media : variant.media) {
    if (media.isVideo()) {
      throw writeFreelyFailure(PublishErrorKind::unsupported,
                               "WriteFreely posts cannot contain uploaded videos");
    }
  }
  const std::optional<std::string> postToken = anonymous ? std::nullopt : token;

  std::string markdown;
  if (!variant.article) {
    std::vector<std::string> pieces{
        trimSpace(textBlocksToMarkdown(variant.text, variant.blockStyles))};
    for (std::size_t i = 0; i < variant.media.size(); ++i) {
      const std::string url =
          placeImage(variant.media[i], i + 1, variant.media.size(), account, context, postToken);
      pieces.push_back(writeFreelyImageLine(variant.media[i], url));
    }
    for (const auto& piece : pieces) {
      if (piece.empty()) continue;
      if (!markdown.empty()) markdown += "\n\n";
      markdown += piece;
    }
  } else {
    std::vector<MediaAttachment> pictures;
    for (const auto& media : variant.media) {
      if (!media.isAudio()) pictures.push_back(media);
    }
    std::vector<ArticleAsset> assets;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      const std::string url =
          placeImage(pictures[i], i + 1, pictures.size(), account, context, postToken);
      assets.push_back(ArticleAsset{.media = pictures[i], .url = url});
    }
    for (auto& sound : hostArticleAudio(variant, context, "WriteFreely")) {
      assets.push_back(std::move(sound));
    }
    markdown = renderMarkdown(*variant.article, ArticleAssets(std::move(assets)),
                              ArticleMarkdownDialect::writeFreely, descriptor().displayName,
                              {.tags = variant.tags})
                   .text();
  }

  const std::string title = trimSpace(variant.title.value_or(""));
  const auto language = writeFreelyLanguage(variant.language);
  const auto rtlOption = variant.extraAs<bool>("rtl");
  const bool rtl = rtlOption ? *rtlOption : (language && writeFreelyIsRightToLeft(*language));
  auto font = variant.extraAs<std::string>("font");
  if (font && isBlank(*font)) font.reset();
  auto slug = variant.extraAs<std::string>("slug");
  if (slug && isBlank(*slug)) slug.reset();
  if (!slug && variant.article && variant.article->slug) {
    const std::string trimmed = trimSpace(*variant.article->slug);
    if (!trimmed.empty()) slug = trimmed;
  }

  Json body{{"body", markdown}};
  if (!title.empty()) body["title"] = title;
  if (language) body["lang"] = *language;
  body["rtl"] = rtl;
  if (font) body["font"] = *font;
  if (slug && !anonymous) body["slug"] = *slug;

  const std::string endpoint =
      anonymous ? blog_common::joinPath(server, "/api/posts")
                : blog_common::joinPath(server, "/api/collections/" + alias + "/posts");
  HttpHeaders headers{{"Accept", "application/json"}};
  if (!anonymous) headers["Authorization"] = "Token " + *token;

  TolvaraResponse answer;
  try {
    answer = context.creating("Publishing the post", [&] {
      return context.http().postJson(endpoint, body, {.headers = headers});
    });
  } catch (const AdapterException&) {
    throw;
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const HttpFailure& failure) {
    throw AdapterException(mapWriteFreelyFailure(failure, "WriteFreely post"));
  } catch (const std::exception& failure) {
    throw AdapterException(blog_common::failedStepError("WriteFreely post", failure));
  }
  const Json created = answer.jsonMap();
  const Json* data = member(created, "data");
  const auto id = data && data->is_object() ? blogStr(member(*data, "id")) : std::nullopt;
  if (!id) {
    throw AdapterException(PublishError{.kind = PublishErrorKind::platform,
                                        .message = "The server did not return the created post",
                                        .retryable = false,
                                        .raw = blog_common::bodySnippet(answer)});
  }
  if (!checkedServerId(*id)) throw AdapterException(refusedPostIdError(context, *id));
  std::string address = server + "/" + percentEncode(*id);
  if (!anonymous) {
    const auto postSlug = blogStr(member(*data, "slug"));
    const Json* collection = member(*data, "collection");
    auto blogUrl = collection ? blogStr(member(*collection, "url")) : std::nullopt;
    if (!blogUrl) blogUrl = blogStr(member(account.config, "collectionUrl"));
    if (postSlug && blogUrl) {
      address = *blogUrl + (blogUrl->ends_with('/') ? "" : "/") + percentEncode(*postSlug);
    }
  }
  return PublishResult::ok(*id, {.remoteUrl = checkedServerAddress(address)}, context.clock());
}

}  // namespace tolvara
