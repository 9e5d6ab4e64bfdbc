#include "support/fake_deviantart_server.h"

#include <algorithm>

#include "support/multipart_parts.h"
#include "util/base64.h"
#include "util/digest.h"

namespace tolvara::testing {
namespace {

void daJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void daError(httplib::Response& res, int status, const std::string& error,
             const std::string& description, std::optional<int> code = std::nullopt) {
  Json body{{"error", error}, {"error_description", description}, {"status", "error"}};
  if (code) body["error_code"] = *code;
  daJson(res, status, body);
}

// As a web server reads a query or form value: "+" stands for a blank.
std::string daParam(const httplib::Request& req, const char* name) {
  std::string value = req.has_param(name) ? req.get_param_value(name) : std::string();
  std::replace(value.begin(), value.end(), '+', ' ');
  return value;
}

}  // namespace

FakeDeviantArt::FakeDeviantArt() {
  auto& s = server_.server();
  auto state = state_;
  const LocalHttpServer* server = &server_;

  // Every API call needs a live bearer token and the minor version TOLVARA was written against.
  const auto signedIn = [state](const httplib::Request& req, httplib::Response& res) {
    state->data.requests.push_back(req.method + " " + req.path);
    const std::string header = req.get_header_value("Authorization");
    if (header.rfind("Bearer ", 0) != 0 || !state->data.accessTokens.contains(header.substr(7))) {
      daError(res, 401, "invalid_token",
              "Expired oAuth2 user token. The client should request a "
              "new one with an access code or a refresh token.");
      return false;
    }
    if (req.get_header_value("dA-minor-version") != "20240701") {
      daError(res, 400, "invalid_request", "Unsupported minor version.");
      return false;
    }
    return true;
  };

  s.Get("/oauth2/authorize", [state](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(state->mutex);
    const std::string redirect = daParam(req, "redirect_uri");
    const std::string back = redirect + "?state=" + daParam(req, "state");
    if (daParam(req, "client_id") != state->data.clientId) {
      res.status = 302;
      res.set_header("Location", back + "&error=invalid_client&error_description=Unknown+client");
      return;
    }
    if (!state->data.redirects.contains(redirect)) {
      res.status = 302;
      res.set_header("Location",
                     back + "&error=invalid_request&error_description=" + "redirect_uri+mismatch");
      return;
    }
    if (daParam(req, "response_type") != "code" ||
        daParam(req, "scope") != "basic user stash publish" ||
        daParam(req, "code_challenge_method") != "S256" || daParam(req, "code_challenge").empty()) {
      res.status = 400;
      res.set_content("Bad authorization request", "text/plain");
      return;
    }
    if (state->data.deny) {
      res.status = 302;
      res.set_header("Location",
                     back + "&error=access_denied&error_description=" + "The+user+denied+access");
      return;
    }
    const std::string code = "da-code-" + std::to_string(state->data.next++);
    state->data.codes[code] = {redirect, daParam(req, "code_challenge")};
    res.status = 302;
    res.set_header("Location", back + "&code=" + code);
  });

  s.Post("/oauth2/token", [state](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(state->mutex);
    Json fields = Json::object();
    for (const auto& [key, value] : req.params) fields[key] = value;
    state->data.tokenRequests.push_back(fields);
    if (daParam(req, "client_id") != state->data.clientId ||
        (state->data.clientSecret && daParam(req, "client_secret") != *state->data.clientSecret)) {
      daError(res, 401, "invalid_client", "Client authentication failed.");
      return;
    }
    const std::string grant = daParam(req, "grant_type");
    if (grant == "authorization_code") {
      const auto found = state->data.codes.find(daParam(req, "code"));
      if (found == state->data.codes.end() || found->second.first != daParam(req, "redirect_uri") ||
          base64UrlEncodeUnpadded(sha256(daParam(req, "code_verifier"))) != found->second.second) {
        daError(res, 400, "invalid_grant", "Incorrect authorization code or verifier.");
        return;
      }
      state->data.codes.erase(found);
    } else if (grant == "refresh_token") {
      const auto found = state->data.refreshTokens.find(daParam(req, "refresh_token"));
      if (found == state->data.refreshTokens.end()) {
        daError(res, 400, "invalid_grant", "Expired or invalid refresh token.");
        return;
      }
      state->data.refreshTokens.erase(found);  // refresh tokens are single use
    } else {
      daError(res, 400, "unsupported_grant_type", "Unsupported grant type.");
      return;
    }
    const std::string access = "da-access-" + std::to_string(state->data.next++) + "-secretish";
    const std::string refresh = "da-refresh-" + std::to_string(state->data.next++) + "-secretish";
    state->data.accessTokens.insert(access);
    state->data.refreshTokens.insert(refresh);
    daJson(res, 200,
           Json{{"expires_in", 3600},
                {"status", "success"},
                {"access_token", access},
                {"token_type", "Bearer"},
                {"refresh_token", refresh},
                {"scope", "basic publish stash user"}});
  });

  s.Post("/oauth2/revoke", [state](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(state->mutex);
    state->data.revoked.push_back(daParam(req, "token"));
    state->data.refreshTokens.erase(daParam(req, "token"));
    daJson(res, 200, Json{{"status", "success"}, {"success", true}});
  });

  s.Get("/api/v1/oauth2/user/whoami",
        [state, signedIn](const httplib::Request& req, httplib::Response& res) {
          std::lock_guard lock(state->mutex);
          if (!signedIn(req, res)) return;
          if (state->data.whoamiFailure) {
            daJson(res, state->data.whoamiFailure->first, state->data.whoamiFailure->second);
            return;
          }
          daJson(res, 200, state->data.user);
        });

  s.Post("/api/v1/oauth2/stash/submit", [state, signedIn](const httplib::Request& req,
                                                          httplib::Response& res,
                                                          const httplib::ContentReader& reader) {
    const auto parts = readMultipart(req, reader);
    std::lock_guard lock(state->mutex);
    if (!signedIn(req, res)) return;
    if (state->data.submitFailure) {
      daJson(res, state->data.submitFailure->first, state->data.submitFailure->second);
      return;
    }
    const auto file = parts ? std::find_if(parts->begin(), parts->end(),
                                           [](const auto& part) { return part.name == "file"; })
                            : std::vector<MultipartPart>::const_iterator{};
    if (!parts || file == parts->end() || file->content.empty()) {
      daError(res, 400, "invalid_request", "Request field validation failed.");
      return;
    }
    const std::string id = std::to_string(74000000 + state->data.next++);
    state->data.stash[id] = DeviantArtStashItem{.parts = *parts};
    daJson(res, 200, Json{{"status", "success"}, {"itemid", std::stoll(id)}});
  });

  s.Post("/api/v1/oauth2/stash/publish", [state, signedIn, server](const httplib::Request& req,
                                                                   httplib::Response& res) {
    std::unique_lock lock(state->mutex);
    if (!signedIn(req, res)) return;
    Json form = Json::object();
    for (const auto& [key, value] : req.params) form[key] = value;
    state->data.publishForms.push_back(form);
    if (state->data.publishFailure) {
      daJson(res, state->data.publishFailure->first, state->data.publishFailure->second);
      return;
    }
    const auto item = state->data.stash.find(daParam(req, "itemid"));
    if (item == state->data.stash.end()) {
      daError(res, 400, "invalid_request", "Invalid itemid.", 3);
      return;
    }
    if (item->second.published) {
      daError(res, 400, "invalid_request", "This item has already been published.", 9);
      return;
    }
    const std::string mature = daParam(req, "is_mature");
    if ((mature != "true" && mature != "false") ||
        (mature == "true" && daParam(req, "mature_level").empty())) {
      daError(res, 400, "invalid_request", "Request field validation failed.");
      return;
    }
    item->second.published = true;
    const std::string deviation = "1F2E3D4C-" + std::to_string(state->data.next++);
    const Json answer{{"status", "success"},
                      {"url", "https://www.deviantart.test/ada_draws/art/Quiet-" + item->first},
                      {"deviationid", deviation}};
    if (state->data.losePublishAnswer) {
      const auto wait = state->data.holdBack;
      lock.unlock();
      (void)server->stopping().waitOpen(wait);
    }
    daJson(res, 200, answer);
  });

  server_.start();
}

FakeDeviantArt::~FakeDeviantArt() {
  server_.stop();
}

std::pair<std::string, std::string> FakeDeviantArt::grant() {
  std::lock_guard lock(state_->mutex);
  const std::string access = "da-access-" + std::to_string(state_->data.next++) + "-secretish";
  const std::string refresh = "da-refresh-" + std::to_string(state_->data.next++) + "-secretish";
  state_->data.accessTokens.insert(access);
  state_->data.refreshTokens.insert(refresh);
  return {access, refresh};
}

}  // namespace tolvara::testing
