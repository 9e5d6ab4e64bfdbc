#include "support/fake_hashnode_server.h"

namespace tolvara::testing {
namespace {

Json graphqlError(const std::string& message, const std::string& code) {
  return Json{{"errors", Json::array({{{"message", message}, {"extensions", {{"code", code}}}}})}};
}

bool has(const std::string& query, const char* name) {
  return query.find(name) != std::string::npos;
}

}  // namespace

FakeHashnodeServer::FakeHashnodeServer(std::string token) : token_(std::move(token)) {
  auto& s = http_.server();
  s.Post("/", [this](const httplib::Request& req, httplib::Response& res) {
    int status = 200;
    Json answer;
    const Json request = Json::parse(req.body, nullptr, false);
    std::lock_guard lock(mutex_);
    if (request.is_object()) queries_.push_back(request.value("query", ""));
    if (req.get_header_value("Authorization") != token_) {
      answer = graphqlError("You are not authenticated.", "UNAUTHENTICATED");
    } else if (next_) {
      status = next_->first;
      answer = next_->second;
      next_.reset();
    } else {
      answer = handle(request, status);
    }
    res.status = status;
    res.set_content(answer.dump(), "application/json");
  });
  s.Put(R"(/upload/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    uploaded_.push_back(req.body.size());
    uploadTypes_.push_back(req.get_header_value("Content-Type"));
    res.status = 200;
  });
  http_.start();
}

Json FakeHashnodeServer::handle(const Json& request, int& status) {
  if (!request.is_object() || !request.contains("query")) {
    status = 400;
    return graphqlError("Must provide query string.", "BAD_REQUEST");
  }
  const std::string query = request.value("query", "");
  const Json variables = request.value("variables", Json::object());
  if (has(query, "me {")) return Json{{"data", {{"me", me}}}};
  if (has(query, "publication(id:") || has(query, "publication(host:")) {
    const Json edges = me["publications"]["edges"];
    for (const Json& edge : edges) {
      const Json& node = edge["node"];
      const std::string url = node.value("url", "");
      if (variables.value("id", "") == node.value("id", "") ||
          (variables.contains("host") && url == "https://" + variables.value("host", ""))) {
        return Json{{"data", {{"publication", node}}}};
      }
    }
    return Json{{"data", {{"publication", nullptr}}}};
  }
  if (has(query, "createImageUploadURL")) {
    const int n = ++uploads_;
    const std::string url = http_.url("/upload/" + std::to_string(n));
    return Json{{"data",
                 {{"createImageUploadURL",
                   {{"presignedPut",
                     {{"url", url},
                      {"cdnUrl", "https://cdn.test/presigned/" + std::to_string(n)},
                      {"key", "k" + std::to_string(n)}}}}}}}};
  }
  if (has(query, "confirmImageUpload")) {
    const std::string key = variables["input"].value("key", "");
    Json confirmation{{"ok", true}};
    if (!confirmWithoutCdn) confirmation["cdnUrl"] = "https://cdn.test/" + key;
    return Json{{"data", {{"confirmImageUpload", confirmation}}}};
  }
  if (has(query, "publishPost")) {
    const Json input = variables.value("input", Json::object());
    static const std::vector<std::string> known{
        "publicationId",      "title",           "contentMarkdown",  "tags", "subtitle", "slug",
        "originalArticleURL", "disableComments", "coverImageOptions"};
    for (const auto& [key, value] : input.items()) {
      if (std::find(known.begin(), known.end(), key) == known.end()) {
        status = 400;
        return graphqlError("Variable \"$input\" got invalid value; Field \"" + key +
                                "\" is not defined by type \"PublishPostInput\".",
                            "BAD_USER_INPUT");
      }
    }
    if (input.value("publicationId", "") != "0123456789abcdef01234567") {
      return graphqlError("Publication not found", "NOT_FOUND");
    }
    inputs_.push_back(input);
    if (afterPublish_) {
      status = afterPublish_->first;
      Json answer = std::move(afterPublish_->second);
      afterPublish_.reset();
      return answer;
    }
    const std::string id = "post" + std::to_string(inputs_.size());
    return Json{
        {"data",
         {{"publishPost",
           {{"post", {{"id", id}, {"slug", "s"}, {"url", "https://ada.hashnode.dev/" + id}}}}}}}};
  }
  status = 400;
  return graphqlError("Cannot query this field", "GRAPHQL_VALIDATION_FAILED");
}

void FakeHashnodeServer::answerNextCall(int status, Json body) {
  std::lock_guard lock(mutex_);
  next_ = std::make_pair(status, std::move(body));
}

void FakeHashnodeServer::answerNextPublishAfterMaking(int status, Json body) {
  std::lock_guard lock(mutex_);
  afterPublish_ = std::make_pair(status, std::move(body));
}

std::vector<Json> FakeHashnodeServer::publishInputs() const {
  std::lock_guard lock(mutex_);
  return inputs_;
}

std::vector<std::string> FakeHashnodeServer::queries() const {
  std::lock_guard lock(mutex_);
  return queries_;
}

std::vector<std::size_t> FakeHashnodeServer::uploadedBytes() const {
  std::lock_guard lock(mutex_);
  return uploaded_;
}

std::vector<std::string> FakeHashnodeServer::uploadTypes() const {
  std::lock_guard lock(mutex_);
  return uploadTypes_;
}

}  // namespace tolvara::testing
