#include "media_hosts/host_http_failure.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <regex>
#include <utility>

#include "util/ascii.h"
#include "util/bounded_text.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr std::size_t kClipUnits = 200;

bool isAsciiSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

std::optional<std::string_view> standardReason(int status) {
  static constexpr std::array<std::pair<int, std::string_view>, 24> kReasons{{
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Content Too Large"},
      {415, "Unsupported Media Type"},
      {422, "Unprocessable Content"},
      {429, "Too Many Requests"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {507, "Insufficient Storage"},
      {520, "Unknown Error"},
      {521, "Web Server Is Down"},
      {522, "Connection Timed Out"},
      {523, "Origin Is Unreachable"},
      {524, "A Timeout Occurred"},
  }};
  for (const auto& [code, reason] : kReasons) {
    if (code == status) return reason;
  }
  return std::nullopt;
}

// Removes "http", "error", the status and one separator from the start of a page title.
std::string stripStatusPrefix(const std::string& title, int status) {
  const std::string lowered = asciiLower(title);
  std::size_t at = 0;
  const auto skipSpaces = [&] {
    while (at < title.size() && isAsciiSpace(title[at])) ++at;
  };
  const auto skipWord = [&](std::string_view word) {
    if (lowered.compare(at, word.size(), word) == 0) {
      at += word.size();
      skipSpaces();
    }
  };
  skipSpaces();
  skipWord("http");
  skipWord("error");
  const std::string number = std::to_string(status);
  if (title.compare(at, number.size(), number) != 0) return title;
  at += number.size();
  if (at < title.size() && std::isdigit(static_cast<unsigned char>(title[at]))) return title;
  skipSpaces();
  for (const std::string_view separator : {"|", ":", "-", "\xE2\x80\x93", "\xE2\x80\x94"}) {
    if (title.compare(at, separator.size(), separator) == 0) {
      at += separator.size();
      skipSpaces();
      break;
    }
  }
  return title.substr(at);
}

std::string collapseWhiteSpace(std::string_view text) {
  std::string out;
  bool inSpace = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t c = decodeUtf8At(text, pos);
    if (isTrimmedSpace(c)) {
      inSpace = true;
      continue;
    }
    if (inSpace && !out.empty()) out += ' ';
    inSpace = false;
    out.append(text.substr(start, pos - start));
  }
  return out;
}

}  // namespace

std::string clipText(std::string_view text) {
  return boundedText(text, kClipUnits);
}

bool looksLikeHtml(std::string_view text) {
  const std::string start = firstUtf16Units(trimSpaceStart(text), 512);
  const std::string head = asciiLower(start);
  if (head.rfind("<!doctype", 0) == 0 || head.rfind("<html", 0) == 0) return true;
  if (head.rfind("<?xml", 0) == 0) {
    static const std::regex kHtmlRoot(R"(<(?:!doctype\s+html|html)[\s>])");
    return std::regex_search(head, kHtmlRoot);
  }
  return false;
}

std::string decodeHtmlEntities(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kNamed{{
      {"amp", "&"},
      {"lt", "<"},
      {"gt", ">"},
      {"quot", "\""},
      {"apos", "'"},
      {"nbsp", " "},
      {"ndash", "\xE2\x80\x93"},
      {"mdash", "\xE2\x80\x94"},
      {"hellip", "\xE2\x80\xA6"},
      {"middot", "\xC2\xB7"},
      {"bull", "\xE2\x80\xA2"},
      {"laquo", "\xC2\xAB"},
      {"raquo", "\xC2\xBB"},
      {"copy", "\xC2\xA9"},
  }};
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t amp = text.find('&', pos);
    if (amp == std::string_view::npos) break;
    out.append(text.substr(pos, amp - pos));
    const std::size_t semi = text.find(';', amp + 1);
    // The longest reference the pattern allows is "#x" and six digits, or a name.
    std::string_view body =
        semi == std::string_view::npos ? std::string_view() : text.substr(amp + 1, semi - amp - 1);
    std::optional<std::string> replacement;
    if (!body.empty() && body[0] == '#') {
      const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
      const std::string_view digits = body.substr(hex ? 2 : 1);
      const std::size_t longest = hex ? 6 : 7;
      const bool valid = !digits.empty() && digits.size() <= longest &&
                         std::all_of(digits.begin(), digits.end(), [hex](char c) {
                           return hex ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                                      : std::isdigit(static_cast<unsigned char>(c)) != 0;
                         });
      if (valid) {
        const unsigned long value = std::stoul(std::string(digits), nullptr, hex ? 16 : 10);
        if (value > 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) {
          std::string character;
          appendUtf8(character, static_cast<char32_t>(value));
          replacement = character;
        } else {
          replacement = "&" + std::string(body) + ";";
        }
      }
    } else if (!body.empty() && std::all_of(body.begin(), body.end(), [](char c) {
                 return std::isalpha(static_cast<unsigned char>(c)) != 0;
               })) {
      replacement = "&" + std::string(body) + ";";
      for (const auto& [name, value] : kNamed) {
        if (name == body) replacement = std::string(value);
      }
    }
    if (replacement) {
      out += *replacement;
      pos = semi + 1;
    } else {
      out += '&';
      pos = amp + 1;
    }
  }
  if (pos < text.size()) out.append(text.substr(pos));
  return out;
}

