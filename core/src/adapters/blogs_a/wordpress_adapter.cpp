#include "adapters/blogs_a/wordpress_adapter.h"

#include <algorithm>
#include <cmath>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/blogs_a/blog_common.h"
#include "adapters/blogs_a/wordpress_api.h"
#include "adapters/blogs_a/wordpress_checks.h"
#include "adapters/blogs_a/wordpress_connect_forms.h"
#include "adapters/blogs_a/wordpress_descriptor.h"
#include "adapters/blogs_a/wordpress_handoff.h"
#include "adapters/server_id.h"
#include "adapters/sign_in_policies.h"
#include "article/gutenberg_renderer.h"
#include "auth/auth_broker.h"
#include "auth/oauth2_client.h"
#include "auth/oauth_exception.h"
#include "auth/sign_in_redirect.h"
#include "handoff/handoff_plan.h"
#include "media_hosts/audio_text_template.h"
#include "model/post_variant.h"
#include "util/ascii.h"
#include "util/html_escape.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

using blog_common::blogInt;
using blog_common::blogStr;
using blog_common::member;

// Identifies TOLVARA to WordPress's application-password approval page.
constexpr const char* kWordPressAppId = "5b0c7a2e-3f41-4d8e-9b6a-0e2c4f1d7a93";

AdapterException wordPressFailure(PublishErrorKind kind, std::string message,
                                  std::optional<std::string> raw = std::nullopt) {
  return AdapterException(PublishError{
      .kind = kind, .message = std::move(message), .retryable = false, .raw = std::move(raw)});
}

// A created post's id as WordPress gives it: a positive whole number (a text of digits from a
// plugin that rewrites answers is taken too). A sign, a fraction or anything else names no post;
// cut down or read leniently it could name another one.
std::optional<std::int64_t> wordPressPostId(const Json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_string()) {
    const auto& text = value->get_ref<const std::string&>();
    if (text.empty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
  } else if (value->is_number_float()) {
    const double number = value->get<double>();
    if (!(number >= 1 && number <= 9.0e15) || std::trunc(number) != number) return std::nullopt;
  } else if (!value->is_number_integer() ||
             (value->is_number_unsigned() &&
              value->get<std::uint64_t>() > 999'999'999'999'999'999ULL)) {
    return std::nullopt;
  }
  const auto id = blogInt(value);
  return id && *id > 0 ? id : std::nullopt;
}

std::string wordPressFormValue(const FormValues& values, const std::string& key) {
  const auto found = values.find(key);
  return found == values.end() ? std::string() : found->second;
}

// The slug WordPress would make of a name, for matching stored terms.
std::string wordPressSlugOf(const std::string& name) {
  const std::string lower = asciiLower(trimSpace(name));
  std::string slug;
  bool dash = false;
  for (char c : lower) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      if (dash && !slug.empty()) slug += '-';
      dash = false;
      slug += c;
    } else {
      dash = true;
    }
  }
  return slug;
}

bool wordPressAllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), isAsciiDigit);
}

// Comma-separated names, trimmed, empty pieces left out.
std::vector<Json> wordPressCommaSeparated(const std::string& text) {
  std::vector<Json> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(',', start);
    const std::string piece = trimSpace(text.substr(start, end - start));
    if (!piece.empty()) pieces.emplace_back(piece);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return pieces;
}

// What the post's categories are given as: the option (a list or a comma-separated text),
// else the account's.
std::vector<Json> wordPressCategoryInputs(const PostVariant& variant,
                                          const ConnectedAccount& account) {
  if (const auto option = variant.extraAs<Json>("categories")) {
    if (option->is_array()) {
      std::vector<Json> inputs;
      for (const auto& entry : *option) {
        if (entry.is_string() || entry.is_number_integer()) inputs.push_back(entry);
      }
      return inputs;
    }
    if (option->is_string()) return wordPressCommaSeparated(option->get<std::string>());
  }
  return wordPressCommaSeparated(account.configString("categories"));
}

std::string wordPressTermNoun(const std::string& taxonomy) {
  return taxonomy == "tags" ? "tag" : "category";
}

// Finds, and where missing creates, the terms of one taxonomy; each id once, in input order.
class WordPressTerms {
 public:
  WordPressTerms(const WordPressApi& api, AdapterContext& context, std::string taxonomy)
      : api_(api), context_(context), taxonomy_(std::move(taxonomy)) {}

