// The client of the Threads Graph API for one operation: every post is a container that Threads
// processes (media pulled from a public link) and then publishes. It retries a container that
// Threads briefly reports as not found, polls the status with a fixed series of waits, reads
// permalinks and token details, and words Threads' error answers.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "adapters/meta/graph.h"
#include "auth/oauth_tokens.h"
#include "http/tolvara_http.h"
#include "model/publish_result.h"
#include "util/logger.h"

namespace tolvara {

inline constexpr const char* kThreadsGraphVersion = "v1.0";

using ThreadsWait = std::function<void(std::chrono::microseconds)>;
using ThreadsReport = std::function<void(const std::string&)>;

struct ThreadsTokenInfo {
  bool valid = true;
  std::optional<Timestamp> expiresAt{};
  std::optional<Timestamp> dataAccessExpiresAt{};
  std::optional<Timestamp> issuedAt{};
  std::vector<std::string> scopes{};
  std::optional<std::string> userId{};

  [[nodiscard]] static ThreadsTokenInfo fromJson(const Json& data);
};

// The error of a Threads answer; `context` prefixes the message.
[[nodiscard]] PublishError threadsErrorFrom(const HttpFailure& failure,
                                            const std::optional<std::string>& context = {},
                                            const Clock& clock = systemClock);
[[nodiscard]] bool threadsMediaNotFound(const HttpFailure& failure);
// A container that ended in "ERROR".
[[nodiscard]] PublishError containerError(const std::optional<std::string>& errorMessage,
                                          const std::optional<std::string>& mediaUrl);

class ThreadsApi {
 public:
  ThreadsApi(TolvaraHttp http, std::string host, std::string token, ThreadsWait wait, Logger log);

  [[nodiscard]] std::string graph(const std::string& path, const QueryParameters& query = {}) const;

  [[nodiscard]] Json me() const;
  // A container id that can go into a path; a refused one ends the run before anything is live.
  [[nodiscard]] std::string createContainer(const std::string& userId,
                                            const QueryParameters& params,
                                            const ThreadsReport& onWait = {}) const;
  // The post's id as Threads wrote it: the caller checks it, since a refused id of a live post
  // leaves the outcome unknown.
  [[nodiscard]] std::string publishContainer(const std::string& userId,
                                             const std::string& creationId,
                                             const ThreadsReport& onWait = {}) const;
  void waitUntilReady(const std::string& containerId,
                      const std::function<void(const std::string&)>& report,
                      const std::vector<std::chrono::seconds>& delays = defaultDelays(),
                      const std::optional<std::string>& mediaUrl = {},
                      const std::string& what = "the media") const;
  // The post's web address; nothing when it cannot be read or is no web address. Only a cancel
  // leaves it as an exception.
  [[nodiscard]] std::optional<std::string> permalink(const std::string& mediaId) const;

  [[nodiscard]] static std::vector<std::chrono::seconds> defaultDelays();
  [[nodiscard]] static OAuthTokens exchangeForLongLived(const TolvaraHttp& http,
                                                        const std::string& host,
                                                        const std::string& clientSecret,
                                                        Timestamp now,
                                                        const std::string& shortToken);
  [[nodiscard]] static OAuthTokens refreshLongLived(const TolvaraHttp& http,
                                                    const std::string& host,
                                                    const std::string& token, Timestamp now);
  [[nodiscard]] static std::optional<ThreadsTokenInfo> debugToken(const TolvaraHttp& http,
                                                                  const std::string& host,
                                                                  const std::string& token,
                                                                  const Logger& log);

 private:
  struct Status {
    std::string status;
    std::optional<std::string> errorMessage;
  };
  // Nothing while Threads does not see the container yet.
  [[nodiscard]] std::optional<Status> status(const std::string& containerId) const;
  [[nodiscard]] std::string sendWithRetry(const std::string& label, const std::string& address,
                                          const QueryParameters& form, const std::string& word,
                                          const ThreadsReport& onWait,
                                          const std::function<void()>& beforeRetry) const;

  TolvaraHttp http_;
  std::string host_;
  std::string token_;
  ThreadsWait wait_;
  Logger log_;
};

}  // namespace tolvara
