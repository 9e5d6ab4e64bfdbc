#include "adapters/blogs_a/emdash_adapter.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uregex.h>

#include <algorithm>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/blogs_a/blog_common.h"
#include "adapters/blogs_a/emdash_api.h"
#include "adapters/blogs_a/emdash_checks.h"
#include "adapters/blogs_a/emdash_connect_forms.h"
#include "adapters/blogs_a/emdash_descriptor.h"
#include "adapters/blogs_a/emdash_handoff.h"
#include "adapters/server_id.h"
#include "adapters/sign_in_policies.h"
#include "article/portable_text_renderer.h"
#include "auth/oauth_tokens.h"
#include "handoff/handoff_plan.h"
#include "model/post_variant.h"
#include "text/icu_pattern.h"
#include "text/markdown_to_portable_text.h"
#include "text/text_block_markdown.h"
#include "util/ascii.h"
#include "util/digest.h"
#include "util/percent_encoding.h"
#include "util/url.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

using blog_common::blogInt;
using blog_common::blogStr;
using blog_common::member;

AdapterException emDashFailure(PublishErrorKind kind, std::string message,
                               std::optional<std::string> raw = std::nullopt) {
  return AdapterException(PublishError{
      .kind = kind, .message = std::move(message), .retryable = false, .raw = std::move(raw)});
}

std::string emDashFormValue(const FormValues& values, const std::string& key) {
  const auto found = values.find(key);
  return found == values.end() ? std::string() : found->second;
}

Json emDashObject(const Json* value) {
  return value && value->is_object() ? *value : Json::object();
}

icu::UnicodeString emDashUnicode(std::string_view text) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string emDashUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// The first `count` code points, without a "-" at the end.
icu::UnicodeString emDashCut(const icu::UnicodeString& text, int32_t count) {
  icu::UnicodeString cut(text, 0, text.moveIndex32(0, count));
  while (cut.length() > 0 && cut.charAt(cut.length() - 1) == u'-') cut.truncate(cut.length() - 1);
  return cut;
}

