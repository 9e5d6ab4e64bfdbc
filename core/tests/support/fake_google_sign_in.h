// A local stand-in for Google's sign-in as a desktop client meets it: the authorization page
// (PKCE, offline access, consent) that redirects back with a code or a refusal, and the token
// endpoint that trades the code or a refresh token for tokens, with Google's error answers.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "support/local_server.h"

namespace tolvara::testing {

struct FakeGoogleSignInConfig {
  std::string clientId = "42-abc.apps.googleusercontent.com";
  std::string clientSecret = "GOCSPX-secret";
  // A word the requested scope must hold ("drive.file", "youtube.upload").
  std::string requiredScope = "drive.file";
  // The scope the token answer names; nothing leaves "scope" out.
  std::optional<std::string> grantedScope = "https://www.googleapis.com/auth/drive.file";
  // Google leaves the refresh token out when the consent was not asked again.
  bool giveRefreshToken = true;
  // The user turns the consent screen down.
  bool deny = false;
  std::string accessToken = "good";
};

class FakeGoogleSignIn {
 public:
  explicit FakeGoogleSignIn(FakeGoogleSignInConfig config = {});

  std::string authorizationUrl() const { return server_.url("/o/oauth2/v2/auth"); }
  std::string tokenUrl() const { return server_.url("/token"); }
  void configure(const FakeGoogleSignInConfig& config);
  int authorizations() const;
  int tokenRequests() const;

 private:
  void routes();

  LocalHttpServer server_;
  mutable std::mutex mutex_;
  FakeGoogleSignInConfig config_;
  std::map<std::string, std::string> codes_;  // code -> PKCE challenge
  std::map<std::string, bool> refreshTokens_;
  int next_ = 0;
  int authorizations_ = 0;
  int tokenRequests_ = 0;
};

}  // namespace tolvara::testing