  // `idsAllowed`: the user may name a term by its number (categories, "names or IDs"); a
  // post's own tags are always names, so a tag "2024" is the tag called 2024.
  std::vector<std::int64_t> resolve(const std::vector<Json>& inputs, bool idsAllowed) {
    std::vector<std::int64_t> ids;
    auto add = [&](std::int64_t id) {
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    };
    for (const Json& input : inputs) {
      if (idsAllowed && input.is_number_integer()) {
        add(input.get<std::int64_t>());
        continue;
      }
      std::string name = input.is_string() ? input.get<std::string>() : input.dump();
      if (idsAllowed && wordPressAllDigits(trimSpace(name))) {
        add(std::stoll(trimSpace(name)));
        continue;
      }
      name = trimSpace(name);
      if (name.starts_with('#')) name.erase(0, 1);
      if (name.empty()) continue;
      auto id = find(name);
      if (!id) id = create(name);
      if (id) add(*id);
    }
    return ids;
  }

 private:
  std::optional<std::int64_t> find(const std::string& name) {
    const TolvaraResponse answer = guardWordPress("WordPress " + taxonomy_ + " lookup", [&] {
      return api_.get("wp/v2/" + taxonomy_,
                      {{"search", name}, {"per_page", "100"}, {"_fields", "id,name,slug"}});
    });
    const auto list = answer.json();
    if (!list || !list->is_array()) return std::nullopt;
    const std::string lower = asciiLower(name);
    const std::string slug = wordPressSlugOf(name);
    for (const Json& term : *list) {
      const auto termName = blogStr(member(term, "name"));
      const auto termSlug = blogStr(member(term, "slug"));
      const bool byName =
          termName && asciiLower(blog_common::decodeBasicEntities(*termName)) == lower;
      const bool bySlug = termSlug && *termSlug == slug;
      if (byName || bySlug) return blogInt(member(term, "id"));
    }
    return std::nullopt;
  }

  std::optional<std::int64_t> create(const std::string& name) {
    const std::string quoted = "\"" + name + "\"";
    context_.progress("Creating " + wordPressTermNoun(taxonomy_) + " " + quoted);
    try {
      const TolvaraResponse answer = api_.postJson("wp/v2/" + taxonomy_, Json{{"name", name}});
      return blogInt(member(answer.jsonMap(), "id"));
    } catch (const HttpFailure& failure) {
      const Json body = failure.response().jsonMap();
      if (blogStr(member(body, "code")).value_or("") == "term_exists") {
        const Json* data = member(body, "data");
        return data ? blogInt(member(*data, "term_id")) : std::nullopt;
      }
      const int status = failure.response().statusCode;
      if (status == 401 || status == 403) {
        context_.log().warn("WordPress: not allowed to create " + taxonomy_ + " " + quoted +
                            "; skipping it");
        return std::nullopt;
      }
      throw AdapterException(mapWordPressFailure(failure, "WordPress " + taxonomy_ + " " + quoted));
    } catch (const OperationCancelledException&) {
      throw;
    } catch (const AdapterException&) {
      throw;
    } catch (const std::exception& failure) {
      throw AdapterException(
          blog_common::failedStepError("WordPress " + taxonomy_ + " " + quoted, failure));
    }
  }

  const WordPressApi& api_;
  AdapterContext& context_;
  std::string taxonomy_;
};

WordPressApi wordPressClientFor(const ConnectedAccount& account, const AccountSecrets& secrets,
                                AdapterContext& context) {
  if (account.tier == PlatformTier::handoff) {
    throw wordPressFailure(PublishErrorKind::unsupported,
                           "Hand-off accounts publish through the WordPress editor");
  }
  const std::string restBase = account.configString("restBase");
  const std::string username = account.configString("username");
  if (restBase.empty() || username.empty()) {
    throw wordPressFailure(PublishErrorKind::configuration,
                           "This WordPress account is incomplete; reconnect it");
  }
  const auto password = secrets.find("app_password");
  if (password == secrets.end() || password->second.empty()) {
    throw wordPressFailure(PublishErrorKind::auth,
                           "No WordPress application password stored; reconnect the account");
  }
  return WordPressApi(WordPressRoot{restBase}, context, username, password->second);
}