bool emDashIsWordChar(UChar32 c) {
  return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

// ---- Sign-in ----

std::string emDashParseSite(const std::string& typed) {
  std::string text = trimSpace(typed);
  if (const auto at = text.find("/_emdash"); at != std::string::npos) text = text.substr(0, at);
  return blog_common::parseBlogSiteUrl(text, "site", "EmDash site address");
}

bool emDashHasSpace(std::string_view text) {
  const std::u32string points = toUtf32(text);
  return std::any_of(points.begin(), points.end(), [](char32_t c) { return isEcmaScriptSpace(c); });
}

std::string emDashParseToken(const std::string& typed) {
  std::string token = trimSpace(typed);
  if (token.size() > 6 && equalsIgnoreAsciiCase(std::string_view(token).substr(0, 6), "bearer") &&
      emDashHasSpace(token.substr(6, 1))) {
    token = trimSpace(token.substr(6));
  }
  const bool spaced = emDashHasSpace(token);
  if (!token.starts_with(kEmDashTokenPrefix) || token.size() < 23 || spaced) {
    throw ConnectException(std::string("That is not an EmDash API token. It starts with ") +
                               kEmDashTokenPrefix +
                               " and is shown once, when you make it in Settings > API Tokens.",
                           "token");
  }
  return token;
}

std::optional<std::string> emDashCheckSite(const std::string& site, const std::string& host,
                                           AdapterContext& context) {
  context.progress("Contacting " + host);
  const EmDashApi api(site, context, std::nullopt);
  Json data;
  try {
    data = emdashData(api.get("health"));
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const HttpFailure& failure) {
    const int status = failure.response().statusCode;
    if (status == 404) {
      throw ConnectException(host + " does not run EmDash (no /_emdash/api). Check the address.",
                             "site");
    }
    throw ConnectException(
        host + " answered HTTP " + std::to_string(status) + ". Check the address and try again.",
        "site");
  } catch (const std::exception& failure) {
    throw ConnectException(
        "Could not reach " + host + ": " + TolvaraHttp::transportMessage(failure), "site");
  }
  if (blogStr(member(data, "product")) != "emdash") {
    throw ConnectException(host + " does not look like an EmDash site.", "site");
  }
  return blogStr(member(data, "version"));
}

void emDashCheckToken(const std::string& site, const std::string& host, const std::string& token,
                      AdapterContext& context) {
  context.progress("Checking the API token");
  const EmDashApi api(site, context, token);
  try {
    (void)api.get("content/posts", {{"limit", "1"}});
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const HttpFailure& failure) {
    const int status = failure.response().statusCode;
    const auto [code, message] = emdashErrorOf(failure.response());
    if (status == 401 || code == "INVALID_TOKEN") {
      throw ConnectException(
          "EmDash did not accept this token. Copy it again, or make a new one if it was revoked "
          "or has run out.",
          "token");
    }
    if (code == "INSUFFICIENT_SCOPE") {
      throw ConnectException(
          "This token cannot read posts. Make a token with Content Read, Content Write and Media "
          "Write.",
          "token");
    }
    if (code == "COLLECTION_NOT_FOUND" || status == 404) {
      throw ConnectException(
          host + " has no Posts collection. TOLVARA posts to the Posts of EmDash's blog template.",
          "site");
    }
    throw ConnectException(host + " answered HTTP " + std::to_string(status) +
                           " while checking the token" + (message ? " (" + *message + ")" : "") +
                           ".");
  } catch (const std::exception& failure) {
    throw ConnectException("Could not reach " + host + ": " +
                           TolvaraHttp::transportMessage(failure));
  }
}

std::optional<std::string> emDashFirstGroup(const IcuPattern& pattern, std::u16string_view text) {
  std::optional<std::string> found;
  pattern.forEachMatchGroup(text, 1, [&](size_t, size_t, size_t start, size_t end) {
    if (!found && end > start) found = toUtf8(text.substr(start, end - start));
  });
  return found;
}

std::optional<std::string> emDashSiteTitle(const std::string& site, AdapterContext& context) {
  static const IcuPattern siteName(
      R"(<meta[^>]+property=["']og:site_name["'][^>]*content=["']([^"']+)["'])",
      UREGEX_CASE_INSENSITIVE);
  static const IcuPattern titleElement(R"(<title[^>]*>([^<]+)</title>)", UREGEX_CASE_INSENSITIVE);
  try {
    const Url url = Url::parse(site).value_or(Url{});
    const std::string page = url.path.empty() ? site + "/" : site;
    const TolvaraResponse answer = context.http().get(page, {.headers = {{"Accept", "text/html"}}});
    const std::u16string html = toUtf16(answer.body());
    auto title = emDashFirstGroup(siteName, html);
    if (!title) title = emDashFirstGroup(titleElement, html);
    if (!title) return std::nullopt;
    const std::string decoded = trimSpace(blog_common::decodeBasicEntities(*title));
    if (decoded.empty()) return std::nullopt;
    return decoded;
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// ---- Publishing ----

struct EmDashUpload {
  MediaAttachment media;
  EmDashMedia item;
};

EmDashMedia emDashUploadOne(const EmDashApi& api, const MediaAttachment& media, std::size_t index,
                            std::size_t total, AdapterContext& context) {
  const std::string word = media.isVideo() ? "video" : "photo";
  const std::string number = std::to_string(index + 1);
  context.uploading(media, "Uploading " + word + " " + number + " of " + std::to_string(total));
  const std::string bytes = context.readMedia(media);
  const std::string what = "EmDash " + word + " upload " + number + "/" + std::to_string(total);
  const std::string alt = trimSpace(media.altText.value_or(""));
  const std::string fileName = blog_common::safeFileName(media);
  const TolvaraResponse answer = guardEmDash(what, [&] {
    return api.uploadMedia(bytes, alt, media.mimeType, fileName, media.width, media.height);
  });
  const Json answered = emdashData(answer);
  const Json* item = member(answered, "item");
  const auto id = item ? blogStr(member(*item, "id")) : std::nullopt;
  const auto url = item ? blogStr(member(*item, "url")) : std::nullopt;
  if (!item || !item->is_object() || !id || !url) {
    throw emDashFailure(PublishErrorKind::platform, what + ": EmDash did not return the file",
                        blog_common::bodySnippet(answer));
  }
  if (!checkedServerId(*id)) throw AdapterException(refusedMediaIdError("EmDash", *id));
  auto width = blogInt(member(*item, "width"));
  auto height = blogInt(member(*item, "height"));
  return EmDashMedia{.id = *id,
                     .url = *url,
                     .filename = blogStr(member(*item, "filename")).value_or(fileName),
                     .mimeType = blogStr(member(*item, "mimeType")).value_or(media.mimeType),
                     .alt = alt,
                     .width = width ? width : media.width,
                     .height = height ? height : media.height,
                     .blurhash = blogStr(member(*item, "blurhash")),
                     .dominantColor = blogStr(member(*item, "dominantColor"))};
}

struct EmDashContent {
  Json blocks = Json::array();
  std::optional<EmDashMedia> featured;
};

EmDashContent emDashContent(const PostVariant& variant, const std::vector<EmDashUpload>& uploads,
                            const std::string& prefix) {
  EmDashContent content;
  if (variant.article) {
    std::vector<ArticleAsset> assets;
    for (const auto& upload : uploads) {
      Json meta = Json::object();
      if (upload.item.width) meta["width"] = *upload.item.width;
      if (upload.item.height) meta["height"] = *upload.item.height;
      if (upload.item.blurhash) meta["blurhash"] = *upload.item.blurhash;
      if (upload.item.dominantColor) meta["dominantColor"] = *upload.item.dominantColor;
      assets.push_back(ArticleAsset{
          .media = upload.media, .url = upload.item.url, .remoteId = upload.item.id, .meta = meta});
    }
    const ArticleAssets articleAssets(std::move(assets));
    content.blocks = renderPortableText(*variant.article, articleAssets, prefix, "EmDash").json();
    if (const auto& cover = variant.article->cover) {
      const ArticleAsset* asset = articleAssets.find(cover->mediaId);
      if (asset && asset->media.isImage()) {
        for (const auto& upload : uploads) {
          if (upload.media.id != asset->media.id) continue;
          content.featured = upload.item;
          content.featured->alt = cover->altFor(upload.media);
          break;
        }
      }
    }
    return content;
  }
  std::vector<const EmDashMedia*> photos;
  std::vector<const EmDashMedia*> videos;
  for (const auto& upload : uploads) {
    (upload.media.isVideo() ? videos : photos).push_back(&upload.item);
  }
  std::size_t firstInline = 0;
  if (variant.extraAs<bool>("featuredImage").value_or(true) && !photos.empty()) {
    content.featured = *photos.front();
    firstInline = 1;
  }
  for (auto& block :
       markdownToPortableText(textBlocksToMarkdown(variant.text, variant.blockStyles), prefix)) {
    content.blocks.push_back(std::move(block));
  }
  for (std::size_t j = firstInline; j < photos.size(); ++j) {
    content.blocks.push_back(photos[j]->imageBlock(prefix + "i" + std::to_string(j - firstInline)));
  }
  for (std::size_t j = 0; j < videos.size(); ++j) {
    content.blocks.push_back(videos[j]->videoBlock(prefix + "v" + std::to_string(j)));
  }
  return content;
}

void emDashFlattenTerms(const Json* terms, std::vector<Json>& out) {
  if (!terms || !terms->is_array()) return;
  for (const auto& term : *terms) {
    if (!term.is_object()) continue;
    out.push_back(term);
    emDashFlattenTerms(member(term, "children"), out);
  }
}

std::string emDashTermText(const Json& term, const char* key) {
  const Json* value = member(term, key);
  if (!value || value->is_null()) return {};
  return value->is_string() ? value->get<std::string>() : value->dump();
}

struct EmDashTags {
  bool dropped = false;
  std::vector<std::string> slugs;
};

EmDashTags emDashTagSlugs(const EmDashApi& api, const std::vector<std::string>& tags,
                          AdapterContext& context) {
  std::vector<std::string> labels;
  for (const auto& tag : tags) {
    std::string label = trimSpace(tag);
    label.erase(0, label.find_first_not_of('#') == std::string::npos
                       ? label.size()
                       : label.find_first_not_of('#'));
    label = trimSpace(label);
    if (label.empty()) continue;
    const bool seen = std::any_of(labels.begin(), labels.end(), [&](const std::string& taken) {
      return emDashUtf8(emDashUnicode(taken).foldCase()) ==
             emDashUtf8(emDashUnicode(label).foldCase());
    });
    if (!seen) labels.push_back(label);
  }
  EmDashTags result;
  if (labels.empty()) return result;

  context.progress("Checking the tags");
  std::vector<Json> terms;
  const std::string reading = "Reading the EmDash tags";
  try {
    const Json data = emdashData(api.get("taxonomies/tag/terms", {{"includeCounts", "false"}}));
    emDashFlattenTerms(member(data, "terms"), terms);
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const HttpFailure& failure) {
    const std::string code = emdashErrorOf(failure.response()).code;
    if (failure.response().statusCode == 404 && !code.empty()) {
      context.log().warn("EmDash has no \"tag\" taxonomy (" + code + "); posting without tags");
      result.dropped = true;
      return result;
    }
    throw AdapterException(mapEmDashFailure(failure, reading));
  } catch (const std::exception& failure) {
    throw AdapterException(blog_common::failedStepError(reading, failure));
  }

  auto take = [&](const std::string& slug) {
    if (std::find(result.slugs.begin(), result.slugs.end(), slug) == result.slugs.end()) {
      result.slugs.push_back(slug);
    }
  };
  for (const auto& label : labels) {
    const std::string slug = emdashSlug(label);
    const std::string folded = emDashUtf8(emDashUnicode(label).foldCase());
    const auto found = std::find_if(terms.begin(), terms.end(), [&](const Json& term) {
      return emDashTermText(term, "slug") == slug ||
             emDashUtf8(emDashUnicode(emDashTermText(term, "label")).foldCase()) == folded;
    });
    if (found != terms.end()) {
      take(emDashTermText(*found, "slug"));
      continue;
    }
    const std::string making = "Making the EmDash tag \"" + label + "\"";
    try {
      const Json data =
          emdashData(api.postJson("taxonomies/tag/terms", Json{{"slug", slug}, {"label", label}}));
      const Json* term = member(data, "term");
      const auto made = term ? blogStr(member(*term, "slug")) : std::nullopt;
      take(made ? *made : slug);
      terms.push_back(Json{{"slug", slug}, {"label", label}});
      context.log().info("EmDash tag \"" + label + "\" made");
    } catch (const OperationCancelledException&) {
      throw;
    } catch (const HttpFailure& failure) {
      if (failure.response().statusCode != 409) {
        throw AdapterException(mapEmDashFailure(failure, making));
      }
      take(slug);
    } catch (const std::exception& failure) {
      throw AdapterException(blog_common::failedStepError(making, failure));
    }
  }
  return result;
}

std::optional<Json> emDashPostBySlug(const EmDashApi& api, const std::string& slug) {
  const std::string what = "Reading the EmDash post at /posts/" + slug;
  try {
    const Json data = emdashData(api.get("content/posts/" + percentEncodeComponent(slug)));
    return emDashObject(member(data, "item"));
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const HttpFailure& failure) {
    if (failure.response().statusCode == 404) return std::nullopt;
    throw AdapterException(mapEmDashFailure(failure, what));
  } catch (const std::exception& failure) {
    throw AdapterException(blog_common::failedStepError(what, failure));
  }
}

struct EmDashCreated {
  Json post;
  bool resumed = false;
};

EmDashCreated emDashCreateOnce(const EmDashApi& api, const Json& data, const std::string& slug,
                               const std::string& key, const std::vector<std::string>& tagSlugs,
                               const std::string& status, AdapterContext& context) {
  const std::string prefix = emdashKeyPrefix(key);
  const std::string fallback = emdashFallbackSlug(slug, key);
  const std::string title = blogStr(member(data, "title")).value_or("");
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::string& candidate = attempt == 0 ? slug : fallback;
    const bool isFallback = attempt == 1;
    Json body{{"data", data}, {"slug", candidate}};
    if (!tagSlugs.empty()) body["taxonomies"] = Json{{"tag", tagSlugs}};
    try {
      // A lost answer leaves the post's fate unknown: it is never sent again blindly. A post
      // that goes live is only a draft until the publish call, which is what counts as posted.
      const TolvaraResponse answer =
          status == "draft" ? context.creating("Saving the draft",
                                               [&] { return api.postJson("content/posts", body); })
                            : context.creating("Saving the post",
                                               [&] { return api.postJson("content/posts", body); },
                                               {.countsAsPosted = false});
      const Json answered = emdashData(answer);
      const Json* item = member(answered, "item");
      if (!item || !item->is_object()) {
        throw emDashFailure(PublishErrorKind::platform, "EmDash did not return the created post",
                            blog_common::bodySnippet(answer));
      }
      return EmDashCreated{.post = *item, .resumed = false};
    } catch (const AdapterException&) {
      throw;
    } catch (const OperationCancelledException&) {
      throw;
    } catch (const HttpFailure& failure) {
      if (failure.response().statusCode != 409 ||
          emdashErrorOf(failure.response()).code != "SLUG_CONFLICT") {
        throw AdapterException(mapEmDashFailure(failure, "EmDash post"));
      }
      const auto existing = emDashPostBySlug(api, candidate);
      if (existing && emdashCarriesMark(*existing, prefix, title, isFallback)) {
        context.log().info("EmDash post " + blogStr(member(*existing, "id")).value_or("") +
                           " under \"" + candidate +
                           "\" is this post from an earlier try; finishing it");
        return EmDashCreated{.post = *existing, .resumed = true};
      }
      context.log().info("The slug \"" + candidate + "\" belongs to another EmDash post");
    } catch (const std::exception& failure) {
      throw AdapterException(blog_common::failedStepError("EmDash post", failure));
    }
  }
  throw emDashFailure(PublishErrorKind::validation, "EmDash already has posts at /posts/" + slug +
                                                        " and /posts/" + fallback +
                                                        ". Set another slug for this post.");
}

