#include "util/safe_link.h"

#include <algorithm>

#include "util/ascii.h"
#include "util/url.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

bool hasControlOrSpace(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
  });
}

}  // namespace

std::optional<std::string> safeHref(std::string_view address) {
  std::string href = trimSpace(address);
  if (href.empty()) return std::nullopt;
  if (href.front() == '/') {
    if (href.size() > 1 && href[1] == '/') return std::nullopt;
    return href;
  }
  const auto parts = UrlParts::split(href);
  if (!parts || parts->scheme.empty()) return std::nullopt;
  const std::string scheme = asciiLower(parts->scheme);
  if (scheme == "http" || scheme == "https") {
    // A host is needed, and an authority with blanks or control characters cannot be read.
    if (!parts->hasAuthority || hasControlOrSpace(parts->authority) || parts->host.empty()) {
      return std::nullopt;
    }
    return href;
  }
  if (scheme == "mailto") {
    const std::string_view rest = std::string_view(href).substr(parts->scheme.size() + 1);
    const std::string_view path = rest.substr(0, rest.find_first_of("?#"));
    if (path.find('@') == std::string_view::npos) return std::nullopt;
    return href;
  }
  return std::nullopt;
}

}  // namespace tolvara
