#include "support/fake_dribbble_server.h"

#include <algorithm>

namespace tolvara::testing {
namespace {

void drJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

std::string drParam(const httplib::Request& req, const char* name) {
  std::string value = req.has_param(name) ? req.get_param_value(name) : std::string();
  std::replace(value.begin(), value.end(), '+', ' ');
  return value;
}

std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The pixel size from a PNG's IHDR or a GIF's logical screen; nothing for anything else.
std::optional<std::pair<std::uint32_t, std::uint32_t>> pictureSize(const std::string& bytes) {
  if (bytes.size() >= 24 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 &&
      bytes.compare(12, 4, "IHDR") == 0) {
    return std::make_pair(bigEndian(bytes, 16), bigEndian(bytes, 20));
  }
  if (bytes.size() >= 10 &&
      (bytes.compare(0, 6, "GIF89a") == 0 || bytes.compare(0, 6, "GIF87a") == 0)) {
    const auto little = [&](std::size_t at) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]) |
                                        (static_cast<unsigned char>(bytes[at + 1]) << 8));
    };
    return std::make_pair(little(6), little(8));
  }
  return std::nullopt;
}

Json invalid(const std::string& attribute, const std::string& message) {
  return Json{{"message", "Validation failed."},
              {"errors", Json::array({Json{{"attribute", attribute}, {"message", message}}})}};
}

}  // namespace

FakeDribbble::FakeDribbble() {
  auto& s = server_.server();
  auto state = state_;
  const LocalHttpServer* server = &server_;

  s.Get("/oauth/authorize", [state](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(state->mutex);
    const std::string redirect = drParam(req, "redirect_uri");
    const std::string back = redirect + "?state=" + drParam(req, "state");
    if (drParam(req, "client_id") != state->data.clientId) {
      res.status = 302;
      res.set_header("Location", back + "&error=invalid_client&error_description=Unknown+client");
      return;
    }
    if (redirect != state->data.callback) {
      res.status = 302;
      res.set_header("Location", back + "&error=invalid_redirect_uri&error_description=" +
                                     "The+redirect+uri+included+is+not+valid.");
      return;
    }
    if (drParam(req, "scope") != "public upload" || req.has_param("code_challenge")) {
      res.status = 400;
      res.set_content("Bad authorization request", "text/plain");
      return;
    }
    if (state->data.deny) {
      res.status = 302;
      res.set_header("Location", back + "&error=access_denied");
      return;
    }
    const std::string code = "dr-code-" + std::to_string(state->data.next++);
    state->data.codes[code] = redirect;
    res.status = 302;
    res.set_header("Location", back + "&code=" + code);
  });

  s.Post("/oauth/token", [state](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(state->mutex);
    Json fields = Json::object();
    for (const auto& [key, value] : req.params) fields[key] = value;
    state->data.tokenRequests.push_back(fields);
    if (drParam(req, "client_id") != state->data.clientId ||
        drParam(req, "client_secret") != state->data.clientSecret) {
      drJson(res, 401,
             Json{{"error", "invalid_client"},
                  {"error_description", "Client authentication failed due to unknown client."}});
      return;
    }
    const auto found = state->data.codes.find(drParam(req, "code"));
    if (found == state->data.codes.end() || found->second != drParam(req, "redirect_uri")) {
      drJson(res, 400, Json{{"error", "invalid_grant"}});
      return;
    }
    state->data.codes.erase(found);
    const std::string token = "dr-token-" + std::to_string(state->data.next++) + "-abcdef";
    state->data.tokens.insert(token);
    drJson(res, 200,
           Json{{"access_token", token},
                {"token_type", "bearer"},
                {"scope", "public upload"},
                {"created_at", 1800000000}});
  });

  const auto signedIn = [state](const httplib::Request& req, httplib::Response& res) {
    const std::string header = req.get_header_value("Authorization");
    if (header.rfind("Bearer ", 0) != 0 || !state->data.tokens.contains(header.substr(7))) {
      drJson(res, 401, Json{{"message", "Bad credentials."}});
      return false;
    }
    return true;
  };

  s.Get("/v2/user", [state, signedIn](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(state->mutex);
    if (!signedIn(req, res)) return;
    drJson(res, 200, state->data.user);
  });

  s.Post("/v2/shots", [state, signedIn, server](const httplib::Request& req, httplib::Response& res,
                                                const httplib::ContentReader& reader) {
    const auto parts = readMultipart(req, reader);
    std::unique_lock lock(state->mutex);
    ++state->data.shotRequests;
    if (!signedIn(req, res)) return;
    if (state->data.shotFailure) {
      drJson(res, state->data.shotFailure->first, state->data.shotFailure->second);
      return;
    }
    if (state->data.user.value("can_upload_shot", false) != true) {
      drJson(res, 403, Json{{"message", "You must be a player or team to upload shots."}});
      return;
    }
    if (!parts) {
      drJson(res, 415, Json{{"message", "Unsupported media type."}});
      return;
    }
    const auto image = std::find_if(parts->begin(), parts->end(),
                                    [](const auto& part) { return part.name == "image"; });
    if (partValue(*parts, "title").empty()) {
      drJson(res, 422, invalid("title", "can't be blank"));
      return;
    }
    if (image == parts->end()) {
      drJson(res, 422, invalid("image", "can't be blank"));
      return;
    }
    if (image->content.size() > 8'388'608) {
      drJson(res, 422, invalid("image", "must be 8 MB or smaller"));
      return;
    }
    const auto size = pictureSize(image->content);
    if (!size || !((size->first == 800 && size->second == 600) ||
                   (size->first == 400 && size->second == 300))) {
      drJson(res, 422, invalid("image", "must be exactly 400x300 or 800x600"));
      return;
    }
    if (std::count_if(parts->begin(), parts->end(),
                      [](const auto& part) { return part.name == "tags[]"; }) > 12) {
      drJson(res, 422, invalid("tags", "must be 12 or fewer"));
      return;
    }
    state->data.shots.push_back(*parts);
    const std::string id = std::to_string(9000000 + state->data.next++);
    res.status = 202;
    res.set_header("Location", server->url(state->data.locationPath + id + "-quiet-harbour"));
    if (state->data.loseShotAnswer) {
      const auto wait = state->data.holdBack;
      lock.unlock();
      (void)server->stopping().waitOpen(wait);
    }
  });

  server_.start();
}

FakeDribbble::~FakeDribbble() {
  server_.stop();
}

std::string FakeDribbble::grant() {
  std::lock_guard lock(state_->mutex);
  const std::string token = "dr-token-" + std::to_string(state_->data.next++) + "-abcdef";
  state_->data.tokens.insert(token);
  return token;
}

}  // namespace tolvara::testing