std::optional<std::string> emDashNotice(bool resumed, bool tagsDropped) {
  std::string notice;
  if (resumed) {
    notice =
        "TOLVARA found this post from an earlier try and finished it instead of posting it "
        "twice.";
  }
  if (tagsDropped) {
    if (!notice.empty()) notice += " ";
    notice += "The tags were left out: this EmDash site has no Tags taxonomy.";
  }
  if (notice.empty()) return std::nullopt;
  return notice;
}

}  // namespace

// ---- Library values ----

Json EmDashMedia::mediaValue() const {
  Json value{{"provider", "local"},
             {"id", id},
             {"src", url},
             {"filename", filename},
             {"mimeType", mimeType}};
  if (width) value["width"] = *width;
  if (height) value["height"] = *height;
  if (!alt.empty()) value["alt"] = alt;
  if (blurhash) value["blurhash"] = *blurhash;
  if (dominantColor) value["dominantColor"] = *dominantColor;
  return value;
}

Json EmDashMedia::imageBlock(const std::string& key) const {
  Json block{{"_type", "image"}, {"_key", key}, {"asset", Json{{"_ref", id}, {"url", url}}}};
  if (!alt.empty()) block["alt"] = alt;
  if (width) block["width"] = *width;
  if (height) block["height"] = *height;
  if (blurhash) block["blurhash"] = *blurhash;
  if (dominantColor) block["dominantColor"] = *dominantColor;
  return block;
}

