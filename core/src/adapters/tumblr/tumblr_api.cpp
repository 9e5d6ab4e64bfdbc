#include "adapters/tumblr/tumblr_api.h"

#include <cmath>
#include <cstdio>
#include <regex>

#include "adapters/lenient_json.h"
#include "text/url_detector.h"
#include "util/ascii.h"
#include "util/joined.h"
#include "util/secure_random.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

bool isBlockSeparator(char32_t c) {
  return c == U' ' || c == U'\t' || c == 0xA0 || c == 0x3000;
}

std::string utf8Of(const std::u32string& text, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) appendUtf8(out, text[i]);
  return out;
}

// Tumblr measures ranges in code points; the detector reports UTF-16 units.
std::size_t codePointsBefore(const std::u16string& text, std::size_t units) {
  std::size_t count = 0;
  std::size_t pos = 0;
  while (pos < units && pos < text.size()) {
    (void)decodeUtf16At(text, pos);
    ++count;
  }
  return count;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::string current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      out.push_back(current);
      current.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      current.push_back(c);
    }
  }
  out.push_back(current);
  return out;
}

std::string safeFileName(const std::string& name) {
  // One "_" per character, not per byte of a multi-byte character.
  std::string out;
  std::size_t pos = 0;
  while (pos < name.size()) {
    const std::size_t start = pos;
    const char32_t c = decodeUtf8At(name, pos);
    const bool allowed = (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
                         (c >= U'0' && c <= U'9') || c == U'.' || c == U'_' || c == U'-';
    out += allowed ? name.substr(start, pos - start) : std::string("_");
  }
  return out.empty() ? "upload" : out;
}

std::string hexBoundary() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "tolvara-";
  for (std::uint8_t byte : secureRandomBytes(16)) {
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0x0F]);
  }
  return out;
}

