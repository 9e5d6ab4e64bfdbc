#include "adapters/blogs_a/wordpress_api.h"

#include <algorithm>

#include "adapters/blogs_a/blog_common.h"
#include "util/ascii.h"
#include "util/base64.h"
#include "util/registrable_domain.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

using blog_common::blogStr;
using blog_common::member;

// One look at a site's REST roots: the winning root and its index, or the last problem.
struct WordPressSiteCheck {
  std::optional<WordPressRoot> root;
  Json index = Json::object();
  std::string problem;
};

WordPressSiteCheck checkWordPressSite(const std::string& site, AdapterContext& context) {
  WordPressSiteCheck check;
  for (const WordPressRoot& root : WordPressRoot::candidates(site)) {
    try {
      const TolvaraResponse answer = context.http().get(
          root.route(""), {.headers = {{"Accept", "application/json"}}, .throwOnError = false});
      const Json index = answer.jsonMap();
      const Json* namespaces = member(index, "namespaces");
      const bool wpV2 =
          namespaces && namespaces->is_array() &&
          std::find(namespaces->begin(), namespaces->end(), Json("wp/v2")) != namespaces->end();
      if (answer.statusCode >= 200 && answer.statusCode <= 299 && wpV2) {
        check.root = root;
        check.index = index;
        return check;
      }
      check.problem = "HTTP " + std::to_string(answer.statusCode);
    } catch (const OperationCancelledException&) {
      throw;
    } catch (const std::exception& failure) {
      check.problem = TolvaraHttp::transportMessage(failure);
    }
  }
  return check;
}

bool isHostedWordPress(const std::string& host) {
  return host == kWordPressHostedDomain ||
         host.ends_with(std::string(".") + kWordPressHostedDomain);
}

// The home address the index names, when it may stand for the typed site.
std::optional<std::string> wordPressCanonicalHome(const Json& index, const Url& typed) {
  const auto text = blogStr(member(index, "home"));
  if (!text) return std::nullopt;
  auto home = Url::parse(trimSpace(*text));
  if (!home || home->host.empty() || (home->scheme != "https" && home->scheme != "http")) {
    return std::nullopt;
  }
  home->scheme = typed.scheme == "https" ? "https" : home->scheme;
  if (home->scheme == "http" && !blog_common::isLocalDevHost(home->host)) return std::nullopt;
  const std::string origin = blog_common::blogOrigin(*home);
  if (origin == blog_common::blogOrigin(typed)) return std::nullopt;
  return origin;
}

}  // namespace

std::string WordPressRoot::route(std::string_view path, const QueryParameters& query) const {
  if (path.starts_with('/')) path.remove_prefix(1);
  auto url = Url::parse(this->url).value_or(Url{});
  if (queryStyle()) {
    QueryParameters parameters{{"rest_route", "/" + std::string(path)}};
    parameters.insert(parameters.end(), query.begin(), query.end());
    url.query = encodeQuery(parameters);
    return url.toString();
  }
  if (!url.path.ends_with('/')) url.path += "/";
  url.path += std::string(path);
  if (!query.empty()) url.query = encodeQuery(query);
  return url.toString();
}

std::vector<WordPressRoot> WordPressRoot::candidates(const std::string& site) {
  return {WordPressRoot{site + "/wp-json/"}, WordPressRoot{site + "/?rest_route=/"}};
}

WordPressApi::WordPressApi(WordPressRoot root, AdapterContext& context, const std::string& username,
                           const std::string& applicationPassword)
    : root_(std::move(root)),
      context_(context),
      authorization_(authorization(username, applicationPassword)) {}

std::string WordPressApi::authorization(const std::string& username,
                                        const std::string& applicationPassword) {
  std::string password = applicationPassword;
  std::erase(password, ' ');
  return "Basic " + base64Encode(username + ":" + password);
}

HttpHeaders WordPressApi::headers() const {
  return {{"Authorization", authorization_}, {"Accept", "application/json"}};
}

TolvaraResponse WordPressApi::get(std::string_view path, const QueryParameters& query) const {
  return context_.http().get(root_.route(path, query), {.headers = headers()});
}

TolvaraResponse WordPressApi::postJson(std::string_view path, const Json& body) const {
  return context_.http().postJson(root_.route(path), body, {.headers = headers()});
}

TolvaraResponse WordPressApi::delete_(std::string_view path, const QueryParameters& query) const {
  return context_.http().delete_(root_.route(path, query), {.headers = headers()});
}

TolvaraResponse WordPressApi::uploadMedia(const std::filesystem::path& file,
                                          const std::string& mimeType,
                                          const std::string& fileName) const {
  HttpHeaders sent = headers();
  sent["Content-Type"] = mimeType;
  sent["Content-Disposition"] = "attachment; filename=\"" + fileName + "\"";
  // A new media item per request, so a lost answer costs at most a stray library file.
  return context_.http().putFile(root_.route("wp/v2/media"), FileRange{.path = file}, sent,
                                 {.method = "POST", .retrySafe = true});
}

bool sameSiteOwner(const std::string& typedHost, const std::string& homeHost) {
  return sameSite(typedHost, homeHost);
}