Json EmDashMedia::videoBlock(const std::string& key) const {
  Json block{{"_type", "video"}, {"_key", key}, {"asset", Json{{"_ref", id}, {"url", url}}}};
  if (width) block["width"] = *width;
  if (height) block["height"] = *height;
  return block;
}

// ---- Keys and addresses ----

std::string emdashPostKey(const ConnectedAccount& account, const PostVariant& variant) {
  std::string text = "tolvara|emdash|" + account.id + "|" + variant.postId + "|" +
                     variant.title.value_or("") + "|" + variant.text + "|";
  for (std::size_t i = 0; i < variant.tags.size(); ++i) text += (i ? "," : "") + variant.tags[i];
  text += "|";
  for (std::size_t i = 0; i < variant.media.size(); ++i) {
    text += (i ? "," : "") + variant.media[i].id;
  }
  return sha256Hex(text);
}

std::string emdashKeyPrefix(const std::string& key) {
  return "tl" + key.substr(0, 10);
}

std::string emdashSlug(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  const icu::UnicodeString source = emDashUnicode(text);
  icu::UnicodeString normal = U_SUCCESS(status) ? nfkc->normalize(source, status) : source;
  if (U_FAILURE(status)) normal = source;
  normal.toLower(icu::Locale::getRoot());

  icu::UnicodeString slug;
  bool wordSeen = false;
  for (int32_t i = 0; i < normal.length(); i = normal.moveIndex32(i, 1)) {
    const UChar32 c = normal.char32At(i);
    const bool dash = c == u'-' || c == u'_' || u_isUWhiteSpace(c);
    if (dash) {
      if (slug.length() > 0 && slug.charAt(slug.length() - 1) != u'-') slug.append(u'-');
      continue;
    }
    if ((U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK | U_GC_M_MASK)) == 0) continue;
    wordSeen = wordSeen || emDashIsWordChar(c);
    slug.append(c);
  }
  while (slug.length() > 0 && slug.charAt(slug.length() - 1) == u'-')
    slug.truncate(slug.length() - 1);
  if (!wordSeen) return "post-" + sha256Hex(text).substr(0, 16);
  if (slug.countChar32() > 80) return emDashUtf8(emDashCut(slug, 80));
  return emDashUtf8(slug);
}

