#include "support/fake_pinterest_server.h"

#include <algorithm>
#include <cctype>

#include "util/base64.h"

namespace tolvara::testing {
namespace {

void pinterestJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void pinterestError(httplib::Response& res, int status, int code, const std::string& message) {
  pinterestJson(res, status, Json{{"code", code}, {"message", message}});
}

std::string pinterestParam(const httplib::Request& req, const char* name) {
  return req.has_param(name) ? req.get_param_value(name) : std::string();
}

// Standard Base64 with padding, as Pinterest decodes the image data.
bool isStandardBase64(const std::string& text) {
  if (text.empty() || text.size() % 4 != 0) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool padding = c == '=' && i + 2 >= text.size();
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/' && !padding) {
      return false;
    }
  }
  return true;
}

}  // namespace

FakePinterest::FakePinterest() {
  routes(production_, "production");
  routes(sandbox_, "sandbox");
  production_.start();
  sandbox_.start();
}

std::string FakePinterest::grant(const std::string& environment) {
  std::lock_guard lock(state_->mutex);
  const std::string token = "pina_" + environment + "_" + std::to_string(state_->data.next++);
  state_->data.tokens[token] = environment;
  return token;
}

void FakePinterest::routes(LocalHttpServer& server, const std::string& environment) {
  auto& s = server.server();
  auto state = state_;
  const auto signedIn = [state, environment](const httplib::Request& req, httplib::Response& res) {
    state->data.requests.push_back(environment + " " + req.method + " " + req.path);
    const std::string header = req.get_header_value("Authorization");
    const auto found = header.rfind("Bearer ", 0) == 0 ? state->data.tokens.find(header.substr(7))
                                                       : state->data.tokens.end();
    if (found == state->data.tokens.end() || found->second != environment) {
      pinterestError(res, 401, 2, "Authentication failed.");
      return false;
    }
    return true;
  };

  s.Get("/oauth/", [state](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(state->mutex);
    const std::string redirect = pinterestParam(req, "redirect_uri");
    if (pinterestParam(req, "client_id") != state->data.appId) {
      res.status = 400;
      res.set_content("Unknown app", "text/plain");
      return;
    }
    if (!state->data.redirects.contains(redirect)) {
      res.status = 302;
      res.set_header("Location", redirect + "?error=invalid_request&error_description=" +
                                     "Redirect+URI+mismatch&state=" + pinterestParam(req, "state"));
      return;
    }
    const std::string code = "pin-code-" + std::to_string(state->data.next++);
    state->data.codes[code] = redirect;
    res.status = 302;
    res.set_header("Location",
                   redirect + "?code=" + code + "&state=" + pinterestParam(req, "state"));
  });

  s.Post("/v5/oauth/token", [state, environment](const httplib::Request& req,
                                                 httplib::Response& res) {
    std::lock_guard lock(state->mutex);
    Json fields = Json::object();
    for (const auto& [key, value] : req.params) fields[key] = value;
    fields["environment"] = environment;
    state->data.tokenRequests.push_back(fields);
    if (req.get_header_value("Authorization") !=
        "Basic " + base64Encode(state->data.appId + ":" + state->data.appSecret)) {
      pinterestJson(
          res, 401,
          Json{{"error", "invalid_client"}, {"error_description", "Client authentication failed"}});
      return;
    }
    const std::string grant = pinterestParam(req, "grant_type");
    if (grant == "authorization_code") {
      const auto found = state->data.codes.find(pinterestParam(req, "code"));
      if (found == state->data.codes.end() ||
          found->second != pinterestParam(req, "redirect_uri")) {
        pinterestJson(res, 400, Json{{"error", "invalid_grant"}});
        return;
      }
      state->data.codes.erase(found);
    } else if (grant == "refresh_token") {
      const auto found = state->data.refreshTokens.find(pinterestParam(req, "refresh_token"));
      if (found == state->data.refreshTokens.end() || found->second != environment) {
        pinterestJson(res, 400, Json{{"error", "invalid_grant"}});
        return;
      }
    } else {
      pinterestJson(res, 400, Json{{"error", "unsupported_grant_type"}});
      return;
    }
    const std::string access = "pina_" + environment + "_" + std::to_string(state->data.next++);
    const std::string refresh = "pinr_" + environment + "_" + std::to_string(state->data.next++);
    state->data.tokens[access] = environment;
    state->data.refreshTokens[refresh] = environment;
    Json answer{{"access_token", access},
                {"refresh_token", refresh},
                {"response_type", grant},
                {"token_type", "bearer"},
                {"expires_in", 2592000},
                {"refresh_token_expires_in", 5184000},
                {"scope", "boards:read,boards:write,pins:read,pins:write,user_accounts:read"}};
    answer.update(state->data.tokenExtras);
    pinterestJson(res, 200, answer);
  });

  s.Get("/v5/user_account", [state, signedIn](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(state->mutex);
    if (!signedIn(req, res)) return;
    pinterestJson(res, 200, state->data.user);
  });

  s.Get("/v5/boards",
        [state, signedIn, environment](const httplib::Request& req, httplib::Response& res) {
          std::lock_guard lock(state->mutex);
          if (!signedIn(req, res)) return;
          if (pinterestParam(req, "page_size") != "250") {
            pinterestError(res, 400, 1, "page_size must be at most 250");
            return;
          }
          const auto& all = state->data.boards[environment];
          const std::string bookmark = pinterestParam(req, "bookmark");
          const std::size_t start = bookmark.empty() ? 0 : std::stoul(bookmark.substr(3));
          Json items = Json::array();
          for (std::size_t i = start; i < all.size() && i < start + state->data.pageSize; ++i) {
            items.push_back(all[i]);
          }
          const std::size_t end = start + state->data.pageSize;
          pinterestJson(
              res, 200,
              Json{{"items", items},
                   {"bookmark", end < all.size() ? Json("bm-" + std::to_string(end)) : Json()}});
        });

  s.Post("/v5/boards", [state, signedIn, environment](const httplib::Request& req,
                                                      httplib::Response& res) {
    std::lock_guard lock(state->mutex);
    if (!signedIn(req, res)) return;
    const Json body = Json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("name")) {
      pinterestError(res, 400, 1, "name is required");
      return;
    }
    const Json board{{"id", std::to_string(900 + state->data.next++)}, {"name", body["name"]}};
    state->data.boards[environment].push_back(board);
    pinterestJson(res, 201, board);
  });

  s.Post("/v5/media", [state, signedIn, environment, &server](const httplib::Request& req,
                                                              httplib::Response& res) {
    std::lock_guard lock(state->mutex);
    if (!signedIn(req, res)) return;
    const std::string id = std::to_string(5550000 + state->data.next++);
    pinterestJson(res, 201,
                  Json{{"media_id", id},
                       {"media_type", "video"},
                       {"upload_url", server.url("/storage")},
                       {"upload_parameters",
                        {{"key", "uploads/" + id + ".mp4"},
                         {"x-amz-signature", "sig-" + id},
                         {"policy", "cG9saWN5"}}}});
  });

  s.Post("/storage", [state](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(state->mutex);
    // S3's POST policy upload: the form fields first, the file last, no Authorization header.
    if (!req.has_file("key") || !req.has_file("x-amz-signature") || !req.has_file("file") ||
        !req.get_header_value("Authorization").empty()) {
      res.status = 403;
      res.set_content("<Error><Code>AccessDenied</Code></Error>", "application/xml");
      return;
    }
    state->data.uploads.push_back(req.get_file_value("file").content);
    res.status = 204;
  });

  s.Get(R"(/v5/media/([0-9]+))",
        [state, signedIn](const httplib::Request& req, httplib::Response& res) {
          std::lock_guard lock(state->mutex);
          if (!signedIn(req, res)) return;
          std::string status = "succeeded";
          if (state->data.processingPolls > 0) {
            --state->data.processingPolls;
            status = "registered";
          } else if (state->data.videoFails) {
            status = "failed";
          }
          pinterestJson(res, 200, Json{{"media_id", req.matches[1].str()}, {"status", status}});
        });

  s.Post("/v5/pins", [state, signedIn, environment, &server](const httplib::Request& req,
                                                             httplib::Response& res) {
    std::unique_lock lock(state->mutex);
    ++state->data.pinCreates;
    state->pinArrived.open();
    if (!signedIn(req, res)) return;
    if (environment == "production" && state->data.trialApp) {
      pinterestError(res, 403, 29,
                     "You have Trial access. Please use api-sandbox.pinterest.com to make Pins.");
      return;
    }
    Json body = Json::parse(req.body, nullptr, false);
    if (!body.is_object()) {
      pinterestError(res, 400, 1, "Invalid body");
      return;
    }
    if (const auto failing = state->data.pinFailures.find(environment);
        failing != state->data.pinFailures.end()) {
      pinterestError(res, failing->second, 0, "Refused by the test");
      return;
    }
    const std::string board = body.value("board_id", std::string());
    const auto& boards = state->data.boards[environment];
    if (std::none_of(boards.begin(), boards.end(),
                     [&](const Json& b) { return b["id"] == board; })) {
      pinterestError(res, 404, 0, "Board not found.");
      return;
    }
    const Json source = body.value("media_source", Json::object());
    const std::string type = source.value("source_type", std::string());
    const auto imageOk = [](const Json& image) {
      const std::string contentType = image.value("content_type", std::string());
      return (contentType == "image/jpeg" || contentType == "image/png") &&
             isStandardBase64(image.value("data", std::string()));
    };
    bool ok = false;
    if (type == "image_base64") {
      ok = imageOk(source);
    } else if (type == "multiple_image_base64") {
      const Json items = source.value("items", Json::array());
      ok = items.size() >= 2 && items.size() <= 5 &&
           std::all_of(items.begin(), items.end(), imageOk) && !body.contains("alt_text");
    } else if (type == "video_id") {
      ok = source.contains("media_id") &&
           (source.contains("cover_image_url") != source.contains("cover_image_key_frame_time"));
    }
    if (!ok) {
      pinterestError(res, 400, 1, "Invalid media_source");
      return;
    }
    const std::string id = std::to_string(1000000000000 + state->data.next++);
    body["environment"] = environment;
    body["id"] = id;
    state->data.pins.push_back(body);
    const bool slow = state->data.slowPins;
    const auto hold = state->data.holdBack;
    lock.unlock();
    if (slow) (void)server.stopping().waitOpen(hold);
    pinterestJson(res, 201, Json{{"id", id}, {"board_id", board}});
  });
}

}  // namespace tolvara::testing
