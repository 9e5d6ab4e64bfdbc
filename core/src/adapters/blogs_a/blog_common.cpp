#include "adapters/blogs_a/blog_common.h"

#include <date/date.h>
#include <fmt/format.h>

#include <regex>
#include <vector>

#include "adapters/adapter_exception.h"
#include "article/article_renderer.h"
#include "handoff/handoff_plan.h"
#include "http/http_failure.h"
#include "http/tolvara_http.h"
#include "model/audio_format.h"
#include "model/post_variant.h"
#include "text/url_detector.h"
#include "util/ascii.h"
#include "util/bounded_text.h"
#include "util/html_escape.h"
#include "util/replace_all.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara::blog_common {
namespace {

bool blogIsAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// "^(#{1,6})\s+(.+)$" on one line: the level and the text, or nothing.
std::optional<std::pair<int, std::string>> blogHeading(const std::string& line) {
  std::size_t hashes = 0;
  while (hashes < line.size() && line[hashes] == '#') ++hashes;
  if (hashes < 1 || hashes > 6) return std::nullopt;
  std::size_t rest = hashes;
  while (rest < line.size() && blogIsAsciiSpace(line[rest])) ++rest;
  if (rest == hashes) return std::nullopt;
  // ".+" needs one character after the spaces; backtracking lets it be the last space.
  if (rest == line.size()) {
    if (rest - hashes < 2) return std::nullopt;
    rest = line.size() - 1;
  }
  return std::pair<int, std::string>{static_cast<int>(hashes), trimSpace(line.substr(rest))};
}

// The length of "^\s*[-*]\s+" at the start of the line, or nothing.
std::optional<std::size_t> blogListMarker(const std::string& line) {
  std::size_t at = 0;
  while (at < line.size() && blogIsAsciiSpace(line[at])) ++at;
  if (at >= line.size() || (line[at] != '-' && line[at] != '*')) return std::nullopt;
  const std::size_t marker = ++at;
  while (at < line.size() && blogIsAsciiSpace(line[at])) ++at;
  if (at == marker) return std::nullopt;
  return at;
}

std::vector<std::string> blogSplitBlocks(const std::string& text) {
  static const std::regex separator("\n[ \t]*\n+");
  std::vector<std::string> blocks;
  std::sregex_token_iterator it(text.begin(), text.end(), separator, -1), end;
  for (; it != end; ++it) blocks.push_back(*it);
  return blocks;
}

std::vector<std::string> blogSplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(trimSpaceEnd(text.substr(start, end - start)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::optional<std::string> blogStr(const Json* value) {
  if (!value || !value->is_string()) return std::nullopt;
  const auto& text = value->get_ref<const std::string&>();
  if (isBlank(text)) return std::nullopt;
  return text;
}

std::optional<std::int64_t> blogInt(const Json* value) {
  if (!value) return std::nullopt;
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (value->is_number_float()) {
    const double number = value->get<double>();
    if (!(number > -9.2e18 && number < 9.2e18)) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (!value->is_string()) return std::nullopt;
  const auto& text = value->get_ref<const std::string&>();
  std::size_t at = 0;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) at = 1;
  if (at == text.size() || text.size() - at > 18) return std::nullopt;
  for (std::size_t i = at; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  return std::stoll(text);
}

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::string hostWithPort(const Url& address) {
  std::string out =
      address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host;
  if (address.port) out += ":" + std::to_string(*address.port);
  return out;
}

std::string parseBlogSiteUrl(std::string_view typed, const std::string& field,
                             const std::string& what) {
  std::string text = trimSpace(typed);
  if (text.empty()) throw ConnectException("Enter your " + what + ".", field);
  if (text.find("://") == std::string::npos) text = "https://" + text;
  const ConnectException invalid("\"" + std::string(typed) + "\" is not a valid web address.",
                                 field);
  const auto parts = UrlParts::split(text);
  const auto url = Url::parse(text);
  if (!parts || !url) throw invalid;
  if (url->scheme != "https" && url->scheme != "http") throw invalid;
  const bool looksLikeHost =
      url->host == "localhost" || url->host.find('.') != std::string::npos || parts->ipLiteral;
  if (url->host.empty() || !looksLikeHost) throw invalid;
  if (url->scheme == "http" && !isLocalDevHost(url->host)) {
    throw ConnectException(
        "TOLVARA only connects to blogs over https:// because your password is sent with every "
        "request. Use the https:// address of your " +
            what + ".",
        field);
  }
  std::string path = url->path;
  for (const char* marker : {"/wp-admin", "/wp-json", "/wp-login.php", "/ghost/", "/api/"}) {
    const std::size_t at = path.find(marker);
    if (at != std::string::npos) path.resize(at);
  }
  if (path.ends_with("/ghost")) path.resize(path.size() - 6);
  while (path.ends_with('/')) path.pop_back();
  return url->scheme + "://" + hostWithPort(*url) + path;
}

std::string blogOrigin(const Url& address) {
  std::string path = address.path;
  while (path.ends_with('/')) path.pop_back();
  return address.scheme + "://" + hostWithPort(address) + path;
}

std::string joinPath(const std::string& base, std::string_view path, const QueryParameters& query) {
  auto url = Url::parse(base).value_or(Url{});
  std::string basePath = url.path;
  if (basePath.ends_with('/')) basePath.pop_back();
  url.path = basePath + (path.starts_with('/') ? "" : "/") + std::string(path);
  if (!query.empty()) url.query = encodeQuery(query);
  url.fragment.reset();
  return url.toString();
}

std::string extensionForMime(std::string_view mimeType) {
  if (const auto audio = canonicalAudioMimeType(mimeType)) return audioExtensionFor(*audio);
  const std::size_t slash = mimeType.rfind('/');
  const std::string subtype =
      asciiLower(slash == std::string_view::npos ? mimeType : mimeType.substr(slash + 1));
  if (subtype == "jpeg") return "jpg";
  if (subtype == "svg+xml") return "svg";
  if (subtype == "quicktime") return "mov";
  if (subtype == "x-m4v") return "m4v";
  return subtype;
}

std::string safeFileName(const MediaAttachment& media) {
  const std::string extension = extensionForMime(media.mimeType);
  std::string name = trimSpace(media.fileName.value_or(""));
  if (name.empty()) name = media.id + "." + extension;
  static const std::regex unsafe("[^A-Za-z0-9._-]+");
  static const std::regex edges("^-+|-+$");
  name = std::regex_replace(name, unsafe, "-");
  name = std::regex_replace(name, edges, "");
  if (name.empty()) return "upload." + extension;
  if (name.find('.') == std::string::npos) return name + "." + extension;
  return name;
}

std::string isoSecondsUtc(Timestamp time) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
  const auto day = std::chrono::floor<date::days>(seconds);
  const date::year_month_day ymd{day};
  const date::hh_mm_ss clock{seconds - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                     clock.hours().count(), clock.minutes().count(), clock.seconds().count());
}

std::string bodySnippet(const TolvaraResponse& response) {
  return boundedText(response.body());
}

bool isHtmlResponse(const TolvaraResponse& response) {
  return asciiLower(response.header("content-type").value_or("")).find("html") != std::string::npos;
}

PublishError failedStepError(const std::string& label, const std::exception& failure) {
  return PublishError{.kind = PublishErrorKind::network,
                      .message = label + " failed: " + TolvaraHttp::transportMessage(failure),
                      .retryable = true,
                      .raw = TolvaraHttp::transportDetails(failure)};
}

PublishError unexpectedBlogError(const std::string& network, const std::exception& failure) {
  if (const auto* http = dynamic_cast<const HttpFailure*>(&failure)) {
    return http->toPublishError(network);
  }
  if (TolvaraHttp::isTransportError(failure)) {
    return PublishError{.kind = PublishErrorKind::network,
                        .message = network + ": " + TolvaraHttp::transportMessage(failure),
                        .retryable = true,
                        .raw = TolvaraHttp::transportDetails(failure)};
  }
  return PublishError{.kind = PublishErrorKind::platform,
                      .message = network + ": " + failure.what(),
                      .retryable = false,
                      .raw = std::string(failure.what())};
}

std::string decodeBasicEntities(std::string_view text) {
  std::string out(text);
  out = replaceAll(std::move(out), "&lt;", "<");
  out = replaceAll(std::move(out), "&gt;", ">");
  out = replaceAll(std::move(out), "&quot;", "\"");
  out = replaceAll(std::move(out), "&#039;", "'");
  out = replaceAll(std::move(out), "&#39;", "'");
  return replaceAll(std::move(out), "&amp;", "&");
}

bool wantsRawHtml(const PostVariant& variant) {
  return variant.extraAs<bool>("html").value_or(false) ||
         variant.extraAs<std::string>("format").value_or("") == "html";
}

std::string bodyHtml(const PostVariant& variant) {
  if (wantsRawHtml(variant)) return trimSpace(variant.text);
  return plainTextToHtml(variant.text, variant.blockStyles);
}

std::string linkifyEscaped(std::string_view text) {
  const std::u16string units = toUtf16(text);
  std::string out;
  std::size_t cursor = 0;
  for (const UrlMatch& match : UrlDetector::find(std::u16string_view(units))) {
    if (!match.hasScheme || match.start < cursor) continue;
    out += escapeHtml(toUtf8(std::u16string_view(units).substr(cursor, match.start - cursor)));
    const std::string link = escapeHtml(match.text);
    out += "<a href=\"" + link + "\">" + link + "</a>";
    cursor = match.end;
  }
  out += escapeHtml(toUtf8(std::u16string_view(units).substr(cursor)));
  return out;
}

namespace {

// A document's list: numbered when every item carries a number, the markers left to the list.
std::string documentListHtml(const std::vector<std::string>& lines) {
  std::string items;
  for (const auto& line : lines) {
    if (!items.empty()) items += "\n";
    const auto marker = text_block_styles::listMarker(line);
    items += "<li>" + linkifyEscaped(std::string_view(line).substr(marker ? marker->length : 0)) +
             "</li>";
  }
  if (!text_block_styles::isNumberedList(lines)) return "<ul>\n" + items + "\n</ul>";
  const std::int64_t start = *text_block_styles::listMarker(lines.front())->number;
  const std::string open = start == 1 ? "<ol>" : "<ol start=\"" + std::to_string(start) + "\">";
  return open + "\n" + items + "\n</ol>";
}

}  // namespace

std::string plainTextToHtml(std::string_view text, const TextBlockStyles& styles) {
  std::string normalized = replaceAll(std::string(text), "\r\n", "\n");
  normalized = replaceAll(std::move(normalized), "\r", "\n");
  normalized = trimSpace(normalized);
  if (normalized.empty()) return {};
  std::vector<std::string> html;
  for (const std::string& raw : blogSplitBlocks(normalized)) {
    const std::string block = trimSpace(raw);
    if (block.empty()) continue;
    const std::vector<std::string> lines = blogSplitLines(block);
    if (const TextBlockStyle* style = text_block_styles::find(styles, block)) {
      if (style->kind == TextBlockKind::heading) {
        const std::string level = std::to_string(style->htmlLevel());
        std::string words;
        for (const auto& line : lines) words += (words.empty() ? "" : " ") + trimSpace(line);
        html.push_back("<h" + level + ">" + linkifyEscaped(words) + "</h" + level + ">");
      } else if (style->kind == TextBlockKind::quote) {
        // The quote block stands for the marks that set the words apart in plain text.
        std::string words;
        for (const auto& line : blogSplitLines(text_block_styles::quotationWords(block))) {
          if (!words.empty()) words += "<br>\n";
          words += linkifyEscaped(line);
        }
        html.push_back("<blockquote><p>" + words + "</p></blockquote>");
      } else {
        html.push_back(documentListHtml(lines));
      }
      continue;
    }
    if (lines.size() == 1) {
      if (const auto heading = blogHeading(lines.front())) {
        const std::string level = std::to_string(heading->first);
        html.push_back("<h" + level + ">" + linkifyEscaped(heading->second) + "</h" + level + ">");
        continue;
      }
    }
    bool list = true;
    for (const auto& line : lines) list = list && blogListMarker(line).has_value();
    if (list) {
      std::string items;
      for (const auto& line : lines) {
        if (!items.empty()) items += "\n";
        items += "<li>" + linkifyEscaped(line.substr(*blogListMarker(line))) + "</li>";
      }
      html.push_back("<ul>\n" + items + "\n</ul>");
      continue;
    }
    std::string paragraph;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) paragraph += "<br>\n";
      paragraph += linkifyEscaped(lines[i]);
    }
    html.push_back("<p>" + paragraph + "</p>");
  }
  std::string out;
  for (std::size_t i = 0; i < html.size(); ++i) {
    if (i > 0) out += "\n\n";
    out += html[i];
  }
  return out;
}

std::string mediaFigureHtml(const MediaAttachment& media, const std::string& url,
                            const std::string& imageClass) {
  const std::string address = escapeHtml(url);
  switch (media.kind()) {
    case MediaKind::audio:
      return "<figure class=\"wp-block-audio\"><audio controls src=\"" + address +
             "\"></audio></figure>";
    case MediaKind::video:
      return "<figure class=\"wp-block-video\"><video controls src=\"" + address +
             "\"></video></figure>";
    case MediaKind::image:
    case MediaKind::gif:
      break;
  }
  return "<figure class=\"" + imageClass + "\"><img src=\"" + address + "\" alt=\"" +
         escapeHtml(trimSpace(media.altText.value_or(""))) + "\"/></figure>";
}

std::optional<std::string> articleHandoffHtml(const PostVariant& variant,
                                              const std::string& network) {
  if (!variant.article) return std::nullopt;
  return ArticleRenderer::handoff(*variant.article, variant.media, network).html;
}

std::string numberedSteps(const std::vector<std::string>& steps) {
  return tolvara::numberedSteps(steps);
}

std::string tagList(const std::vector<std::string>& tags) {
  std::string list;
  for (const auto& tag : tags) list += (list.empty() ? "" : ", ") + tag;
  return list;
}

}  // namespace tolvara::blog_common