WordPressDiscovery discoverWordPress(const std::string& site, AdapterContext& context) {
  const Url typed = Url::parse(site).value_or(Url{});
  const WordPressSiteCheck first = checkWordPressSite(site, context);
  if (!first.root) {
    std::string message =
        typed.host + " does not answer like a WordPress site with the REST API enabled (" +
        first.problem +
        "). Check the address. If it is right, a security plugin may be blocking /wp-json/.";
    if (isHostedWordPress(typed.host)) {
      message += std::string(" ") + kWordPressHostedName +
                 " sites cannot be connected this way; use Hand-off.";
    }
    throw ConnectException(message);
  }
  WordPressDiscovery found{.root = *first.root, .index = first.index, .site = site};
  const auto home = wordPressCanonicalHome(first.index, typed);
  if (!home) return found;
  const Url homeUrl = Url::parse(*home).value_or(Url{});
  if (!sameSiteOwner(typed.host, homeUrl.host)) {
    context.log().info("WordPress: the site names its address as " + homeUrl.host + homeUrl.path +
                       ", which is not under " + typed.host + "; keeping the address you typed");
    found.refusedHome = *home;
    return found;
  }
  const WordPressSiteCheck second = checkWordPressSite(*home, context);
  if (!second.root) return found;
  context.log().info("WordPress: using the site address " + homeUrl.host + homeUrl.path +
                     " reported by " + typed.host);
  return WordPressDiscovery{.root = *second.root, .index = second.index, .site = *home};
}

std::optional<std::string> applicationPasswordsEndpoint(const Json& index) {
  const Json* authentication = member(index, "authentication");
  const Json* passwords =
      authentication ? member(*authentication, "application-passwords") : nullptr;
  const Json* endpoints = passwords ? member(*passwords, "endpoints") : nullptr;
  const auto text = endpoints ? blogStr(member(*endpoints, "authorization")) : std::nullopt;
  if (!text) return std::nullopt;
  const auto url = Url::parse(trimSpace(*text));
  if (!url || url->scheme.empty()) return std::nullopt;
  return trimSpace(*text);
}

PublishError mapWordPressFailure(const HttpFailure& failure, const std::string& label) {
  const TolvaraResponse& answer = failure.response();
  const Json body = answer.jsonMap();
  const std::string code = blogStr(member(body, "code")).value_or("");
  const auto message = blogStr(member(body, "message"));
  const std::string detail = message ? ": " + *message : "";
  // Before a further sentence: WordPress's own messages end with a full stop already.
  const std::string lead = detail.ends_with('.') ? detail.substr(0, detail.size() - 1) : detail;
  const std::string snippet = blog_common::bodySnippet(answer);
  const int status = answer.statusCode;
  const std::string host = urlHost(answer.url);
  auto error = [&](PublishErrorKind kind, std::string text) {
    return PublishError{
        .kind = kind, .message = std::move(text), .statusCode = status, .raw = snippet};
  };
  static const std::vector<std::string> signIn{"rest_not_logged_in",
                                               "incorrect_password",
                                               "invalid_username",
                                               "invalid_email",
                                               "application_passwords_disabled",
                                               "application_passwords_disabled_for_user",
                                               "rest_cookie_invalid_nonce"};
  static const std::vector<std::string> permission{
      "rest_cannot_create", "rest_cannot_edit",        "rest_cannot_edit_others",
      "rest_cannot_delete", "rest_cannot_assign_term", "rest_cannot_assign_sticky",
      "rest_forbidden"};
  auto in = [&](const std::vector<std::string>& set) {
    return std::find(set.begin(), set.end(), code) != set.end();
  };
  if (status == 429) {
    PublishError quota =
        error(PublishErrorKind::quota, label + ": the site is rate limiting requests" + detail);
    quota.retryable = true;
    quota.retryAfter = answer.retryAfter();
    return quota;
  }
  if (in(signIn) || status == 401) {
    return error(PublishErrorKind::auth,
                 label + ": WordPress rejected the username or application password" + lead +
                     ". Create a new application password and reconnect.");
  }
  if (code == "rest_cannot_publish") {
    return error(PublishErrorKind::validation,
                 label + ": your WordPress role cannot publish posts" + lead +
                     ". Send it as \"pending\" (for review) or as a draft.");
  }
  if (code == "rest_cannot_create" && asciiLower(label).find("upload") != std::string::npos) {
    return error(PublishErrorKind::validation,
                 label + ": your WordPress role cannot upload files" + detail);
  }
  if (in(permission)) {
    PublishError denied = error(PublishErrorKind::auth,
                                label + ": your WordPress user is not allowed to do this" + lead +
                                    ". Reconnect with an Author, Editor or Administrator account.");
    denied.notAllowed = true;
    return denied;
  }
  if (status == 403 && code.empty()) {
    PublishError blocked = error(
        PublishErrorKind::auth,
        label + ": HTTP 403 from " + host +
            ". A security plugin, firewall or host setting may be blocking the REST API or the "
            "Authorization header.");
    blocked.notAllowed = true;
    return blocked;
  }
  if (code.starts_with("rest_upload_") || code == "rest_invalid_param" ||
      code == "rest_invalid_json" || status == 413) {
    return error(PublishErrorKind::validation, label + detail);
  }
  if (code == "rest_no_route") {
    return PublishError{.kind = PublishErrorKind::configuration,
                        .message = label + ": the WordPress REST route is missing on " + host +
                                   lead +
                                   ". Reconnect the account so TOLVARA can find the API again."};
  }
  return failure.toPublishError(label + detail);
}

}  // namespace tolvara