std::string emdashFallbackSlug(const std::string& slug, const std::string& key) {
  icu::UnicodeString text = emDashUnicode(slug);
  if (text.countChar32() > 72) text = emDashCut(text, 72);
  return emDashUtf8(text) + "-" + key.substr(0, 6);
}

bool emdashCarriesMark(const Json& post, const std::string& prefix, const std::string& title,
                       bool emptyCounts) {
  const Json data = emDashObject(member(post, "data"));
  const Json* content = member(data, "content");
  const bool hasBlocks = content && content->is_array() && !content->empty();
  if (hasBlocks) {
    for (const auto& block : *content) {
      if (!block.is_object()) continue;
      const Json* key = member(block, "_key");
      if (key && key->is_string() && key->get<std::string>().starts_with(prefix)) return true;
    }
    return false;
  }
  if (!emptyCounts) return false;
  const Json* stored = member(data, "title");
  return stored && stored->is_string() && stored->get<std::string>() == title;
}

// ---- The adapter ----

PlatformDescriptor EmDashAdapter::makeDescriptor() const {
  return emDashDescriptor();
}

std::vector<ConnectSpec> EmDashAdapter::connectSpecs() const {
  return emDashConnectSpecs();
}

SignInPolicy EmDashAdapter::signInPolicyFor(const ConnectedAccount& account) const {
  return sign_in_policies::emDash(account);
}

