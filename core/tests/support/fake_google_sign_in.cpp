#include "support/fake_google_sign_in.h"

#include "util/base64.h"
#include "util/digest.h"
#include "util/json.h"

namespace tolvara::testing {

namespace {

std::string signInParam(const httplib::Request& req, const char* name) {
  return req.has_param(name) ? req.get_param_value(name) : std::string();
}

void sendSignInJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json; charset=utf-8");
}

}  // namespace

FakeGoogleSignIn::FakeGoogleSignIn(FakeGoogleSignInConfig config) : config_(std::move(config)) {
  routes();
  server_.start();
}

void FakeGoogleSignIn::configure(const FakeGoogleSignInConfig& config) {
  std::lock_guard lock(mutex_);
  config_ = config;
}

int FakeGoogleSignIn::authorizations() const {
  std::lock_guard lock(mutex_);
  return authorizations_;
}

int FakeGoogleSignIn::tokenRequests() const {
  std::lock_guard lock(mutex_);
  return tokenRequests_;
}

void FakeGoogleSignIn::routes() {
  auto& s = server_.server();
  s.Get("/o/oauth2/v2/auth", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    ++authorizations_;
    const std::string redirect = signInParam(req, "redirect_uri");
    // Desktop clients may only come back to a loopback address.
    if (signInParam(req, "client_id") != config_.clientId ||
        signInParam(req, "response_type") != "code" ||
        signInParam(req, "code_challenge_method") != "S256" ||
        signInParam(req, "code_challenge").empty() ||
        signInParam(req, "access_type") != "offline" || signInParam(req, "prompt") != "consent" ||
        signInParam(req, "scope").find(config_.requiredScope) == std::string::npos ||
        redirect.rfind("http://127.0.0.1:", 0) != 0) {
      res.status = 400;
      res.set_content("Error 400: invalid_request", "text/html");
      return;
    }
    const std::string state = signInParam(req, "state");
    res.status = 302;
    if (config_.deny) {
      res.set_header("Location", redirect + "?error=access_denied&state=" + state);
      return;
    }
    const std::string code = "4/code-" + std::to_string(++next_);
    codes_[code] = signInParam(req, "code_challenge");
    res.set_header("Location", redirect + "?state=" + state + "&code=" + code);
  });

  s.Post("/token", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    ++tokenRequests_;
    if (signInParam(req, "client_id") != config_.clientId ||
        signInParam(req, "client_secret") != config_.clientSecret) {
      sendSignInJson(res, 401,
                     Json{{"error", "invalid_client"}, {"error_description", "Unauthorized"}});
      return;
    }
    const std::string grant = signInParam(req, "grant_type");
    if (grant == "authorization_code") {
      const auto found = codes_.find(signInParam(req, "code"));
      if (found == codes_.end() ||
          base64UrlEncodeUnpadded(sha256(signInParam(req, "code_verifier"))) != found->second) {
        sendSignInJson(res, 400,
                       Json{{"error", "invalid_grant"}, {"error_description", "Bad Request"}});
        return;
      }
      codes_.erase(found);
    } else if (grant != "refresh_token" ||
               !refreshTokens_.contains(signInParam(req, "refresh_token"))) {
      sendSignInJson(res, 400,
                     Json{{"error", "invalid_grant"},
                          {"error_description", "Token has been expired or revoked."}});
      return;
    }
    Json answer{
        {"access_token", config_.accessToken}, {"expires_in", 3599}, {"token_type", "Bearer"}};
    if (config_.grantedScope) answer["scope"] = *config_.grantedScope;
    if (grant == "authorization_code" && config_.giveRefreshToken) {
      const std::string refresh = "1//rt-" + std::to_string(++next_);
      refreshTokens_[refresh] = true;
      answer["refresh_token"] = refresh;
    }
    sendSignInJson(res, 200, answer);
  });
}

}  // namespace tolvara::testing