WordPressUpload wordPressUploadOne(const WordPressApi& api, AdapterContext& context,
                                   const MediaAttachment& media, std::size_t index,
                                   std::size_t count) {
  const std::string noun(media.noun());
  const std::string position = std::to_string(index) + "/" + std::to_string(count);
  context.uploading(
      media, "Uploading " + noun + " " + std::to_string(index) + " of " + std::to_string(count));
  const MediaFile file = context.mediaFile(media);
  const std::string label = "WordPress upload " + position;
  const TolvaraResponse answer = guardWordPress(label, [&] {
    return api.uploadMedia(file.path, media.mimeType, blog_common::safeFileName(media));
  });
  const Json body = answer.jsonMap();
  const auto id = blogInt(member(body, "id"));
  const auto url = blogStr(member(body, "source_url"));
  if (!id || !url) {
    throw wordPressFailure(PublishErrorKind::platform,
                           label + ": WordPress did not return a media id",
                           blog_common::bodySnippet(answer));
  }
  if (!media.isAudio()) {
    const std::string alt = trimSpace(media.altText.value_or(""));
    if (!alt.empty()) {
      context.progress("Adding alt text to " + noun + " " + std::to_string(index));
      (void)guardWordPress("WordPress alt text " + position, [&] {
        return api.postJson("wp/v2/media/" + std::to_string(*id), Json{{"alt_text", alt}});
      });
    }
  }
  const Json details = wordPressAudioDetails(media);
  if (!details.empty()) {
    context.progress("Adding the track details to " + noun + " " + std::to_string(index));
    (void)guardWordPress("WordPress track details " + position, [&] {
      return api.postJson("wp/v2/media/" + std::to_string(*id), details);
    });
  }
  return WordPressUpload{.media = media, .id = *id, .url = *url};
}

const Json& wordPressCapabilitiesOf(const Json& user) {
  static const Json none = Json::object();
  const Json* capabilities = member(user, "capabilities");
  return capabilities && capabilities->is_object() ? *capabilities : none;
}

}  // namespace

WordPressAdapter::WordPressAdapter() : WordPressAdapter(WordPressAdapterSettings{}) {}

WordPressAdapter::WordPressAdapter(WordPressAdapterSettings settings)
    : settings_(std::move(settings)) {
  if (!settings_.chooseRedirect) {
    settings_.chooseRedirect = [] {
      const ConnectSpec form = wordPressConnectSpecs().front();
      return chooseRedirectUri(form.customSchemeRedirect, form.loopbackRedirect,
                               form.fixedRedirectUri);
    };
  }
}

PlatformDescriptor WordPressAdapter::makeDescriptor() const {
  return wordPressDescriptor();
}

std::vector<ConnectSpec> WordPressAdapter::connectSpecs() const {
  return wordPressConnectSpecs();
}

SignInPolicy WordPressAdapter::signInPolicyFor(const ConnectedAccount& account) const {
  return sign_in_policies::wordPress(account);
}

std::vector<ValidationIssue> WordPressAdapter::validate(const PostVariant& variant,
                                                        const ConnectedAccount& account) const {
  std::vector<ValidationIssue> issues = PlatformAdapter::validate(variant, account);
  for (auto& issue : wordPressChecks(variant, account)) issues.push_back(std::move(issue));
  return issues;
}

std::optional<HandoffPlan> WordPressAdapter::buildHandoff(const PostVariant& variant,
                                                          const ConnectedAccount& account) const {
  return wordPressHandoff(variant, account);
}

// ---- Sign-in ----

ConnectResult WordPressAdapter::connect(PlatformTier tier, const FormValues& values,
                                        AdapterContext& context) {
  if (tier != PlatformTier::handoff) return connectWithPassword(values, context);
  const std::string typed = trimSpace(wordPressFormValue(values, "site"));
  ConnectedAccount account;
  account.platformId = "wordpress";
  account.tier = PlatformTier::handoff;
  account.createdAt = context.now();
  if (typed.empty()) {
    account.id = std::string("wordpress-handoff:") + kWordPressHostedDomain;
    account.displayName = std::string(kWordPressHostedName) + " (hand-off)";
    account.profileUrl = std::string("https://") + kWordPressHostedDomain;
  } else {
    const std::string site = blog_common::parseBlogSiteUrl(typed);
    const Url url = Url::parse(site).value_or(Url{});
    account.id = "wordpress-handoff:" + url.host + url.path;
    account.displayName = url.host + " (hand-off)";
    account.profileUrl = site;
    account.config = Json{{"site", site}};
  }
  return ConnectResult{.account = account, .secrets = {}};
}

