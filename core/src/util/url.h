// The core's one reader of addresses (RFC 3986): scheme, user info, host (IPv6 literals
// included), port, path, query and fragment; and the query-string encoding built on it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvara {

using QueryParameters = std::vector<std::pair<std::string, std::string>>;

// The parts of an address exactly as written (views into the text), for callers that check or
// normalise them in their own way.
struct UrlParts {
  std::string_view scheme;  // empty when the text has none
  bool hasAuthority = false;
  std::string_view authority;  // all of it, as written
  std::optional<std::string_view> userInfo;
  std::string_view host;  // without the brackets of an IP literal
  bool ipLiteral = false;
  std::optional<std::string_view> port;  // ASCII digits; empty for a bare ":"
  std::string_view path;
  std::optional<std::string_view> query;     // without the "?"
  std::optional<std::string_view> fragment;  // without the "#"

  // Nothing when the text is no address: a ":" in the first segment that does not end a valid
  // scheme, an IP literal without its "]" or with more than a port after it, or a port that is
  // not all digits.
  [[nodiscard]] static std::optional<UrlParts> split(std::string_view text);
};

struct Url {
  std::string scheme;  // lower case; empty when the text has none
  bool hasAuthority = false;
  std::string userInfo;     // without the "@"
  std::string host;         // lower case, decoded, without the brackets of an IPv6 literal
  std::optional<int> port;  // only when written in the address
  std::string path;
  std::optional<std::string> query;     // without the "?"
  std::optional<std::string> fragment;  // without the "#"

  // Nothing when UrlParts::split refuses the text or the port is above 65535.
  static std::optional<Url> parse(std::string_view text);

  // Query pairs in order, repeats kept, form-decoded ("+" is a blank).
  QueryParameters queryParameters() const;
  // The address written back: scheme, authority, path, query and fragment as held.
  std::string toString() const;
};

// `reference` resolved against the absolute address `base` (RFC 3986 section 5.2, dot segments
// removed); nothing when the reference is no address.
std::optional<Url> resolveUrl(const Url& base, std::string_view reference);

// The host of an address as the system's messages name it; empty when there is none.
std::string urlHost(std::string_view address);

// True for an absolute http or https address with a host and no blanks or control characters:
// the only kind taken from outside as a place to open (a post's address on its network).
bool isWebAddress(std::string_view address);

// Joins pairs as name=value with "&", both sides form-encoded.
std::string encodeQuery(const QueryParameters& parameters);

// "localhost", "::1" or a dotted 127.x.y.z address: a host that never leaves this machine.
[[nodiscard]] bool isLoopbackHost(std::string_view host);
// Reads a query string into decoded pairs ("+" is a blank; a bad escape is kept as written).
QueryParameters parseQueryString(std::string_view query);

}  // namespace tolvara
