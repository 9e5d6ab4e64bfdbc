#include "text/standard_uri.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "util/ascii.h"

namespace tolvara {
namespace {

bool isAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isUnreserved(char c) {
  return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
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
      if (isUnreserved(decoded)) {
        out += decoded;
      } else {
        out += fmt::format("%{:02X}", static_cast<unsigned char>(decoded));
      }
      i += 2;
    } else if (c != '%' && allowed(c)) {
      out += c;
    } else {
      out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    }
  }
  return out;
}

bool pathChar(char c) {
  return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@' || c == '/';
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
  std::string out;
  std::string scheme;
  const size_t colon = text.find(':');
  const size_t firstDelimiter = text.find_first_of("/?#");
  if (colon != std::string_view::npos && colon < firstDelimiter) {
    const std::string_view written = text.substr(0, colon);
    if (written.empty() || !isAlpha(written.front()) ||
        !std::all_of(written.begin(), written.end(), [](char c) {
          return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.';
        })) {
      return std::nullopt;
    }
    scheme = asciiLower(written);
    out = scheme + ":";
    text.remove_prefix(colon + 1);
  }

  const bool hasAuthority = text.starts_with("//");
  if (hasAuthority) {
    text.remove_prefix(2);
    const size_t end = std::min(text.find_first_of("/?#"), text.size());
    std::string_view authority = text.substr(0, end);
    text.remove_prefix(end);
    out += "//";
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
      out += normalizeComponent(authority.substr(0, at), [](char c) {
        return isUnreserved(c) || isSubDelim(c) || c == ':';
      });
      out += '@';
      authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    bool hasPort = false;
    if (authority.starts_with('[')) {
      const size_t close = authority.find(']');
      if (close == std::string_view::npos) return std::nullopt;
      host = authority.substr(0, close + 1);
      const std::string_view after = authority.substr(close + 1);
      if (!after.empty()) {
        if (after.front() != ':') return std::nullopt;
        port = after.substr(1);
        hasPort = true;
      }
      out += asciiLower(host);
    } else {
      const size_t portColon = authority.rfind(':');
      if (portColon != std::string_view::npos) {
        host = authority.substr(0, portColon);
        port = authority.substr(portColon + 1);
        hasPort = true;
      }
      out += normalizeComponent(asciiLower(host),
                                [](char c) { return isUnreserved(c) || isSubDelim(c); });
    }
    if (hasPort && !port.empty()) {
      if (!std::all_of(port.begin(), port.end(), isDigit)) return std::nullopt;
      const size_t significant = std::min(port.find_first_not_of('0'), port.size() - 1);
      const std::string_view number = port.substr(significant);
      const bool isDefault =
          (scheme == "http" && number == "80") || (scheme == "https" && number == "443");
      if (!isDefault) out += ":" + std::string(number);
    }
  }

  const size_t pathEnd = std::min(text.find_first_of("?#"), text.size());
  std::string path = normalizeComponent(text.substr(0, pathEnd), pathChar);
  if (!scheme.empty() || hasAuthority) path = removeDotSegments(path);
  out += path;
  text.remove_prefix(pathEnd);

  if (text.starts_with('?')) {
    const size_t end = std::min(text.find('#'), text.size());
    out += "?" + normalizeComponent(text.substr(1, end - 1), queryChar);
    text.remove_prefix(end);
  }
  if (text.starts_with('#')) out += "#" + normalizeComponent(text.substr(1), queryChar);
  return out;
}

}  // namespace tolvara