ConnectResult WordPressAdapter::connectWithPassword(const FormValues& values,
                                                    AdapterContext& context) {
  const std::string typedSite = blog_common::parseBlogSiteUrl(wordPressFormValue(values, "site"));
  context.progress("Contacting " + urlHost(typedSite));
  const WordPressDiscovery discovery = discoverWordPress(typedSite, context);
  const std::string host = urlHost(discovery.site);
  const auto approval = applicationPasswordsEndpoint(discovery.index);
  std::string username = trimSpace(wordPressFormValue(values, "username"));
  std::string password = trimSpace(wordPressFormValue(values, "password"));

  if (password.empty()) {
    if (!approval) {
      std::string message =
          host +
          " does not offer Application Passwords (the site must use https and the feature must "
          "not be disabled by a plugin). Paste a password if you created one another way.";
      if (host.ends_with(std::string(".") + kWordPressHostedDomain)) {
        message += std::string(" ") + kWordPressHostedName +
                   " sites cannot be connected this way; use Hand-off.";
      }
      throw ConnectException(message, "password");
    }
    auto page = Url::parse(*approval).value_or(Url{});
    QueryParameters query = page.queryParameters();
    query.emplace_back("app_name", "TOLVARA");
    query.emplace_back("app_id", kWordPressAppId);
    const std::string approvalPage = [&] {
      Url shown = page;
      shown.query = encodeQuery(query);
      return shown.toString();
    }();
    try {
      if (!context.authBroker()) throw std::runtime_error("no sign-in broker");
      const std::string redirect = settings_.chooseRedirect();
      const std::string scheme = asciiLower(redirect.substr(0, redirect.find(':')));
      const bool returnsLogin = scheme != "urn" && scheme != "http";
      // Without a return address WordPress only shows the password on its page, not the user
      // name: ask for it now rather than after the user approved in the browser.
      if (!returnsLogin && username.empty()) {
        throw ConnectException("Enter your WordPress username together with the password.",
                               "username");
      }
      if (returnsLogin) {
        query.emplace_back("success_url", redirect);
        query.emplace_back(
            "reject_url",
            redirect + (redirect.find('?') == std::string::npos ? "?" : "&") + "success=false");
      }
      page.query = encodeQuery(query);
      const std::string returned = context.authBroker()->authorize(page.toString(), redirect);
      const Url back = Url::parse(returned).value_or(Url{});
      std::map<std::string, std::string> answer;
      for (const auto& [key, value] : back.queryParameters()) answer.emplace(key, value);
      if (answer["success"] == "false") {
        throw AuthCancelled("You did not approve TOLVARA on your WordPress site.");
      }
      password = trimSpace(!answer["password"].empty() ? answer["password"] : answer["code"]);
      if (!answer["user_login"].empty()) username = trimSpace(answer["user_login"]);
      if (password.empty())
        throw AuthCancelled("WordPress did not return an application password.");
      if (username.empty()) {
        throw ConnectException("Enter your WordPress username together with the password.",
                               "username");
      }
    } catch (const AuthCancelled&) {
      throw;
    } catch (const ConnectException&) {
      throw;
    } catch (const std::exception& failure) {
      context.log().warn(std::string("WordPress browser approval unavailable: ") + failure.what());
      throw ConnectException("Browser approval does not work on this device. Open " + approvalPage +
                                 ", approve TOLVARA, then paste the password WordPress shows "
                                 "together with your username.",
                             "password");
    }
  }
  if (username.empty()) {
    throw ConnectException("Enter your WordPress username together with the application password.",
                           "username");
  }

  context.progress("Checking your WordPress login");
  const WordPressApi api(discovery.root, context, username, password);
  // The site may live at the address it names rather than the one typed.
  const std::string namedHome =
      discovery.refusedHome ? " The site gives its address as " + *discovery.refusedHome +
                                  ", which TOLVARA did not use because it is not under " + host +
                                  ". If that is your site, enter that address instead."
                            : std::string();
  Json user;
  try {
    user = api.get("wp/v2/users/me", {{"context", "edit"}}).jsonMap();
  } catch (const HttpFailure& failure) {
    const int status = failure.response().statusCode;
    if (status == 401 || status == 403) {
      const auto code = blogStr(member(failure.response().jsonMap(), "code"));
      throw ConnectException(
          "WordPress rejected the login" + (code ? " (" + *code + ")" : std::string()) + ". " +
              (approval ? "Check the username (the login name, not the display name) and create "
                          "a new application password."
                        : "Application Passwords seem to be disabled on this site, or a plugin "
                          "blocks the Authorization header.") +
              namedHome,
          "password");
    }
    throw ConnectException(host + " answered HTTP " + std::to_string(status) +
                           " while checking the login." + namedHome);
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const std::exception& failure) {
    throw ConnectException("Could not reach " + host + ": " + failure.what());
  }

  const Json& capabilities = wordPressCapabilitiesOf(user);
  if (!capabilities.empty()) {
    const Json* edit = member(capabilities, "edit_posts");
    if (!edit || !edit->is_boolean() || !edit->get<bool>()) {
      throw ConnectException(
          "This WordPress user cannot write posts. Use an account with the Author, Editor or "
          "Administrator role.");
    }
  }

  const auto userId = blogInt(member(user, "id"));
  const Url siteUrl = Url::parse(discovery.site).value_or(Url{});
  const std::string siteName = blogStr(member(discovery.index, "name")).value_or(siteUrl.host);
  const std::string home =
      blogStr(member(discovery.index, "home"))
          .value_or(blogStr(member(discovery.index, "url")).value_or(discovery.site));
  ConnectedAccount account;
  account.id = "wordpress:" + (userId ? std::to_string(*userId) : username) + "@" + siteUrl.host +
               siteUrl.path;
  account.platformId = "wordpress";
  account.tier = PlatformTier::openApi;
  account.displayName = blogStr(member(user, "name")).value_or(username) + " (" + siteName + ")";
  account.handle = username;
  account.createdAt = context.now();
  if (const Json* avatars = member(user, "avatar_urls")) {
    auto avatar = blogStr(member(*avatars, "96"));
    if (!avatar) avatar = blogStr(member(*avatars, "48"));
    if (avatar) account.avatarUrl = *avatar;
  }
  account.profileUrl = home;
  Json config{{"site", discovery.site},
              {"home", home},
              {"restBase", discovery.root.url},
              {"username", username},
              {"siteName", siteName}};
  if (userId) config["userId"] = *userId;
  if (!capabilities.empty()) {
    auto flag = [&](const char* key) {
      const Json* value = member(capabilities, key);
      return value && value->is_boolean() && value->get<bool>();
    };
    config["canPublish"] = flag("publish_posts");
    config["canUpload"] = flag("upload_files");
    config["canManageTerms"] = flag("manage_categories");
  }
  const std::string defaultStatus = trimSpace(wordPressFormValue(values, "defaultStatus"));
  if (isWordPressStatus(defaultStatus)) config["defaultStatus"] = defaultStatus;
  account.config = std::move(config);
  std::erase(password, ' ');
  return ConnectResult{.account = account, .secrets = {{"app_password", password}}};
}

