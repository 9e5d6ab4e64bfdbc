// The client of LinkedIn's versioned REST API for one publish run: image and video uploads
// (videos in the byte ranges LinkedIn names, read from disk as they go out), the wait for video
// processing, the post itself, and LinkedIn's error answers in words the user can act on.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "http/http_failure.h"
#include "model/media_attachment.h"
#include "model/publish_result.h"
#include "util/json.h"
#include "util/timestamp.h"

namespace tolvara {

class AdapterContext;
struct TolvaraResponse;

// LinkedIn's hosts by role. The application uses LinkedIn's own; tests point both at a local
// server.
struct LinkedInHosts {
  std::string web = "https://www.linkedin.com";
  std::string api = "https://api.linkedin.com";

  // The web host without its scheme and "www.", as the user would type it.
  [[nodiscard]] std::string siteName() const;
};

struct LinkedInEndpoints {
  LinkedInHosts hosts{};

  [[nodiscard]] std::string authorization() const { return hosts.web + "/oauth/v2/authorization"; }
  [[nodiscard]] std::string token() const { return hosts.web + "/oauth/v2/accessToken"; }
  [[nodiscard]] std::string introspect() const { return hosts.web + "/oauth/v2/introspectToken"; }
  [[nodiscard]] std::string userInfo() const { return hosts.api + "/v2/userinfo"; }
  [[nodiscard]] std::string imagesInit() const {
    return hosts.api + "/rest/images?action=initializeUpload";
  }
  [[nodiscard]] std::string videosInit() const {
    return hosts.api + "/rest/videos?action=initializeUpload";
  }
  [[nodiscard]] std::string videosFinalize() const {
    return hosts.api + "/rest/videos?action=finalizeUpload";
  }
  [[nodiscard]] std::string posts() const { return hosts.api + "/rest/posts"; }
  [[nodiscard]] std::string videoStatus(const std::string& videoUrn) const;
};

inline constexpr const char* kLinkedInDefaultApiVersion = "202609";

class LinkedInApi {
 public:
  static constexpr std::chrono::seconds kVideoPollInterval{5};
  static constexpr int kMaxVideoChecks = 18;

  // `sleeper` replaces the timer of the processing waits (tests move a manual clock instead).
  LinkedInApi(AdapterContext& context, LinkedInEndpoints endpoints, std::string accessToken,
              std::string apiVersion, std::function<void(std::chrono::microseconds)> sleeper = {});

  [[nodiscard]] std::string uploadImage(const MediaAttachment& media,
                                        const std::string& ownerUrn) const;
  // Returns once LinkedIn has processed the video, or its checks ran out.
  [[nodiscard]] std::string uploadVideo(const MediaAttachment& media,
                                        const std::string& ownerUrn) const;
  // The new post's URN. Run it inside AdapterContext::creating.
  [[nodiscard]] std::string createPost(const Json& body) const;

  [[nodiscard]] static PublishError mapFailure(const HttpFailure& failure, const std::string& step,
                                               Timestamp now);
  [[nodiscard]] static std::chrono::microseconds untilNextUtcMidnight(Timestamp now);
  // An ETag without its surrounding blanks and double quotes.
  [[nodiscard]] static std::string unquotedEtag(const std::string& etag);

 private:
  struct Request;
  TolvaraResponse send(const std::string& method, const std::string& url, const std::string& step,
                       Request request) const;
  void awaitVideo(const std::string& videoUrn) const;
  // An upload address of an answer, when it is LinkedIn's own; throws otherwise.
  [[nodiscard]] std::string uploadAddress(const std::string& given) const;

  AdapterContext& context_;
  LinkedInEndpoints endpoints_;
  std::string accessToken_;
  std::string apiVersion_;
  std::function<void(std::chrono::microseconds)> sleeper_;
};

}  // namespace tolvara
