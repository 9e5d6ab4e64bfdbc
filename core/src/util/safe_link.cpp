#include "util/safe_link.h"

#include <algorithm>
#include <cctype>

#include "util/ascii.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

bool isSchemeChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

bool hasControlOrSpace(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
  });
}

// The host of an "http(s)://" address without userinfo and port; nothing when the authority
// cannot be read (bad port, unclosed IPv6 literal, spaces or control characters).
std::optional<std::string> hostOf(std::string_view rest) {
  const size_t authorityEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  if (hasControlOrSpace(authority)) return std::nullopt;
  const size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else {
    const size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
    }
  }
  if (!std::all_of(port.begin(), port.end(),
                   [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    return std::nullopt;
  }
  return std::string(host);
}

}  // namespace

std::optional<std::string> safeHref(std::string_view address) {
  std::string href = trimSpace(address);
  if (href.empty()) return std::nullopt;
  if (href.front() == '/') {
    if (href.size() > 1 && href[1] == '/') return std::nullopt;
    return href;
  }
  const size_t colon = href.find(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  if (!std::isalpha(static_cast<unsigned char>(href.front()))) return std::nullopt;
  if (!std::all_of(href.begin(), href.begin() + static_cast<std::ptrdiff_t>(colon), isSchemeChar)) {
    return std::nullopt;
  }
  const std::string scheme = asciiLower(std::string_view(href).substr(0, colon));
  const std::string_view rest = std::string_view(href).substr(colon + 1);
  if (scheme == "http" || scheme == "https") {
    if (rest.substr(0, 2) != "//") return std::nullopt;
    const auto host = hostOf(rest.substr(2));
    if (!host || host->empty()) return std::nullopt;
    return href;
  }
  if (scheme == "mailto") {
    const std::string_view path = rest.substr(0, rest.find_first_of("?#"));
    if (path.find('@') == std::string_view::npos) return std::nullopt;
    return href;
  }
  return std::nullopt;
}

}  // namespace tolvara