std::vector<ValidationIssue> EmDashAdapter::validate(const PostVariant& variant,
                                                     const ConnectedAccount& account) const {
  std::vector<ValidationIssue> issues = PlatformAdapter::validate(variant, account);
  for (auto& issue : emDashChecks(variant, account)) issues.push_back(std::move(issue));
  return issues;
}

std::optional<HandoffPlan> EmDashAdapter::buildHandoff(const PostVariant& variant,
                                                       const ConnectedAccount& account) const {
  return emDashHandoff(variant, account);
}

ConnectResult EmDashAdapter::connect(PlatformTier tier, const FormValues& values,
                                     AdapterContext& context) {
  const std::string site = emDashParseSite(emDashFormValue(values, "site"));
  const Url url = Url::parse(site).value_or(Url{});
  ConnectedAccount account;
  account.platformId = "emdash";
  account.createdAt = context.now();
  account.profileUrl = site;
  if (tier == PlatformTier::handoff) {
    account.id = "emdash-handoff:" + url.host + url.path;
    account.tier = PlatformTier::handoff;
    account.displayName = url.host + " (hand-off)";
    account.config = Json{{"site", site}};
    return ConnectResult{.account = account, .secrets = {}};
  }
  const std::string token = emDashParseToken(emDashFormValue(values, "token"));
  const auto version = emDashCheckSite(site, url.host, context);
  emDashCheckToken(site, url.host, token, context);
  const std::string title = emDashSiteTitle(site, context).value_or(url.host);
  const std::string status = trimSpace(emDashFormValue(values, "defaultStatus"));

  account.id = "emdash:" + url.host + url.path;
  account.tier = PlatformTier::openApi;
  account.displayName = title;
  account.handle = url.host;
  Json config{{"site", site}, {"siteTitle", title}};
  if (version) config["version"] = *version;
  if (status == "published" || status == "draft") config["defaultStatus"] = status;
  account.config = std::move(config);
  OAuthTokens tokens{.accessToken = token};
  tokens.tokenType = "personal-access-token";
  return ConnectResult{.account = account, .secrets = tokens.toSecrets()};
}

