#include "support/fake_dev_server.h"

#include <cctype>

namespace tolvara::testing {
namespace {

void devAnswer(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json; charset=utf-8");
}

void devError(httplib::Response& res, int status, const std::string& error) {
  devAnswer(res, status, Json{{"error", error}, {"status", status}});
}

// Forem's own check of a tag: letters and digits only, at most 30 of them.
bool devTagAccepted(const Json& tag) {
  if (!tag.is_string()) return false;
  const auto& text = tag.get_ref<const std::string&>();
  if (text.empty() || text.size() > 30 * 4) return false;
  for (unsigned char c : text) {
    if (c < 0x80 && !std::isalnum(c)) return false;
    if (c < 0x80 && std::isupper(c)) return false;
  }
  return true;
}

}  // namespace

FakeDevServer::FakeDevServer(std::string apiKey) : apiKey_(std::move(apiKey)) {
  auto& s = http_.server();
  const auto authorised = [this](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("api-key") != apiKey_) {
      devError(res, 401, "unauthorized");
      return false;
    }
    if (req.get_header_value("Accept") != "application/vnd.forem.api-v1+json") {
      // Forem's v1 API refuses requests that do not ask for it.
      devError(res, 406, "not acceptable");
      return false;
    }
    return true;
  };
  s.Get("/api/users/me", [this, authorised](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(mutex_);
      ++users_;
    }
    if (!authorised(req, res)) return;
    std::lock_guard lock(mutex_);
    devAnswer(res, 200, user);
  });
  s.Post("/api/articles", [this, authorised](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    ++creates_;
    if (!authorised(req, res)) return;
    if (nextCreate_) {
      const FakeDevAnswer answer = *nextCreate_;
      nextCreate_.reset();
      for (const auto& [name, value] : answer.headers) res.set_header(name, value);
      devAnswer(res, answer.status, answer.body);
      return;
    }
    const Json body = Json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("article") || !body["article"].is_object()) {
      return devError(res, 422, "param is missing or the value is empty: article");
    }
    const Json& article = body["article"];
    if (!article.contains("title") || !article["title"].is_string() ||
        article["title"].get<std::string>().empty()) {
      return devError(res, 422, "Title can't be blank");
    }
    if (article.contains("tags")) {
      if (!article["tags"].is_array() || article["tags"].size() > 4) {
        return devError(res, 422, "Tag list exceed the maximum of 4 tags");
      }
      for (const Json& tag : article["tags"]) {
        if (!devTagAccepted(tag)) return devError(res, 422, "Tag is not valid");
      }
    }
    if (article.contains("main_image") && !article["main_image"].is_string()) {
      return devError(res, 422, "Main image is invalid");
    }
    articles_.push_back(article);
    const int id = 1000 + static_cast<int>(articles_.size());
    const std::string path = "/" + user.value("username", "") + "/post-" + std::to_string(id);
    Json created{{"type_of", "article"},
                 {"id", id},
                 {"title", article["title"]},
                 {"path", path},
                 {"url", "https://dev.test" + path},
                 {"published", article.value("published", false)}};
    for (const auto& key : omitted_) created.erase(key);
    omitted_.clear();
    devAnswer(res, 201, created);
  });
  http_.start();
}

void FakeDevServer::answerNextCreate(FakeDevAnswer answer) {
  std::lock_guard lock(mutex_);
  nextCreate_ = std::move(answer);
}

void FakeDevServer::omitFromCreated(std::vector<std::string> keys) {
  std::lock_guard lock(mutex_);
  omitted_ = std::move(keys);
}

std::vector<Json> FakeDevServer::articles() const {
  std::lock_guard lock(mutex_);
  return articles_;
}

int FakeDevServer::createRequests() const {
  std::lock_guard lock(mutex_);
  return creates_;
}

int FakeDevServer::userRequests() const {
  std::lock_guard lock(mutex_);
  return users_;
}

}  // namespace tolvara::testing
