#include "support/fake_inkbunny_server.h"

#include <algorithm>

namespace tolvara::testing {
namespace {

void ibJson(httplib::Response& res, const Json& body) {
  res.status = 200;
  res.set_content(body.dump(), "application/json");
}

void refuse(httplib::Response& res, int code, const std::string& message, bool asText = false) {
  ibJson(res, Json{{"error_code", asText ? Json(std::to_string(code)) : Json(code)},
                   {"error_message", message}});
}

// Form fields in the order sent; httplib's map sorts them.
std::vector<std::pair<std::string, std::string>> formFields(const httplib::Request& req) {
  std::vector<std::pair<std::string, std::string>> fields;
  std::size_t start = 0;
  const std::string& body = req.body;
  while (start < body.size()) {
    const std::size_t end = std::min(body.find('&', start), body.size());
    const std::string pair = body.substr(start, end - start);
    const std::size_t equals = pair.find('=');
    const std::string key = pair.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : pair.substr(equals + 1);
    fields.emplace_back(httplib::detail::decode_url(key, true),
                        httplib::detail::decode_url(value, true));
    start = end + 1;
  }
  return fields;
}

std::string field(const std::vector<std::pair<std::string, std::string>>& fields,
                  const std::string& name) {
  for (const auto& [key, value] : fields)
    if (key == name) return value;
  return {};
}

bool isForm(const httplib::Request& req) {
  return req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0;
}

}  // namespace

FakeInkbunny::FakeInkbunny() {
  auto& s = server_.server();
  auto state = state_;
  const LocalHttpServer* server = &server_;

  s.Post("/api_login.php", [state](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(state->mutex);
    const auto fields = formFields(req);
    state->data.logins.push_back(fields);
    if (!isForm(req)) {
      refuse(res, 0, "Invalid login details");
      return;
    }
    // Inkbunny matches the username without regard to case.
    std::string typed = field(fields, "username");
    std::string known = state->data.username;
    std::transform(typed.begin(), typed.end(), typed.begin(), ::tolower);
    std::transform(known.begin(), known.end(), known.begin(), ::tolower);
    if (typed != known || field(fields, "password") != state->data.password) {
      refuse(res, 0, "Invalid username or password");
      return;
    }
    if (!state->data.apiAccess) {
      refuse(res, 0, "API access is not enabled for this account");
      return;
    }
    const std::string sid = state->data.sidPrefix + "-" + std::to_string(state->data.next++);
    state->data.sessions.insert(sid);
    Json answer{{"sid", sid}, {"ratingsmask", "11111"}};
    if (state->data.answerUserId) answer["user_id"] = state->data.userId;
    ibJson(res, answer);
  });

  s.Post("/api_upload.php", [state, server](const httplib::Request& req, httplib::Response& res,
                                            const httplib::ContentReader& reader) {
    const auto parts = readMultipart(req, reader);
    std::unique_lock lock(state->mutex);
    ++state->data.uploadRequests;
    if (state->data.uploadStatus) {
      res.status = *state->data.uploadStatus;
      res.set_content("<html><body>Service unavailable</body></html>", "text/html");
      return;
    }
    if (!parts) {
      refuse(res, 0, "No files were uploaded");
      return;
    }
    if (!state->data.sessions.contains(partValue(*parts, "sid"))) {
      refuse(res, 2, "Invalid Session ID sent as variable 'sid'.");
      return;
    }
    if (state->data.uploadRefusal) {
      const auto [code, message] = *state->data.uploadRefusal;
      state->data.uploadRefusal.reset();
      refuse(res, code, message, state->data.codesAsText);
      return;
    }
    FakeInkbunnySubmission submission;
    for (const MultipartPart& part : *parts) {
      if (part.name == "uploadedfile[]" && !part.filename.empty()) submission.files.push_back(part);
    }
    if (submission.files.empty()) {
      refuse(res, 0, "No files were uploaded");
      return;
    }
    submission.id = std::to_string(3'100'000 + state->data.next++);
    state->data.submissions.push_back(submission);
    ibJson(res, Json{{"sid", partValue(*parts, "sid")}, {"submission_id", submission.id}});
    if (state->data.loseUploadAnswer) {
      const auto wait = state->data.holdBack;
      lock.unlock();
      (void)server->stopping().waitOpen(wait);
    }
  });

  s.Post("/api_editsubmission.php", [state, server](const httplib::Request& req,
                                                    httplib::Response& res) {
    std::unique_lock lock(state->mutex);
    ++state->data.editRequests;
    const auto fields = formFields(req);
    if (!isForm(req) || !state->data.sessions.contains(field(fields, "sid"))) {
      refuse(res, 2, "Invalid Session ID sent as variable 'sid'.");
      return;
    }
    if (state->data.editRefusal) {
      const auto [code, message] = *state->data.editRefusal;
      state->data.editRefusal.reset();
      refuse(res, code, message);
      return;
    }
    const std::string id = field(fields, "submission_id");
    const auto found = std::find_if(state->data.submissions.begin(), state->data.submissions.end(),
                                    [&](const auto& submission) { return submission.id == id; });
    if (found == state->data.submissions.end()) {
      refuse(res, 0, "No submission with that ID belongs to you");
      return;
    }
    if (field(fields, "title").empty()) {
      refuse(res, 0, "A title is required");
      return;
    }
    found->edit = fields;
    found->visible = field(fields, "visibility") != "no";
    ibJson(res, Json{{"sid", field(fields, "sid")}, {"submission_id", id}});
    if (state->data.loseEditAnswer) {
      const auto wait = state->data.holdBack;
      lock.unlock();
      (void)server->stopping().waitOpen(wait);
    }
  });

  s.Post("/api_logout.php", [state](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(state->mutex);
    const std::string sid = field(formFields(req), "sid");
    state->data.logouts.push_back(sid);
    if (state->data.sessions.erase(sid) == 0) {
      refuse(res, 2, "Invalid Session ID sent as variable 'sid'.");
      return;
    }
    ibJson(res, Json{{"sid", sid}, {"logout", "success"}});
  });

  server_.start();
}

FakeInkbunny::~FakeInkbunny() {
  server_.stop();
}

std::string FakeInkbunny::session() {
  std::lock_guard lock(state_->mutex);
  const std::string sid = state_->data.sidPrefix + "-" + std::to_string(state_->data.next++);
  state_->data.sessions.insert(sid);
  return sid;
}

}  // namespace tolvara::testing