// ---- Publishing ----

PublishResult WordPressAdapter::publishPost(const PostVariant& variant,
                                            const ConnectedAccount& account,
                                            const AccountSecrets& secrets,
                                            AdapterContext& context) {
  try {
    return publishSteps(variant, account, secrets, context);
  } catch (const AdapterException& failure) {
    context.log().warn("WordPress publish failed: " + failure.error().message);
    throw;
  }
}

PublishResult WordPressAdapter::publishSteps(const PostVariant& variant,
                                             const ConnectedAccount& account,
                                             const AccountSecrets& secrets,
                                             AdapterContext& context) {
  const WordPressApi api = wordPressClientFor(account, secrets, context);
  const std::string title = trimSpace(variant.title.value_or(""));
  if (title.empty()) {
    throw wordPressFailure(PublishErrorKind::validation, "WordPress posts need a title");
  }

  std::vector<WordPressUpload> uploads;
  for (std::size_t i = 0; i < variant.media.size(); ++i) {
    uploads.push_back(
        wordPressUploadOne(api, context, variant.media[i], i + 1, variant.media.size()));
  }

  std::string content;
  std::optional<std::int64_t> featured;
  if (variant.article) {
    std::vector<ArticleAsset> assets;
    for (const auto& upload : uploads) {
      assets.push_back(
          ArticleAsset{.media = upload.media, .url = upload.url, .remoteId = upload.id});
    }
    const ArticleAssets articleAssets(std::move(assets));
    content = renderGutenberg(*variant.article, articleAssets, "WordPress").text();
    if (variant.article->cover) {
      const ArticleAsset* cover = articleAssets.find(variant.article->cover->mediaId);
      if (cover && cover->media.isImage()) featured = cover->remoteIdInteger();
    }
  } else {
    std::optional<std::size_t> featuredIndex;
    if (variant.extraAs<bool>("featuredImage").value_or(true)) {
      for (std::size_t i = 0; i < uploads.size(); ++i) {
        if (uploads[i].media.isImage()) {
          featuredIndex = i;
          break;
        }
      }
    }
    if (featuredIndex) featured = uploads[*featuredIndex].id;
    std::vector<std::string> pieces;
    std::vector<bool> placed(uploads.size(), false);
    const auto addUpload = [&](std::size_t i) {
      if (featuredIndex == i || placed[i]) return;
      placed[i] = true;
      const auto& upload = uploads[i];
      if (upload.media.isAudio()) {
        const Json details = wordPressAudioDetails(upload.media);
        pieces.push_back(
            wordPressAudioBlock(upload.id, upload.url, details.value("caption", std::string())));
      } else {
        pieces.push_back(blog_common::mediaFigureHtml(upload.media, upload.url));
      }
    };
    if (variant.hasParagraphMedia() && !blog_common::wantsRawHtml(variant)) {
      // Each file after the words it was placed with.
      for (const ParagraphSection& section : variant.paragraphSections()) {
        pieces.push_back(blog_common::plainTextToHtml(section.text, variant.blockStyles));
        for (const auto& media : section.media) {
          for (std::size_t i = 0; i < uploads.size(); ++i) {
            if (uploads[i].media.id == media.id) addUpload(i);
          }
        }
      }
    } else {
      pieces.push_back(blog_common::bodyHtml(variant));
    }
    for (std::size_t i = 0; i < uploads.size(); ++i) addUpload(i);
    for (const auto& piece : pieces) {
      if (piece.empty()) continue;
      if (!content.empty()) content += "\n\n";
      content += piece;
    }
  }

  std::vector<Json> tagInputs(variant.tags.begin(), variant.tags.end());
  const auto tags = WordPressTerms(api, context, "tags").resolve(tagInputs, false);
  const auto categories = WordPressTerms(api, context, "categories")
                              .resolve(wordPressCategoryInputs(variant, account), true);

  const Timestamp now = context.now();
  const auto holdUntil = wordPressHoldUntil(variant, now);
  if (variant.scheduledAt && !holdUntil) {
    context.log().info("WordPress: the schedule time " + formatTimestamp(*variant.scheduledAt) +
                       " has passed; publishing now");
  }
  const std::string status =
      wordPressEffectiveStatus(wordPressRequestedStatus(variant, account, now), account);
  auto excerpt = variant.extraAs<std::string>("excerpt");
  if (excerpt && isBlank(*excerpt)) excerpt.reset();
  if (!excerpt && variant.article && variant.article->excerpt) {
    const std::string trimmed = trimSpace(*variant.article->excerpt);
    if (!trimmed.empty()) excerpt = trimmed;
  }
  auto slug = variant.extraAs<std::string>("slug");
  if (slug && isBlank(*slug)) slug.reset();
  if (!slug && variant.article && variant.article->slug) slug = variant.article->slug;

  Json body{{"title", title}, {"content", content}, {"status", status}};
  if (excerpt) body["excerpt"] = *excerpt;
  if (slug) body["slug"] = *slug;
  if (!tags.empty()) body["tags"] = tags;
  if (!categories.empty()) body["categories"] = categories;
  if (featured) body["featured_media"] = *featured;
  if (holdUntil) body["date_gmt"] = blog_common::isoSecondsUtc(*holdUntil);

  const TolvaraResponse answer = guardWordPress("WordPress post", [&] {
    return context.creating(status == "future" ? "Scheduling the post" : "Publishing the post",
                            [&] { return api.postJson("wp/v2/posts", body); });
  });
  // WordPress made the post: an answer that does not name it by a usable id leaves it live but
  // unknown here, and a Retry could post it twice.
  const Json created = answer.jsonMap();
  const Json* givenId = member(created, "id");
  const auto id = wordPressPostId(givenId);
  if (!id) {
    if (givenId == nullptr || givenId->is_null()) {
      throw AdapterException(context.outcomeUnknownError(
          "WordPress did not return the created post: " + blog_common::bodySnippet(answer)));
    }
    throw AdapterException(refusedPostIdError(
        context, givenId->is_string() ? givenId->get<std::string>() : givenId->dump()));
  }
  const std::string finalStatus = blogStr(member(created, "status")).value_or(status);
  const auto given = blogStr(member(created, "link"));
  const auto link = given ? checkedServerAddress(*given) : std::nullopt;
  context.log().info("WordPress post " + std::to_string(*id) + " created with status " +
                     finalStatus);
  if (finalStatus == "future") {
    std::optional<Timestamp> at = holdUntil;
    if (!at) {
      if (auto date = blogStr(member(created, "date_gmt"))) {
        if (!date->ends_with('Z')) *date += "Z";
        at = parseTimestamp(*date);
      }
    }
    if (at) {
      return PublishResult::scheduled(std::to_string(*id), *at, {.remoteUrl = link});
    }
  }
  return PublishResult::ok(std::to_string(*id), {.remoteUrl = link}, context.clock());
}

