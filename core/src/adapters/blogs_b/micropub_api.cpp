#include "adapters/blogs_b/micropub_api.h"

#include <regex>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/blogs_b/blogs_common.h"
#include "adapters/local_dev_host.h"
#include "util/ascii.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

using blogs_common::blogStr;
using blogs_common::member;

constexpr std::string_view kExampleSite = "https://yourname.micro.blog";

// Relation names of one rel value: lower case, split at runs of whitespace.
std::vector<std::string> relNames(const std::string& value) {
  std::vector<std::string> names;
  static const std::regex kSpaces("\\s+");
  const std::string lower = asciiLower(value);
  for (std::sregex_token_iterator it(lower.begin(), lower.end(), kSpaces, -1), end; it != end;
       ++it) {
    if (it->length() > 0) names.push_back(it->str());
  }
  return names;
}

std::string decodeEntities(std::string text) {
  for (const auto& [entity, plain] : std::vector<std::pair<std::string, std::string>>{
           {"&amp;", "&"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}}) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(entity, from)) != std::string::npos;) {
      out.append(text, from, at - from);
      out += plain;
      from = at + entity.size();
    }
    out.append(text, from, std::string::npos);
    text = std::move(out);
  }
  return text;
}

std::optional<std::string> tagAttribute(const std::string& tag, const std::string& name) {
  const std::regex pattern("\\s" + name + "\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))",
                           std::regex::icase);
  std::smatch match;
  if (!std::regex_search(tag, match, pattern)) return std::nullopt;
  for (int group = 1; group <= 3; ++group) {
    if (match[group].matched) return match[group].str();
  }
  return std::nullopt;
}

std::string hostOf(const Url& url) {
  return url.host;
}

struct Metadata {
  Json document;
  Url address;
};

Metadata readMetadata(const Url& address, AdapterContext& context) {
  const std::string text = address.toString();
  Json document;
  try {
    document = context.http().get(text, {.headers = {{"Accept", "application/json"}}}).jsonMap();
  } catch (const HttpFailure& failure) {
    throw ConnectException("Your IndieAuth metadata at " + text + " answered HTTP " +
                           std::to_string(failure.response().statusCode) + ".");
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const ConnectException&) {
    throw;
  } catch (const std::exception& failure) {
    throw ConnectException("Could not read your IndieAuth metadata at " + text + ": " +
                           failure.what());
  }
  if (document.empty()) {
    throw ConnectException("Your IndieAuth metadata at " + text + " is not valid JSON.");
  }
  return {std::move(document), address};
}

std::optional<Url> metadataEndpoint(const Metadata& metadata, const char* key) {
  const auto value = blogStr(member(metadata.document, key));
  if (!value) return std::nullopt;
  return resolveUrl(metadata.address, *value);
}

// The home page and the address that answered it: the HTTP client follows redirects (a secure
// request stays secure), and the site is where they led.
struct HomePage {
  TolvaraResponse answer;
  Url address;
};

HomePage readHomePage(const Url& me, AdapterContext& context) {
  const std::string host = hostOf(me);
  HomePage page{.answer = {}, .address = me};
  try {
    page.answer = context.http().get(
        me.toString(),
        {.headers = {{"Accept", "text/html,application/xhtml+xml;q=0.9,*/*;q=0.5"}}});
  } catch (const HttpFailure& failure) {
    throw ConnectException(host + " answered HTTP " +
                               std::to_string(failure.response().statusCode) +
                               ". Check your site address.",
                           "me");
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const std::exception& failure) {
    throw ConnectException("Could not reach " + host + ": " + failure.what(), "me");
  }
  const auto answered = Url::parse(page.answer.url);
  if (!answered || answered->host.empty() || answered->toString() == me.toString()) return page;
  // Where the site led is where the sign-in starts: it must not have left https for another
  // machine.
  if (!isSecureOrLocalDevAddress(*answered)) {
    throw ConnectException(host + " redirects to " + answered->host +
                               " without https. TOLVARA sends sign-in codes and tokens only over "
                               "https; fix the address on your site.",
                           "me");
  }
  page.address = canonicalMe(answered->toString());
  return page;
}

}  // namespace

void requireSecureEndpoint(const std::optional<Url>& endpoint, const std::string& role,
                           const std::string& siteHost) {
  if (!endpoint || isSecureOrLocalDevAddress(*endpoint)) return;
  throw ConnectException(siteHost + " advertises a " + role + " on " + endpoint->host +
                             " without https. TOLVARA sends sign-in codes and tokens only over "
                             "https; fix the address on your site.",
                         "me");
}

Url canonicalMe(const std::string& typed) {
  std::string text = trimSpace(typed);
  if (text.empty()) {
    throw ConnectException("Enter your site address, e.g. " + std::string(kExampleSite), "me");
  }
  if (text.find("://") == std::string::npos) text = "https://" + text;
  const auto url = Url::parse(text);
  if (!url || url->host.empty() || (url->scheme != "https" && url->scheme != "http") ||
      UrlParts::split(text)->userInfo) {
    throw ConnectException("\"" + typed + "\" is not a valid site address", "me");
  }
  if (!isSecureOrLocalDevAddress(*url)) {
    throw ConnectException("\"" + typed +
                               "\" must use https://; sign-in codes and tokens are never sent "
                               "in clear to a site on the internet",
                           "me");
  }
  Url out;
  out.scheme = url->scheme;
  out.hasAuthority = true;
  out.host = asciiLower(url->host);
  out.port = url->port;
  out.path = url->path.empty() ? "/" : url->path;
  out.query = url->query;
  return out;
}

