// The client of Pinterest's REST API version 5 for one account during one run or connect, in
// production or in the API Sandbox: the user, boards, Pins, image sources, video uploads with
// their processing wait, and the wording of Pinterest's error answers.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "http/http_failure.h"
#include "http/tolvara_http.h"
#include "model/media_attachment.h"
#include "model/publish_result.h"
#include "util/json.h"
#include "util/url.h"

namespace tolvara {

class AdapterContext;

// Pinterest's hosts by role. The application uses Pinterest's own; tests point them at a local
// server.
struct PinterestHosts {
  std::string api = "https://api.pinterest.com";
  std::string sandbox = "https://api-sandbox.pinterest.com";
  std::string web = "https://www.pinterest.com";
  std::string developerHost = "developers.pinterest.com";

  [[nodiscard]] std::string appsPage() const { return developerHost + "/apps"; }  // no scheme
};

struct PinterestUser {
  std::string username;
  std::optional<std::string> id{};
  std::optional<std::string> accountType{};
  std::optional<std::string> profileImage{};
  std::optional<std::string> businessName{};
};

struct PinterestBoard {
  std::string id;
  std::string name;

  bool operator==(const PinterestBoard&) const = default;
};

class PinterestApi {
 public:
  PinterestApi(AdapterContext& context, std::string accessToken, bool sandbox,
               PinterestHosts hosts = {},
               std::chrono::microseconds pollInterval = std::chrono::seconds(5), int maxPolls = 60);

  [[nodiscard]] static std::string baseFor(bool sandbox, const PinterestHosts& hosts);
  [[nodiscard]] static std::string tokenEndpointFor(bool sandbox, const PinterestHosts& hosts);
  [[nodiscard]] static std::string authorizationEndpoint(const PinterestHosts& hosts);
  [[nodiscard]] static std::string pinUrl(const std::string& id, const PinterestHosts& hosts);

  [[nodiscard]] std::string endpoint(const std::string& path,
                                     const std::optional<QueryParameters>& query = {}) const;
  [[nodiscard]] PinterestUser userAccount() const;
  [[nodiscard]] std::vector<PinterestBoard> boards() const;
  [[nodiscard]] PinterestBoard createBoard(const std::string& name) const;
  // Inside the context's create guard: a lost answer is reported, never sent again.
  [[nodiscard]] std::string createPin(const Json& body, bool uploads = false) const;
  // The file is streamed from disk to the storage Pinterest names, then polled until processed.
  [[nodiscard]] std::string uploadVideo(const MediaAttachment& media) const;

  [[nodiscard]] static std::string contentTypeOf(const MediaAttachment& media);
  [[nodiscard]] static Json imageBase64Source(const MediaAttachment& media,
                                              const std::string& bytes);
  [[nodiscard]] static Json multipleImageBase64Source(
      const std::vector<std::pair<MediaAttachment, std::string>>& images);

  [[nodiscard]] static PublishError mapFailure(const HttpFailure& failure, const std::string& what,
                                               bool trialAccess = true, bool videoPin = false,
                                               const PinterestHosts& hosts = {},
                                               const Clock& clock = systemClock);
  [[nodiscard]] static bool isTrialProductionRefusal(const TolvaraResponse& response);
  // The sentence every Trial-access text ends with.
  [[nodiscard]] static std::string sandboxSentence(const PinterestHosts& hosts);

 private:
  [[nodiscard]] HttpHeaders headers() const;

  AdapterContext& context_;
  std::string accessToken_;
  bool sandbox_;
  PinterestHosts hosts_;
  std::chrono::microseconds pollInterval_;
  int maxPolls_;
};

}  // namespace tolvara