std::optional<std::int64_t> codeOf(const Json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  std::string text;
  if (value.is_string()) {
    text = value.get<std::string>();
  } else if (value.is_number_float()) {
    const double d = value.get<double>();
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15) {
      return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
  } else {
    return std::nullopt;
  }
  text = trimSpace(text);
  if (text.empty()) return std::nullopt;
  try {
    std::size_t used = 0;
    const long long parsed = std::stoll(text, &used);
    if (used == text.size()) return parsed;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

PublishError tumblrError(PublishErrorKind kind, bool retryable, std::string message,
                         const PublishError& base,
                         std::optional<std::chrono::microseconds> retryAfter = std::nullopt) {
  PublishError error = base;
  error.kind = kind;
  error.retryable = retryable;
  error.message = std::move(message);
  error.retryAfter = retryAfter;
  error.notAllowed = false;
  return error;
}

}  // namespace

std::string TumblrApi::authorizationEndpoint() const {
  return hosts.web + "/oauth2/authorize";
}
std::string TumblrApi::tokenEndpoint() const {
  return hosts.api + "/v2/oauth2/token";
}
std::string TumblrApi::userInfoEndpoint() const {
  return hosts.api + "/v2/user/info";
}
std::string TumblrApi::postsEndpoint(const std::string& blog) const {
  return hosts.api + "/v2/blog/" + blog + "/posts";
}
std::string TumblrApi::deleteEndpoint(const std::string& blog) const {
  return hosts.api + "/v2/blog/" + blog + "/post/delete";
}
std::string TumblrApi::avatarUrl(const std::string& blogName) const {
  return hosts.api + "/v2/blog/" + blogName + "/avatar/128";
}
std::string TumblrApi::blogUrl(const std::string& blogName) const {
  return "https://" + blogName + "." + hosts.blogDomain + "/";
}
std::string TumblrApi::postUrl(const std::string& blogName, const std::string& id) const {
  return "https://" + blogName + "." + hosts.blogDomain + "/post/" + id;
}

std::vector<std::string> TumblrApi::splitCodePoints(const std::string& text) {
  const std::u32string points = toUtf32(text);
  if (points.size() <= kBlockCodePoints) {
    return text.empty() ? std::vector<std::string>{} : std::vector<std::string>{text};
  }
  std::vector<std::string> out;
  std::size_t start = 0;
  while (points.size() - start > kBlockCodePoints) {
    const std::size_t hard = start + kBlockCodePoints;
    std::size_t cut = hard;
    for (std::size_t i = hard; i > start + kBlockCodePoints / 2; --i) {
      if (isBlockSeparator(points[i])) {
        cut = i;
        break;
      }
    }
    std::string piece = trimSpaceEnd(utf8Of(points, start, cut));
    if (!piece.empty()) out.push_back(std::move(piece));
    start = cut;
    while (start < points.size() && isBlockSeparator(points[start])) ++start;
  }
  std::string rest = utf8Of(points, start, points.size());
  if (!rest.empty()) out.push_back(std::move(rest));
  return out;
}

std::size_t TumblrApi::countLinks(const std::string& text) {
  return UrlDetector::find(text).size();
}

Json TumblrApi::textBlock(const std::string& text, LinkBudget* budget,
                          const std::optional<std::string>& subtype) {
  Json ranges = Json::array();
  if (budget != nullptr) {
    const std::u16string units = toUtf16(text);
    for (const UrlMatch& link : UrlDetector::find(units)) {
      if (budget->remaining <= 0) break;
      --budget->remaining;
      ranges.push_back(Json{{"start", codePointsBefore(units, link.start)},
                            {"end", codePointsBefore(units, link.end)},
                            {"type", "link"},
                            {"url", link.normalized()}});
    }
  }
  Json block = Json::object();
  block["type"] = "text";
  if (subtype) block["subtype"] = *subtype;
  block["text"] = text;
  if (!ranges.empty()) block["formatting"] = std::move(ranges);
  return block;
}

Json TumblrApi::textBlocks(const std::string& text, LinkBudget* budget,
                           const std::optional<std::string>& subtype,
                           const TextBlockStyles& styles) {
  LinkBudget own;
  if (budget == nullptr) budget = &own;
  Json blocks = Json::array();
  std::vector<std::string> block;  // the lines since the last blank one
  const auto flush = [&] {
    const TextBlockStyle* style =
        subtype || block.empty() ? nullptr : text_block_styles::find(styles, joined(block, "\n"));
    const bool numbered =
        style && style->kind == TextBlockKind::list && text_block_styles::isNumberedList(block);
    // A quotation's lines without the marks around them: the quote subtype stands for them.
    if (style && style->kind == TextBlockKind::quote) {
      block = lines(text_block_styles::quotationWords(joined(block, "\n")));
    }
    for (const std::string& line : block) {
      std::optional<std::string> lineType = subtype;
      std::string words = line;
      if (style && style->kind == TextBlockKind::heading) {
        lineType = style->level <= 1 ? "heading1" : "heading2";
      } else if (style && style->kind == TextBlockKind::quote) {
        lineType = "quote";
      } else if (style) {
        lineType = numbered ? "ordered-list-item" : "unordered-list-item";
        if (const auto marker = text_block_styles::listMarker(line)) {
          words = line.substr(marker->length);
        }
      }
      for (const std::string& piece : splitCodePoints(words)) {
        blocks.push_back(textBlock(piece, budget, lineType));
      }
    }
    block.clear();
  };
  for (const std::string& line : lines(text)) {
    std::string kept = trimSpaceEnd(line);
    if (kept.empty()) {
      flush();
    } else {
      block.push_back(std::move(kept));
    }
  }
  flush();
  return blocks;
}

std::size_t TumblrApi::countTextBlocks(const std::string& text) {
  std::size_t count = 0;
  for (const std::string& line : lines(text)) {
    const std::string kept = trimSpaceEnd(line);
    if (!kept.empty()) count += splitCodePoints(kept).size();
  }
  return count;
}

Json TumblrApi::mediaObject(const MediaAttachment& media, const std::string& identifier) {
  Json object = Json::object();
  object["type"] = media.mimeType;
  object["identifier"] = identifier;
  if (media.width) object["width"] = *media.width;
  if (media.height) object["height"] = *media.height;
  return object;
}

Json TumblrApi::imageBlock(const MediaAttachment& media, const std::string& identifier) {
  Json block = Json::object();
  block["type"] = "image";
  block["media"] = Json::array({mediaObject(media, identifier)});
  const std::string alt = trimSpace(media.altText.value_or(""));
  if (!alt.empty()) block["alt_text"] = *media.altText;
  return block;
}

Json TumblrApi::audioBlock(const std::string& url) {
  Json block = Json::object();
  block["type"] = "audio";
  block["url"] = url;
  return block;
}

Json TumblrApi::linkBlock(const std::string& url, const std::optional<std::string>& title,
                          const std::optional<std::string>& description) {
  Json block = Json::object();
  block["type"] = "link";
  block["url"] = url;
  if (title && !title->empty()) block["title"] = *title;
  if (description && !description->empty()) block["description"] = *description;
  return block;
}

Json TumblrApi::chatBlock(const std::string& line) {
  const std::string trimmed = trimSpace(line);
  Json block = textBlock(trimmed, nullptr, std::string("chat"));
  // A speaker label of 1 to 40 characters (code points, not bytes) before a colon.
  const std::u32string points = toUtf32(trimmed);
  std::size_t colon = std::u32string::npos;
  for (std::size_t i = 0; i < points.size() && i <= 40; ++i) {
    if (points[i] == U'\n') break;
    if (points[i] == U':') {
      colon = i;
      break;
    }
  }
  if (colon != std::u32string::npos && colon >= 1) {
    block["formatting"] = Json::array({Json{{"start", 0}, {"end", colon + 1}, {"type", "bold"}}});
  }
  return block;
}

std::optional<std::string> TumblrApi::tagsField(const std::vector<std::string>& tags) {
  static const std::regex kHashes("^#+");
  std::vector<std::string> kept;
  std::vector<std::string> lowered;
  for (const std::string& tag : tags) {
    std::string value = tag;
    for (char& c : value) {
      if (c == ',') c = ' ';
    }
    value = std::regex_replace(value, kHashes, "");
    // Collapse every run of whitespace, Unicode spaces included.
    std::string collapsed;
    bool inSpace = false;
    std::size_t pos = 0;
    while (pos < value.size()) {
      const std::size_t start = pos;
      const char32_t c = decodeUtf8At(value, pos);
      if (isTrimmedSpace(c)) {
        inSpace = true;
        continue;
      }
      if (inSpace && !collapsed.empty()) collapsed += ' ';
      inSpace = false;
      collapsed += value.substr(start, pos - start);
    }
    if (collapsed.empty()) continue;
    const std::string lower = asciiLower(collapsed);
    if (std::find(lowered.begin(), lowered.end(), lower) != lowered.end()) continue;
    lowered.push_back(lower);
    kept.push_back(collapsed);
  }
  if (kept.empty()) return std::nullopt;
  std::string out;
  for (const std::string& tag : kept) out += (out.empty() ? "" : ",") + tag;
  return out;
}

TumblrMultipart TumblrApi::multipart(const Json& post, const std::vector<TumblrUpload>& uploads) {
  const std::string boundary = hexBoundary();
  RequestBody body;
  std::string text = "--" + boundary + "\r\n" +
                     "Content-Disposition: form-data; name=\"json\"\r\n" +
                     "Content-Type: application/json\r\n\r\n" + post.dump() + "\r\n";
  for (const TumblrUpload& upload : uploads) {
    text += "--" + boundary + "\r\n";
    text += "Content-Disposition: form-data; name=\"" + upload.partName + "\"; filename=\"" +
            safeFileName(upload.fileName) + "\"\r\n";
    text += "Content-Type: " + upload.mimeType + "\r\n\r\n";
    body.append(std::move(text));
    text.clear();
    body.appendFile(FileRange{.path = upload.path});
    text = "\r\n";
  }
  text += "--" + boundary + "--\r\n";
  body.append(std::move(text));
  return TumblrMultipart{.contentType = "multipart/form-data; boundary=" + boundary,
                         .body = std::move(body)};
}

std::optional<std::string> TumblrApi::createdId(const Json& response) {
  const Json* inner = lenient_json::at(response, "response");
  if (inner == nullptr || !inner->is_object()) return std::nullopt;
  for (const char* key : {"id_string", "id"}) {
    const Json* value = lenient_json::at(*inner, key);
    if (value == nullptr || value->is_null()) continue;
    std::string text = value->is_string() ? value->get<std::string>() : lenient_json::idText(value);
    if (text.empty() && !value->is_string()) text = value->dump();
    if (!text.empty()) return text;
  }
  return std::nullopt;
}

std::chrono::seconds TumblrApi::scheduleLead(std::int64_t mediaBytes) {
  const std::int64_t perSecond = 153'600;
  const std::int64_t seconds = mediaBytes <= 0 ? 0 : (mediaBytes + perSecond - 1) / perSecond;
  return std::chrono::seconds(seconds + 300);
}

std::optional<std::string> TumblrApi::errorText(const Json& json) {
  const Json* errors = lenient_json::at(json, "errors");
  if (errors != nullptr && errors->is_array()) {
    std::vector<std::string> parts;
    for (const Json& element : *errors) {
      if (!element.is_object()) continue;
      std::string joinedText;
      for (const char* key : {"title", "detail"}) {
        const Json* value = lenient_json::at(element, key);
        if (value == nullptr || !value->is_string() || value->get<std::string>().empty()) continue;
        joinedText += (joinedText.empty() ? "" : ": ") + value->get<std::string>();
      }
      if (!joinedText.empty()) parts.push_back(joinedText);
    }
    if (!parts.empty()) {
      std::string out;
      for (const std::string& part : parts) out += (out.empty() ? "" : "; ") + part;
      return out;
    }
  }
  const Json* meta = lenient_json::at(json, "meta");
  if (meta != nullptr && meta->is_object()) {
    const Json* msg = lenient_json::at(*meta, "msg");
    if (msg != nullptr && msg->is_string()) return msg->get<std::string>();
  }
  return std::nullopt;
}

std::vector<std::int64_t> TumblrApi::errorCodes(const Json& json) {
  std::vector<std::int64_t> codes;
  const Json* errors = lenient_json::at(json, "errors");
  if (errors == nullptr || !errors->is_array()) return codes;
  for (const Json& element : *errors) {
    if (!element.is_object()) continue;
    const Json* code = lenient_json::at(element, "code");
    if (code == nullptr) continue;
    if (auto value = codeOf(*code)) codes.push_back(*value);
  }
  return codes;
}

PublishError TumblrApi::mapFailure(const HttpFailure& failure, const std::string& context,
                                   const Clock& clock) {
  const PublishError base = failure.toPublishError(context, clock);
  const TolvaraResponse& response = failure.response();
  const Json body = response.jsonMap();
  const std::vector<std::int64_t> codes = errorCodes(body);
  const std::optional<std::string> text = errorText(body);
  const std::string detail = text ? " (" + *text + ")" : std::string();
  const int status = response.statusCode;
  const auto has = [&](std::int64_t code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
  };
  using K = PublishErrorKind;
  const auto day = std::chrono::microseconds(std::chrono::hours(24));
  if (has(8023)) {
    return tumblrError(
        K::quota, true,
        "Tumblr's daily posting limit for this blog is reached (250 posts a day)" + detail, base,
        day);
  }
  if (has(8022)) {
    return tumblrError(K::quota, true,
                       "This blog's queue is full; publish or delete queued posts first" + detail,
                       base);
  }
  if (has(8004)) {
    return tumblrError(K::quota, true,
                       "Tumblr's daily media upload limit is reached (250 images a day)" + detail,
                       base, day);
  }
  if (has(8011)) {
    return tumblrError(
        K::quota, true,
        "Tumblr's daily video limit is reached (20 videos or 60 minutes a day)" + detail, base,
        day);
  }
  if (has(8010)) {
    return tumblrError(
        K::platform, true,
        "Tumblr is still processing your previous video; try again in a few minutes" + detail, base,
        std::chrono::microseconds(std::chrono::minutes(5)));
  }
  if (has(8008)) {
    return tumblrError(K::validation, false, "Tumblr does not allow videos in reblogs" + detail,
                       base);
  }
  if (has(8005)) {
    return tumblrError(K::validation, false, "Tumblr cannot accept this media format" + detail,
                       base);
  }
  if (has(8001) || has(8016)) {
    return tumblrError(K::validation, false, "Tumblr rejected the post content" + detail, base);
  }
  if (has(8006) || has(8009)) {
    return tumblrError(K::network, true, "Tumblr had an upload error; try again" + detail, base,
                       response.retryAfter(clock));
  }
  if (status == 400 && has(0)) {
    return tumblrError(K::network, true, "Tumblr had a temporary problem; try again" + detail,
                       base);
  }
  if (status == 400) {
    return tumblrError(K::validation, false, "Tumblr rejected the post" + detail, base);
  }
  if (status == 401) {
    return tumblrError(
        K::auth, false,
        "Tumblr sign-in expired or was revoked; reconnect Tumblr in Accounts" + detail, base);
  }
  if (status == 403) {
    PublishError error = tumblrError(
        K::auth, false, "Tumblr refused: you may not post to this blog with this sign-in" + detail,
        base);
    error.notAllowed = true;
    return error;
  }
  if (status == 404) {
    PublishError error =
        tumblrError(K::configuration, false,
                    "Tumblr could not find this blog (renamed or deleted?); reconnect Tumblr and "
                    "pick the blog again" +
                        detail,
                    base);
    error.statusCode.reset();
    error.raw.reset();
    return error;
  }
  if (status == 429) {
    auto wait = response.retryAfter(clock);
    if (!wait) {
      const auto zero = [&](const char* header) {
        const auto value = response.header(header);
        return value && trimSpace(*value) == "0";
      };
      if (zero("x-ratelimit-perday-remaining")) {
        wait = day;
      } else if (zero("x-ratelimit-perhour-remaining")) {
        wait = std::chrono::microseconds(std::chrono::hours(1));
      } else {
        wait = std::chrono::microseconds(std::chrono::seconds(60));
      }
    }
    return tumblrError(K::quota, true, "Tumblr rate limit reached" + detail, base, wait);
  }
  if (status == 503) {
    return tumblrError(K::network, true, "Tumblr posting is temporarily unavailable" + detail, base,
                       response.retryAfter(clock));
  }
  if (!text) return base;
  PublishError error = base;
  error.message = base.message + detail;
  return error;
}

}  // namespace tolvara