std::vector<RelLink> parseLinkHeader(const std::optional<std::string>& value, const Url& base) {
  std::vector<RelLink> links;
  if (!value || value->empty()) return links;
  static const std::regex kLink("<([^>]*)>((?:\\s*;\\s*[^;,\"]+=(?:\"[^\"]*\"|[^;,]*))*)");
  static const std::regex kRel("rel\\s*=\\s*(?:\"([^\"]*)\"|([^;,\\s]+))", std::regex::icase);
  for (std::sregex_iterator it(value->begin(), value->end(), kLink), end; it != end; ++it) {
    const std::string target = trimSpace((*it)[1].str());
    const std::string parameters = (*it)[2].str();
    const auto resolved = resolveUrl(base, target);
    if (!resolved) continue;
    std::smatch rel;
    if (!std::regex_search(parameters, rel, kRel)) continue;
    for (auto& name : relNames(rel[1].matched ? rel[1].str() : rel[2].str())) {
      links.push_back(RelLink{.rel = std::move(name), .target = *resolved});
    }
  }
  return links;
}

std::vector<RelLink> parseHtmlLinks(const std::string& html, const Url& base) {
  static const std::regex kBase("<base\\b[^>]*>", std::regex::icase);
  static const std::regex kLinkTag("<link\\b[^>]*>", std::regex::icase);
  Url pageBase = base;
  std::smatch baseTag;
  if (std::regex_search(html, baseTag, kBase)) {
    if (const auto href = tagAttribute(baseTag.str(), "href")) {
      if (auto resolved = resolveUrl(base, decodeEntities(trimSpace(*href)))) pageBase = *resolved;
    }
  }
  std::vector<RelLink> links;
  for (std::sregex_iterator it(html.begin(), html.end(), kLinkTag), end; it != end; ++it) {
    const std::string tag = it->str();
    const auto rel = tagAttribute(tag, "rel");
    const auto href = tagAttribute(tag, "href");
    if (!rel || !href) continue;
    const auto resolved = resolveUrl(pageBase, decodeEntities(trimSpace(*href)));
    if (!resolved) continue;
    for (auto& name : relNames(*rel)) {
      links.push_back(RelLink{.rel = std::move(name), .target = *resolved});
    }
  }
  return links;
}

MicropubDiscovery discoverMicropub(const Url& me, AdapterContext& context) {
  context.progress("Looking up " + hostOf(me));
  const HomePage page = readHomePage(me, context);
  std::vector<RelLink> links = parseLinkHeader(page.answer.header("link"), page.address);
  const std::string type = page.answer.header("content-type").value_or("");
  if (type.empty() || type.find("html") != std::string::npos) {
    auto inPage = parseHtmlLinks(page.answer.body(), page.address);
    links.insert(links.end(), inPage.begin(), inPage.end());
  }
  const auto first = [&](std::string_view rel) -> std::optional<Url> {
    for (const auto& link : links) {
      if (link.rel == rel) return link.target;
    }
    return std::nullopt;
  };

  MicropubDiscovery found{.me = page.address};
  found.micropubEndpoint = first("micropub");
  if (const auto metadataLink = first("indieauth-metadata")) {
    // The document chooses where the code and verifier go: read in clear, anyone on the way
    // could name a token endpoint of their own.
    requireSecureEndpoint(metadataLink, "sign-in metadata document", hostOf(me));
    const Metadata metadata = readMetadata(*metadataLink, context);
    found.issuer = blogStr(member(metadata.document, "issuer"));
    found.authorizationEndpoint = metadataEndpoint(metadata, "authorization_endpoint");
    found.tokenEndpoint = metadataEndpoint(metadata, "token_endpoint");
    found.revocationEndpoint = metadataEndpoint(metadata, "revocation_endpoint");
    const Json* supported =
        member(metadata.document, "authorization_response_iss_parameter_supported");
    found.issuerParameterSupported = supported && supported->is_boolean() && supported->get<bool>();
  } else {
    found.authorizationEndpoint = first("authorization_endpoint");
    found.tokenEndpoint = first("token_endpoint");
  }
  return found;
}

std::string encodeFormPairs(const FormPairs& pairs) {
  return encodeQuery(pairs);
}

PublishError micropubError(const HttpFailure& failure, const std::string& label) {
  const PublishError base = failure.toPublishError(label);
  const int status = failure.response().statusCode;
  const Json answer = failure.response().jsonMap();
  const auto code = blogStr(member(answer, "error"));
  const auto description = blogStr(member(answer, "error_description"));
  const std::string detail = description ? " (" + *description + ")" : "";
  const auto make = [&](PublishErrorKind kind, const std::string& message, bool retryable) {
    return PublishError{.kind = kind,
                        .message = label + ": " + message + detail,
                        .retryable = retryable,
                        .statusCode = status,
                        .raw = base.raw};
  };
  if (status == 429) {
    PublishError error = make(PublishErrorKind::quota, "rate limited", true);
    error.retryAfter = failure.response().retryAfter();
    return error;
  }
  if (code == "unauthorized" || code == "invalid_token") {
    return make(PublishErrorKind::auth,
                "your site rejected the access token; reconnect the account", false);
  }
  if (code == "insufficient_scope") {
    PublishError error = make(PublishErrorKind::auth,
                              "the token lacks the needed permission (scope \"create\"/\"media\"); "
                              "reconnect",
                              false);
    error.notAllowed = true;
    return error;
  }
  if (code == "forbidden") {
    PublishError error =
        make(PublishErrorKind::auth, "your site says this account may not post here", false);
    error.notAllowed = true;
    return error;
  }
  if (code == "invalid_request") {
    return make(PublishErrorKind::validation, "your site rejected the post", false);
  }
  if (description && status < 500) {
    PublishError error = base;
    error.message = base.message + detail;
    return error;
  }
  return base;
}

}  // namespace tolvara