void WordPressAdapter::cancelHeldPost(const PublishResult& held, const ConnectedAccount& account,
                                      const AccountSecrets& secrets, AdapterContext& context) {
  const Json remote = held.remoteId ? Json(*held.remoteId) : Json();
  const auto id = blogInt(&remote);
  if (!id) {
    throw wordPressFailure(PublishErrorKind::configuration,
                           "TOLVARA does not know which WordPress post holds this schedule; "
                           "delete it in WordPress under Posts > Scheduled");
  }
  const WordPressApi api = wordPressClientFor(account, secrets, context);
  const std::string label = "Removing the scheduled WordPress post";
  context.progress(label);
  try {
    (void)api.delete_("wp/v2/posts/" + std::to_string(*id), {{"force", "true"}});
    context.log().info("WordPress post " + std::to_string(*id) + " deleted");
  } catch (const HttpFailure& failure) {
    const TolvaraResponse& answer = failure.response();
    const std::string code = blogStr(member(answer.jsonMap(), "code")).value_or("");
    if (answer.statusCode == 404 && !blog_common::isHtmlResponse(answer) &&
        code != "rest_no_route") {
      context.log().info("WordPress post " + std::to_string(*id) + " no longer exists");
      return;
    }
    throw AdapterException(mapWordPressFailure(failure, label));
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const std::exception& failure) {
    throw AdapterException(blog_common::failedStepError(label, failure));
  }
}

