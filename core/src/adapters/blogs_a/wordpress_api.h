// The REST client of one self-hosted WordPress site: its REST root (path or "rest_route" query
// style), requests signed with an application password, discovery of the root from the site
// address, the browser-approval address, and the wording of the site's failures.
#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/blogs_a/blog_common.h"
#include "http/http_failure.h"
#include "http/tolvara_http.h"
#include "model/publish_result.h"
#include "util/cancellation_signal.h"
#include "util/json.h"
#include "util/url.h"

namespace tolvara {

struct WordPressRoot {
  std::string url;  // ".../wp-json/" or ".../?rest_route=/"

  [[nodiscard]] bool queryStyle() const { return url.find("rest_route=") != std::string::npos; }
  // The address of a route below the root, with the query parameters.
  [[nodiscard]] std::string route(std::string_view path, const QueryParameters& query = {}) const;
  // The two roots a site may have, path style first.
  [[nodiscard]] static std::vector<WordPressRoot> candidates(const std::string& site);
};

class WordPressApi {
 public:
  WordPressApi(WordPressRoot root, AdapterContext& context, const std::string& username,
               const std::string& applicationPassword);

  // Each throws HttpFailure for an answer outside 2xx.
  [[nodiscard]] TolvaraResponse get(std::string_view path, const QueryParameters& query = {}) const;
  [[nodiscard]] TolvaraResponse postJson(std::string_view path, const Json& body) const;
  [[nodiscard]] TolvaraResponse delete_(std::string_view path,
                                        const QueryParameters& query = {}) const;
  // The file's bytes as the raw body of a new media item, read from disk as they are sent.
  [[nodiscard]] TolvaraResponse uploadMedia(const std::filesystem::path& file,
                                            const std::string& mimeType,
                                            const std::string& fileName) const;

  const WordPressRoot& root() const { return root_; }
  // "Basic " + base64(username ":" password without spaces).
  [[nodiscard]] static std::string authorization(const std::string& username,
                                                 const std::string& applicationPassword);

 private:
  [[nodiscard]] HttpHeaders headers() const;

  WordPressRoot root_;
  AdapterContext& context_;
  std::string authorization_;
};

struct WordPressDiscovery {
  WordPressRoot root;
  Json index = Json::object();
  std::string site;  // the address finally used
  // The home address the site names when it was not used because it belongs to another owner;
  // a failed login names it, as the user may have meant that site.
  std::optional<std::string> refusedHome{};
};

// The working REST root of the site, read without credentials; throws ConnectException.
[[nodiscard]] WordPressDiscovery discoverWordPress(const std::string& site,
                                                   AdapterContext& context);
// The "Authorize application" page the index names, or nothing.
[[nodiscard]] std::optional<std::string> applicationPasswordsEndpoint(const Json& index);
// Whether a site's own "home" may replace the typed address: the same host, or a host under
// the same registrable domain by the Public Suffix List (so the password never goes to a site
// the user did not name, such as another customer's site on the same hosting service).
[[nodiscard]] bool sameSiteOwner(const std::string& typedHost, const std::string& homeHost);

// The hosted WordPress service, which has no application passwords for self-hosted clients.
inline constexpr const char* kWordPressHostedName = "WordPress.com";
inline constexpr const char* kWordPressHostedDomain = "wordpress.com";

[[nodiscard]] PublishError mapWordPressFailure(const HttpFailure& failure,
                                               const std::string& label);

// Runs one remote step and words its failures with the step's label.
template <typename Action>
auto guardWordPress(const std::string& label, Action&& action) -> decltype(action()) {
  return blog_common::guardStep(label, mapWordPressFailure, std::forward<Action>(action));
}

}  // namespace tolvara