std::optional<std::string> htmlTitle(std::string_view text) {
  const std::string lowered = asciiLower(text);
  std::size_t at = 0;
  for (;;) {
    at = lowered.find("<title", at);
    if (at == std::string::npos) return std::nullopt;
    const std::size_t after = at + 6;
    if (after < lowered.size() && (lowered[after] == '>' || isAsciiSpace(lowered[after]))) break;
    at = after;
  }
  const std::size_t open = lowered.find('>', at);
  if (open == std::string::npos) return std::nullopt;
  std::size_t close = open + 1;
  std::size_t end = std::string::npos;
  while ((close = lowered.find("</title", close)) != std::string::npos) {
    std::size_t after = close + 7;
    while (after < lowered.size() && isAsciiSpace(lowered[after])) ++after;
    if (after < lowered.size() && lowered[after] == '>') {
      end = close;
      break;
    }
    close += 7;
  }
  if (end == std::string::npos) return std::nullopt;
  std::string title =
      trimSpace(collapseWhiteSpace(decodeHtmlEntities(text.substr(open + 1, end - open - 1))));
  if (title.empty()) return std::nullopt;
  return title;
}

std::optional<std::string> statusReason(const TolvaraResponse& response) {
  const std::string body = trimSpace(response.body());
  if (looksLikeHtml(body)) {
    if (const auto title = htmlTitle(body)) {
      const std::string rest = trimSpace(stripStatusPrefix(*title, response.statusCode));
      if (!rest.empty()) return clipText(rest);
    }
  }
  if (const auto reason = standardReason(response.statusCode)) return std::string(*reason);
  return std::nullopt;
}

std::string bodySnippet(const TolvaraResponse& response) {
  const std::string body = trimSpace(response.body());
  if (looksLikeHtml(body)) return clipText(htmlTitle(body).value_or("an error page"));
  return clipText(body);
}

std::string hostHttpFailure(const std::string& hostName, const TolvaraResponse& response,
                            const HostFailureOptions& options) {
  const std::string body = trimSpace(response.body());
  const bool html = looksLikeHtml(body);
  const auto reason = statusReason(response);
  const int status = response.statusCode;

  std::optional<std::string> detail = options.detail;
  if (!detail && !html && !body.empty()) detail = bodySnippet(response);
  if (detail) {
    std::string cleaned = trimSpace(*detail);
    while (!cleaned.empty() && cleaned.back() == '.') cleaned.pop_back();
    cleaned = trimSpace(cleaned);
    detail = cleaned.empty() || cleaned == reason ? std::nullopt : std::optional(cleaned);
  }

  std::string statusText = "HTTP " + std::to_string(status);
  if (reason) {
    statusText += " (" + *reason + ")";
  } else if (html) {
    statusText += " with an error page";
  }
  if (detail) statusText += ": " + *detail;

  if (status >= 500) {
    return hostName + " couldn't " + options.action + ": its server answered " + statusText +
           ". This is a problem on " + options.side.value_or(hostName + "'s") +
           " side; try again later or choose another media host in Settings.";
  }
  if (status >= 400) {
    std::string hint;
    if (status == 413) {
      hint = "The file is too large for " + hostName + ".";
    } else if (status == 429) {
      hint = hostName + " is limiting uploads right now; wait a few minutes before trying again.";
    } else {
      hint =
          "Trying again unchanged won't help; check the file's type and size and the media host "
          "settings.";
    }
    return hostName + " refused to " + options.action + ": it answered " + statusText + ". " + hint;
  }
  return hostName + " couldn't " + options.action + ": it answered " + statusText + ".";
}

}  // namespace tolvara
