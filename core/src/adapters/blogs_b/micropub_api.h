// The Micropub protocol pieces the adapter builds on: turning a typed site address into the
// site's canonical address, finding its IndieAuth and Micropub endpoints (Link headers, <link>
// elements, an IndieAuth metadata document), the ordered form body, and the wording of a site's
// error answers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/http_failure.h"
#include "model/publish_result.h"
#include "util/url.h"

namespace tolvara {

class AdapterContext;

struct RelLink {
  std::string rel;  // one relation name, lower case
  Url target;       // resolved against the page's base
};

struct MicropubDiscovery {
  Url me;
  std::optional<std::string> issuer{};
  std::optional<Url> authorizationEndpoint{};
  std::optional<Url> tokenEndpoint{};
  std::optional<Url> revocationEndpoint{};
  std::optional<Url> micropubEndpoint{};
  bool issuerParameterSupported = false;
};

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// The site address a user typed, canonical: https:// added when no scheme is given, the host in
// lower case, "/" for an empty path, no fragment. Codes, verifiers and tokens go to this site
// and its endpoints, so plain http is taken only for this machine's development hosts. Throws
// ConnectException for the field "me".
[[nodiscard]] Url canonicalMe(const std::string& typed);

// Codes, verifiers and tokens travel to every address a site names (its endpoints, the
// metadata document that chooses them), so each must be https (plain http only on this machine):
// throws ConnectException for the field "me" otherwise. `role` names the address for the user.
void requireSecureEndpoint(const std::optional<Url>& endpoint, const std::string& role,
                           const std::string& siteHost);

[[nodiscard]] std::vector<RelLink> parseLinkHeader(const std::optional<std::string>& value,
                                                   const Url& base);
[[nodiscard]] std::vector<RelLink> parseHtmlLinks(const std::string& html, const Url& base);

// Reads the site's home page (and its IndieAuth metadata when it names one). After redirects,
// which must keep to https, the address that answered is the site's: its endpoints resolve
// against it and it is the result's `me`. Missing endpoints are no failure here; the caller
// decides what it needs. Throws ConnectException.
[[nodiscard]] MicropubDiscovery discoverMicropub(const Url& me, AdapterContext& context);

// application/x-www-form-urlencoded, repeated keys kept in order.
[[nodiscard]] std::string encodeFormPairs(const FormPairs& pairs);

// A failed answer of the Micropub or media endpoint as the error the user reads; `label` names
// the operation ("Micropub post", "Media upload 1/2").
[[nodiscard]] PublishError micropubError(const HttpFailure& failure, const std::string& label);

}  // namespace tolvara
