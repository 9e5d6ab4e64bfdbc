#include "support/fake_flickr_server.h"

#include "support/oauth1_check.h"
#include "util/percent_encoding.h"

namespace tolvara::testing {
namespace {

void flForm(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  res.set_content(body, "text/plain;charset=UTF-8");
}

void flXml(httplib::Response& res, const std::string& inner, bool ok) {
  res.status = 200;
  res.set_content(std::string("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<rsp stat=\"") +
                      (ok ? "ok" : "fail") + "\">\n" + inner + "\n</rsp>\n",
                  "text/xml; charset=utf-8");
}

std::vector<std::pair<std::string, std::string>> queryPairs(const httplib::Request& req) {
  return {req.params.begin(), req.params.end()};
}

std::string flParam(const httplib::Request& req, const char* name) {
  return req.has_param(name) ? req.get_param_value(name) : std::string();
}

}  // namespace

FakeFlickr::FakeFlickr() {
  auto& s = server_.server();
  auto state = state_;
  const LocalHttpServer* server = &server_;

  // A server clock that moves with the test's: read it as each request arrives.
  s.set_pre_routing_handler([state](const httplib::Request&, httplib::Response&) {
    std::lock_guard lock(state->mutex);
    if (state->data.clock) state->data.now = state->data.clock();
    return httplib::Server::HandlerResponse::Unhandled;
  });

  s.Get("/services/oauth/request_token", [state, server](const httplib::Request& req,
                                                         httplib::Response& res) {
    std::lock_guard lock(state->mutex);
    auto& d = state->data;
    if (flParam(req, "oauth_consumer_key") != d.appKey) {
      flForm(res, 401, "oauth_problem=consumer_key_unknown");
      return;
    }
    if (!oauth1ParamsValid("GET", server->url(req.path), queryPairs(req),
                           OAuth1Keys{d.appKey, d.appSecret, "", ""}, d.now)) {
      flForm(res, 401, "oauth_problem=signature_invalid");
      return;
    }
    if (flParam(req, "oauth_callback").empty()) {
      flForm(res, 400, "oauth_problem=parameter_absent&oauth_parameters_absent=oauth_callback");
      return;
    }
    d.callbacks.push_back(flParam(req, "oauth_callback"));
    const std::string token = "72157-request-" + std::to_string(d.next++);
    d.requestTokens[token] = "rq-secret-" + std::to_string(d.next++);
    flForm(res, 200,
           "oauth_callback_confirmed=true&oauth_token=" + token +
               "&oauth_token_secret=" + d.requestTokens[token]);
  });

  s.Get("/services/oauth/authorize", [state](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(state->mutex);
    auto& d = state->data;
    const std::string token = flParam(req, "oauth_token");
    if (!d.requestTokens.contains(token) || flParam(req, "perms") != "write" ||
        d.callbacks.empty()) {
      res.status = 400;
      res.set_content("Oops! Flickr can't find a valid callback URL.", "text/html");
      return;
    }
    const std::string verifier = "vf" + std::to_string(d.next++) + "a1b2";
    d.verifiers[token] = verifier;
    res.status = 302;
    res.set_header("Location",
                   d.callbacks.back() + "?oauth_token=" + token + "&oauth_verifier=" + verifier);
  });

  s.Get("/services/oauth/access_token", [state, server](const httplib::Request& req,
                                                        httplib::Response& res) {
    std::lock_guard lock(state->mutex);
    auto& d = state->data;
    const std::string token = flParam(req, "oauth_token");
    const auto request = d.requestTokens.find(token);
    if (request == d.requestTokens.end()) {
      flForm(res, 401, "oauth_problem=token_rejected");
      return;
    }
    if (!oauth1ParamsValid("GET", server->url(req.path), queryPairs(req),
                           OAuth1Keys{d.appKey, d.appSecret, token, request->second}, d.now)) {
      flForm(res, 401, "oauth_problem=signature_invalid");
      return;
    }
    if (d.verifiers[token].empty() || flParam(req, "oauth_verifier") != d.verifiers[token]) {
      flForm(res, 401, "oauth_problem=verifier_invalid");
      return;
    }
    d.requestTokens.erase(request);  // a request token is exchanged once
    const std::string access = "72157-access-" + std::to_string(d.next++);
    d.accessTokens[access] = "ac-secret-" + std::to_string(d.next++);
    flForm(res, 200,
           "fullname=" + percentEncode(d.fullname) + "&oauth_token=" + access +
               "&oauth_token_secret=" + d.accessTokens[access] +
               "&user_nsid=" + percentEncode(d.userNsid) + "&username=" + d.username);
  });

  s.Post("/services/upload/", [state, server](const httplib::Request& req, httplib::Response& res,
                                              const httplib::ContentReader& reader) {
    const auto parts = readMultipart(req, reader);
    std::unique_lock lock(state->mutex);
    auto& d = state->data;
    const int number = ++d.uploadRequests;
    if (!parts) {
      flXml(res, "<err code=\"100\" msg=\"Invalid API Key (Key has invalid format)\" />", false);
      return;
    }
    std::vector<std::pair<std::string, std::string>> fields;
    const MultipartPart* photo = nullptr;
    for (const MultipartPart& part : *parts) {
      if (part.name == "photo") {
        photo = &part;
      } else {
        fields.emplace_back(part.name, part.content);
      }
    }
    const std::string key = partValue(*parts, "oauth_consumer_key");
    const std::string token = partValue(*parts, "oauth_token");
    if (key != d.appKey) {
      flXml(res, "<err code=\"100\" msg=\"Invalid API Key (Key not found)\" />", false);
      return;
    }
    const auto access = d.accessTokens.find(token);
    if (access == d.accessTokens.end()) {
      flXml(res, "<err code=\"98\" msg=\"Invalid auth token\" />", false);
      return;
    }
    // Signed over the address the client sent to: the Host it named (a proxy in between).
    if (!oauth1ParamsValid("POST", "http://" + req.get_header_value("Host") + req.path, fields,
                           OAuth1Keys{d.appKey, d.appSecret, token, access->second}, d.now)) {
      flXml(res, "<err code=\"96\" msg=\"Invalid signature\" />", false);
      return;
    }
    if (photo == nullptr || photo->content.empty()) {
      flXml(res, "<err code=\"2\" msg=\"No photo specified\" />", false);
      return;
    }
    if (const auto failure = d.uploadFailures.find(number); failure != d.uploadFailures.end()) {
      flXml(res,
            "<err code=\"" + std::to_string(failure->second.first) + "\" msg=\"" +
                failure->second.second + "\" />",
            false);
      return;
    }
    d.photos.push_back(*parts);
    const std::string id = std::to_string(53000000000 + d.next++);
    d.photoIds.push_back(id);
    const auto answered = d.answeredIds.find(number);
    flXml(res,
          "<photoid>" + (answered == d.answeredIds.end() ? id : answered->second) + "</photoid>",
          true);
    if (d.loseUploadAnswer == number) {
      const auto wait = d.holdBack;
      lock.unlock();
      (void)server->stopping().waitOpen(wait);
    }
  });

  server_.start();
}

FakeFlickr::~FakeFlickr() {
  server_.stop();
}

std::pair<std::string, std::string> FakeFlickr::grant() {
  std::lock_guard lock(state_->mutex);
  const std::string access = "72157-access-" + std::to_string(state_->data.next++);
  state_->data.accessTokens[access] = "ac-secret-" + std::to_string(state_->data.next++);
  return {access, state_->data.accessTokens[access]};
}

}  // namespace tolvara::testing
