#include "text/standard_uri.h"

#include <algorithm>
#include <vector>

#include "util/ascii.h"
#include "util/percent_encoding.h"
#include "util/url.h"

namespace tolvara {
namespace {

bool isSubDelim(char c) {
  return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}

// Escapes of unreserved characters decoded, other escapes in upper case, a "%" that starts no
// escape and every byte the component may not hold percent-encoded.
template <typename Allowed>
std::string normalizeComponent(std::string_view text, Allowed allowed) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%' && i + 2 < text.size() && asciiHexValue(text[i + 1]) >= 0 &&
        asciiHexValue(text[i + 2]) >= 0) {
      const char decoded =
          static_cast<char>(asciiHexValue(text[i + 1]) * 16 + asciiHexValue(text[i + 2]));
      if (isUnreservedByte(decoded)) {
        out += decoded;
      } else {
        appendPercentEscape(out, static_cast<unsigned char>(decoded));
      }
      i += 2;
    } else if (c != '%' && allowed(c)) {
      out += c;
    } else {
      appendPercentEscape(out, static_cast<unsigned char>(c));
    }
  }
  return out;
}

bool pathChar(char c) {
  return isUnreservedByte(c) || isSubDelim(c) || c == ':' || c == '@' || c == '/';
}
bool queryChar(char c) {
  return pathChar(c) || c == '?';
}

// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string_view path) {
  std::vector<std::string_view> segments;
  const bool absolute = path.starts_with('/');
  std::string_view rest = absolute ? path.substr(1) : path;
  bool trailingSlash = false;
  while (true) {
    const size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    const bool last = slash == std::string_view::npos;
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      trailingSlash = last;
    } else if (segment == ".") {
      trailingSlash = last;
    } else {
      segments.push_back(segment);
      trailingSlash = false;
    }
    if (last) break;
    rest = rest.substr(slash + 1);
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out += '/';
    out += segments[i];
  }
  if (trailingSlash && !out.ends_with('/')) out += '/';
  return out;
}

}  // namespace

std::optional<std::string> standardUriForm(std::string_view text) {
  const auto parts = UrlParts::split(text);
  if (!parts) return std::nullopt;
  const std::string scheme = asciiLower(parts->scheme);
  std::string out = scheme.empty() ? "" : scheme + ":";
  if (parts->hasAuthority) {
    out += "//";
    if (parts->userInfo) {
      out += normalizeComponent(*parts->userInfo, [](char c) {
        return isUnreservedByte(c) || isSubDelim(c) || c == ':';
      });
      out += '@';
    }
    if (parts->ipLiteral) {
      out += "[" + asciiLower(parts->host) + "]";
    } else {
      out += normalizeComponent(asciiLower(parts->host),
                                [](char c) { return isUnreservedByte(c) || isSubDelim(c); });
    }
    if (parts->port && !parts->port->empty()) {
      const std::string_view port = *parts->port;
      const size_t significant = std::min(port.find_first_not_of('0'), port.size() - 1);
      const std::string_view number = port.substr(significant);
      const bool isDefault =
          (scheme == "http" && number == "80") || (scheme == "https" && number == "443");
      if (!isDefault) out += ":" + std::string(number);
    }
  }
  std::string path = normalizeComponent(parts->path, pathChar);
  if (!scheme.empty() || parts->hasAuthority) path = removeDotSegments(path);
  out += path;
  if (parts->query) out += "?" + normalizeComponent(*parts->query, queryChar);
  if (parts->fragment) out += "#" + normalizeComponent(*parts->fragment, queryChar);
  return out;
}

}  // namespace tolvara
