// A small RFC 3986 reader for the addresses the HTTP client and the sign-in protocols handle,
// and the query-string encoding they share.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvara {

using QueryParameters = std::vector<std::pair<std::string, std::string>>;

struct Url {
  std::string scheme;  // lower case; empty when the text has none
  bool hasAuthority = false;
  std::string userInfo;     // without the "@"
  std::string host;         // lower case, without the brackets of an IPv6 literal
  std::optional<int> port;  // only when written in the address
  std::string path;
  std::optional<std::string> query;     // without the "?"
  std::optional<std::string> fragment;  // without the "#"

  // Reads any text; nothing when the authority is malformed (for example a bad port).
  static std::optional<Url> parse(std::string_view text);

  // Repeated names stay separate pairs; "+" decodes to a space.
  QueryParameters queryParameters() const;
  // The address written back: scheme, authority, path, query and fragment as held.
  std::string toString() const;
};

// For messages ("The upload to <host> ..."); empty for an unparsable address.
std::string urlHost(std::string_view address);

// RFC 3986 strict form: unreserved characters (A-Z a-z 0-9 - . _ ~) kept, every other UTF-8
// byte, a blank and a slash included, as %XX in upper-case hexadecimal.
std::string percentEncodeUnreserved(std::string_view text);
// application/x-www-form-urlencoded component: unreserved characters kept, a blank as "+",
// every other UTF-8 byte percent-encoded in upper-case hexadecimal.
std::string encodeQueryComponent(std::string_view text);
// Joins pairs as name=value with "&", both sides encoded by encodeQueryComponent.
std::string encodeQuery(const QueryParameters& parameters);
// Reads a query string into decoded pairs ("+" is a blank; a bad escape is kept as written).
QueryParameters parseQueryString(std::string_view query);
std::string percentDecode(std::string_view text, bool plusAsBlank);

}  // namespace tolvara