PublishError WordPressAdapter::failureError(const std::exception& failure, const FailureSite&,
                                            AdapterContext& context) const {
  context.log().warn(std::string("WordPress publish failed unexpectedly: ") + failure.what());
  return blog_common::unexpectedBlogError("WordPress", failure);
}

// ---- Sound files ----

std::string wordPressAudioBlock(std::int64_t mediaId, const std::string& url,
                                const std::string& caption) {
  std::string block = "<!-- wp:audio {\"id\":" + std::to_string(mediaId) +
                      "} -->\n<figure class=\"wp-block-audio\"><audio controls src=\"" +
                      escapeHtml(url) + "\"></audio>";
  if (!caption.empty()) {
    block += "<figcaption class=\"wp-element-caption\">" + escapeHtml(caption) + "</figcaption>";
  }
  return block + "</figure>\n<!-- /wp:audio -->";
}

Json wordPressAudioDetails(const MediaAttachment& media) {
  Json details = Json::object();
  if (!media.isAudio() || !media.audioTags) return details;
  const std::string line =
      renderAudioText("{artist} – {title} ({album}, {year})", *media.audioTags);
  const std::string tagTitle = trimSpace(media.audioTags->title.value_or(""));
  const std::string title = tagTitle.empty() ? line : tagTitle;
  if (!title.empty()) details["title"] = title;
  if (!line.empty()) {
    details["caption"] = line;
    details["description"] = line;
  }
  return details;
}

}  // namespace tolvara
