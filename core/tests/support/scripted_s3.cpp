#include "support/scripted_s3.h"

#include <utility>

namespace tolvara::testing {

ScriptedS3::ScriptedS3() {
  auto answer = [this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    if (request.method == "GET") ++downloads_;
    if (!object_) {
      response.status = 404;
      response.set_content("<Error><Code>NoSuchKey</Code></Error>", "application/xml");
      return;
    }
    response.set_header("ETag", tag());
    if (request.method == "GET") response.set_content(*object_, "application/octet-stream");
  };
  server_.server().Get("/bucket/.*", answer);
  server_.server().Put("/bucket/.*", [this](const httplib::Request& request,
                                            httplib::Response& response) {
    std::lock_guard lock(mutex_);
    const bool conditional = request.has_header("if-match") || request.has_header("if-none-match");
    conditionalPuts_ += conditional ? 1 : 0;
    if (!failure_.empty()) {
      response.status = failureStatus_;
      response.set_content(failure_, "application/xml");
      return;
    }
    if (conditional && conditions_ == Conditions::notImplemented) {
      response.status = 501;
      response.set_content(
          "<Error><Code>NotImplemented</Code><Message>A header you provided implies "
          "functionality that is not implemented</Message></Error>",
          "application/xml");
      return;
    }
    if (conditional && !matches(request)) {
      response.status = 412;
      response.set_content("<Error><Code>PreconditionFailed</Code></Error>", "application/xml");
      return;
    }
    object_ = request.body;
    ++generation_;
    response.set_header("ETag", tag());
    if (afterWrite_) afterWrite_();
  });
  server_.start();
}

void ScriptedS3::setConditions(Conditions conditions) {
  std::lock_guard lock(mutex_);
  conditions_ = conditions;
}

void ScriptedS3::failPutsWith(int status, std::string body) {
  std::lock_guard lock(mutex_);
  failureStatus_ = status;
  failure_ = std::move(body);
}

void ScriptedS3::overtakeNextWrite() {
  std::lock_guard lock(mutex_);
  afterWrite_ = [this] {
    object_ = "overtaken";
    ++generation_;
    afterWrite_ = nullptr;
  };
}

void ScriptedS3::replace(const std::string& content) {
  std::lock_guard lock(mutex_);
  object_ = content;
  ++generation_;
}

int ScriptedS3::downloads() const {
  std::lock_guard lock(mutex_);
  return downloads_;
}

int ScriptedS3::conditionalPuts() const {
  std::lock_guard lock(mutex_);
  return conditionalPuts_;
}

std::string ScriptedS3::object() const {
  std::lock_guard lock(mutex_);
  return object_.value_or("");
}

bool ScriptedS3::matches(const httplib::Request& request) const {
  if (request.has_header("if-none-match")) return !object_;
  return object_ && request.get_header_value("if-match") == tag();
}

}  // namespace tolvara::testing
