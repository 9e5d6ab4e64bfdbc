// Keeps the Google access token of cloud sync fresh: the stored token while it has more than
// five minutes left, else one renewal shared by every caller that asks meanwhile. Each renewed
// token set goes to the application to be kept in the secret store.
#pragma once

#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>

#include "auth/oauth2_client.h"
#include "http/tolvara_http.h"
#include "storage/secret_store.h"
#include "util/clock.h"
#include "util/logger.h"

namespace tolvara {

struct GoogleOAuthEndpoints {
  std::string authorization = "https://accounts.google.com/o/oauth2/v2/auth";
  std::string token = "https://oauth2.googleapis.com/token";
};

class OAuthTokenSource {
 public:
  using Save = std::function<void(const SecretMap&)>;

  OAuthTokenSource(OAuth2Client client, TolvaraHttp http, SecretMap tokens, Save save,
                   Clock clock = systemClock, Logger log = Logger("sync.oauth"));

  // The client a person signs in with for sync over their own Google Cloud project: access to
  // the files TOLVARA creates only, a refresh token every time (offline, consent).
  [[nodiscard]] static OAuth2Client googleDriveClient(
      const std::string& clientId, const std::optional<std::string>& clientSecret,
      const GoogleOAuthEndpoints& endpoints = {});

  // Throws SyncBackendException when the token cannot be renewed.
  std::string accessToken(bool forceRefresh = false);

  [[nodiscard]] SecretMap tokens() const;

 private:
  std::string refresh();

  OAuth2Client client_;
  TolvaraHttp http_;
  Save save_;
  Clock clock_;
  Logger log_;
  mutable std::mutex mutex_;
  SecretMap tokens_;
  std::optional<std::shared_future<std::string>> refreshing_;
  std::promise<std::string> promise_;  // of the refresh under way, until its caller takes it
};

}  // namespace tolvara