PublishResult EmDashAdapter::publishPost(const PostVariant& variant,
                                         const ConnectedAccount& account,
                                         const AccountSecrets& secrets, AdapterContext& context) {
  try {
    if (account.tier == PlatformTier::handoff) {
      throw AdapterException(
          PublishError{.kind = PublishErrorKind::unsupported,
                       .message = "Hand-off accounts publish through the EmDash editor"});
    }
    const std::string site = account.configString("site");
    const auto siteUrl = Url::parse(site);
    if (site.empty() || !siteUrl || siteUrl->host.empty()) {
      throw emDashFailure(PublishErrorKind::configuration,
                          "This EmDash account has no site address; reconnect it");
    }
    const auto tokens = OAuthTokens::fromSecrets(secrets);
    if (!tokens || tokens->accessToken.empty()) {
      throw emDashFailure(PublishErrorKind::auth,
                          "No EmDash API token stored; reconnect the account");
    }
    const EmDashApi api(site, context, tokens->accessToken);

    const std::string title = trimSpace(variant.title.value_or(""));
    if (title.empty())
      throw emDashFailure(PublishErrorKind::validation, "EmDash posts need a title");

    const auto option = blogStr(member(variant.extra, "status"));
    std::string status = "published";
    if (option == "published" || option == "draft") {
      status = *option;
    } else if (variant.article && variant.article->status == ArticleStatus::draft) {
      status = "draft";
    } else if (account.configString("defaultStatus", "published") == "draft") {
      status = "draft";
    }

    const std::string key = emdashPostKey(account, variant);
    const std::string prefix = emdashKeyPrefix(key);

    std::vector<MediaAttachment> files;
    for (const auto& media : variant.media) {
      if (!media.isAudio()) files.push_back(media);
    }
    if (files.size() < variant.media.size()) {
      context.log().info("EmDash takes no sound files; " +
                         std::to_string(variant.media.size() - files.size()) + " left out");
    }
    std::vector<EmDashUpload> uploads;
    for (std::size_t i = 0; i < files.size(); ++i) {
      uploads.push_back(EmDashUpload{
          .media = files[i], .item = emDashUploadOne(api, files[i], i, files.size(), context)});
    }
    const EmDashContent content = emDashContent(variant, uploads, prefix);
    const EmDashTags tags = emDashTagSlugs(api, variant.tags, context);

    auto excerpt = blogStr(member(variant.extra, "excerpt"));
    if (!excerpt && variant.article && variant.article->excerpt) {
      const std::string trimmed = trimSpace(*variant.article->excerpt);
      if (!trimmed.empty()) excerpt = trimmed;
    }
    std::string slugSource = title;
    if (const auto wanted = blogStr(member(variant.extra, "slug"))) {
      slugSource = *wanted;
    } else if (variant.article && variant.article->slug &&
               !trimSpace(*variant.article->slug).empty()) {
      slugSource = trimSpace(*variant.article->slug);
    }
    const std::string slug = emdashSlug(slugSource);

    Json data{{"title", title}, {"content", content.blocks}};
    if (excerpt) data["excerpt"] = *excerpt;
    if (content.featured) data["featured_image"] = content.featured->mediaValue();
    const EmDashCreated created =
        emDashCreateOnce(api, data, slug, key, tags.slugs, status, context);

    const auto id = blogStr(member(created.post, "id"));
    if (!id) {
      throw emDashFailure(PublishErrorKind::platform, "EmDash did not return the created post");
    }
    // The id goes into the path of the publish call and of the draft's address.
    if (!checkedServerId(*id)) throw AdapterException(refusedPostIdError(context, *id));
    const std::string finalSlug = blogStr(member(created.post, "slug")).value_or(slug);
    const auto notice = emDashNotice(created.resumed, tags.dropped);

    if (status == "draft") {
      context.log().info("EmDash draft " + *id + " saved");
      return PublishResult::ok(
          *id,
          {.remoteUrl = blog_common::joinPath(
               site, "/_emdash/admin/content/posts/" + percentEncodeComponent(*id)),
           .notice = notice},
          context.clock());
    }
    if (blogStr(member(created.post, "status")) != "published") {
      (void)guardEmDash("Publishing the EmDash post", [&] {
        return context.creating("Publishing the post", [&] {
          return api.postJson("content/posts/" + percentEncodeComponent(*id) + "/publish",
                              Json::object());
        });
      });
    }
    const std::string link =
        blog_common::joinPath(site, "/posts/" + percentEncodeComponent(finalSlug));
    context.log().info("EmDash post " + *id + " published at " + link);
    return PublishResult::ok(*id, {.remoteUrl = link, .notice = notice}, context.clock());
  } catch (const AdapterException& failure) {
    context.log().warn("EmDash publish failed: " + failure.error().message);
    throw;
  }
}

PublishError EmDashAdapter::failureError(const std::exception& failure, const FailureSite&,
                                         AdapterContext& context) const {
  context.log().warn(std::string("EmDash publish failed unexpectedly: ") + failure.what());
  return blog_common::unexpectedBlogError("EmDash", failure);
}

}  // namespace tolvara
