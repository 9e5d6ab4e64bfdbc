#include "util/url.h"

#include <algorithm>

#include "util/ascii.h"
#include "util/percent_encoding.h"

namespace tolvara {
namespace {

bool isAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isScheme(std::string_view text) {
  return !text.empty() && isAsciiLetter(text.front()) &&
         std::all_of(text.begin(), text.end(), [](char c) {
           return isAsciiLetter(c) || isAsciiDigit(c) || c == '+' || c == '-' || c == '.';
         });
}

bool splitAuthority(std::string_view authority, UrlParts& parts) {
  parts.authority = authority;
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    parts.userInfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
  }
  parts.host = authority;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return false;
    parts.host = authority.substr(1, close - 1);
    parts.ipLiteral = true;
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      parts.port = rest.substr(1);
    }
  } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    parts.host = authority.substr(0, colon);
    parts.port = authority.substr(colon + 1);
  }
  return !parts.port || std::all_of(parts.port->begin(), parts.port->end(), isAsciiDigit);
}

}  // namespace

std::optional<UrlParts> UrlParts::split(std::string_view text) {
  UrlParts parts;
  std::string_view rest = text;
  const auto colon = rest.find(':');
  if (colon != std::string_view::npos && colon < rest.find_first_of("/?#")) {
    if (!isScheme(rest.substr(0, colon))) return std::nullopt;
    parts.scheme = rest.substr(0, colon);
    rest.remove_prefix(colon + 1);
  }
  if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
    parts.fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  if (const auto question = rest.find('?'); question != std::string_view::npos) {
    parts.query = rest.substr(question + 1);
    rest = rest.substr(0, question);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    parts.hasAuthority = true;
    if (!splitAuthority(rest.substr(0, slash), parts)) return std::nullopt;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  parts.path = rest;
  return parts;
}

std::optional<Url> Url::parse(std::string_view text) {
  const auto parts = UrlParts::split(text);
  if (!parts) return std::nullopt;
  Url url;
  url.scheme = asciiLower(parts->scheme);
  url.hasAuthority = parts->hasAuthority;
  if (parts->userInfo) url.userInfo = std::string(*parts->userInfo);
  url.host = asciiLower(percentDecode(parts->host, false));
  if (parts->port && !parts->port->empty()) {
    if (parts->port->size() > 5) return std::nullopt;
    int port = 0;
    for (const char c : *parts->port) port = port * 10 + (c - '0');
    if (port > 65535) return std::nullopt;
    url.port = port;
  }
  url.path = std::string(parts->path);
  if (parts->query) url.query = std::string(*parts->query);
  if (parts->fragment) url.fragment = std::string(*parts->fragment);
  return url;
}

QueryParameters Url::queryParameters() const {
  return query ? parseQueryString(*query) : QueryParameters{};
}

std::string Url::toString() const {
  std::string out;
  if (!scheme.empty()) out += scheme + ":";
  if (hasAuthority) {
    out += "//";
    if (!userInfo.empty()) out += userInfo + "@";
    out += host.find(':') != std::string::npos ? "[" + host + "]" : host;
    if (port) out += ":" + std::to_string(*port);
  }
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

namespace {

// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string_view input) {
  std::string out;
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.remove_prefix(3);
    } else if (input.starts_with("./")) {
      input.remove_prefix(2);
    } else if (input.starts_with("/./")) {
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../") || input == "/..") {
      input = input.size() == 3 ? std::string_view("/") : input.substr(3);
      const auto cut = out.rfind('/');
      out.erase(cut == std::string::npos ? 0 : cut);
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      const auto next = input.find('/', 1);
      const std::size_t take = next == std::string_view::npos ? input.size() : next;
      out.append(input.substr(0, take));
      input.remove_prefix(take);
    }
  }
  return out;
}

}  // namespace

std::optional<Url> resolveUrl(const Url& base, std::string_view reference) {
  auto ref = Url::parse(reference);
  if (!ref) return std::nullopt;
  Url target;
  if (!ref->scheme.empty()) {
    target = *ref;
    target.path = removeDotSegments(ref->path);
    return target;
  }
  target.scheme = base.scheme;
  target.fragment = ref->fragment;
  if (ref->hasAuthority) {
    target.hasAuthority = true;
    target.userInfo = ref->userInfo;
    target.host = ref->host;
    target.port = ref->port;
    target.path = removeDotSegments(ref->path);
    target.query = ref->query;
    return target;
  }
  target.hasAuthority = base.hasAuthority;
  target.userInfo = base.userInfo;
  target.host = base.host;
  target.port = base.port;
  if (ref->path.empty()) {
    target.path = base.path;
    target.query = ref->query ? ref->query : base.query;
    return target;
  }
  if (ref->path.starts_with('/')) {
    target.path = removeDotSegments(ref->path);
  } else if (base.hasAuthority && base.path.empty()) {
    target.path = removeDotSegments("/" + ref->path);
  } else {
    const auto slash = base.path.rfind('/');
    const std::string merged =
        (slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1)) + ref->path;
    target.path = removeDotSegments(merged);
  }
  target.query = ref->query;
  return target;
}

std::string urlHost(std::string_view address) {
  const auto url = Url::parse(address);
  return url ? url->host : std::string();
}

bool isWebAddress(std::string_view address) {
  for (const char c : address) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) return false;
  }
  const auto url = Url::parse(address);
  return url && (url->scheme == "http" || url->scheme == "https") && url->hasAuthority &&
         !url->host.empty();
}

std::string encodeQuery(const QueryParameters& parameters) {
  std::string out;
  for (const auto& [name, value] : parameters) {
    if (!out.empty()) out.push_back('&');
    out += formEncode(name);
    out.push_back('=');
    out += formEncode(value);
  }
  return out;
}

QueryParameters parseQueryString(std::string_view query) {
  QueryParameters out;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    const auto eq = pair.find('=');
    if (eq == std::string_view::npos) {
      out.emplace_back(percentDecode(pair, true), "");
    } else {
      out.emplace_back(percentDecode(pair.substr(0, eq), true),
                       percentDecode(pair.substr(eq + 1), true));
    }
  }
  return out;
}

bool isLoopbackHost(std::string_view host) {
  if (host == "localhost" || host == "::1") return true;
  if (!host.starts_with("127.")) return false;
  int dots = 0;
  for (const char c : host) {
    if (c == '.') {
      ++dots;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return dots == 3;
}

}  // namespace tolvara
