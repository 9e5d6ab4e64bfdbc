#include "support/fake_public_file_host.h"

#include <sstream>

namespace tolvara::testing {
namespace {

std::string extensionOf(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? "" : name.substr(dot);
}

}  // namespace

FakePublicFileHost::FakePublicFileHost() {
  auto& http = server_.server();
  // Canned answers come first, for any path.
  http.set_pre_routing_handler([this](const httplib::Request&, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    ++requests_;
    if (canned_.empty()) return httplib::Server::HandlerResponse::Unhandled;
    const auto [status, content] = canned_.front();
    canned_.pop_front();
    response.status = status;
    response.set_content(content.first, content.second);
    return httplib::Server::HandlerResponse::Handled;
  });

  const auto api = [this](const std::string& which) {
    return [this, which](const httplib::Request& request, httplib::Response& response) {
      std::map<std::string, std::string> fields;
      std::optional<httplib::MultipartFormData> file;
      for (const auto& [name, part] : request.files) {
        if (part.filename.empty()) {
          fields[name] = part.content;
        } else if (name == "fileToUpload") {
          file = part;
        }
      }
      if (!request.is_multipart_form_data()) {
        response.status = 400;
        response.set_content("Invalid request.", "text/plain");
        return;
      }
      std::lock_guard lock(mutex_);
      const std::string reqtype = fields.count("reqtype") ? fields["reqtype"] : "";
      if (which == "catbox" && reqtype == "deletefiles") {
        if (fields["userhash"] != kUserhash) {
          response.status = 412;
          response.set_content("Invalid userhash.", "text/plain");
          return;
        }
        std::istringstream names(fields["files"]);
        for (std::string name; names >> name;) catboxFiles_.erase(name);
        response.set_content("Files successfully deleted.", "text/plain");
        return;
      }
      if (reqtype != "fileupload" || !file) {
        response.status = 412;
        response.set_content("No request type given.", "text/plain");
        return;
      }
      if (which == "litterbox") {
        const std::string time = fields.count("time") ? fields["time"] : "";
        if (time != "1h" && time != "12h" && time != "24h" && time != "72h") {
          response.status = 412;
          response.set_content("No expire time specified.", "text/plain");
          return;
        }
      }
      uploads_.push_back({which, fields, file->filename, file->content_type, file->content});
      const std::string name =
          "f" + std::to_string(nextName_++) + "x" + extensionOf(file->filename);
      if (which == "catbox") {
        catboxFiles_.insert(name);
        response.set_content("https://files.catbox.example/" + name, "text/plain");
      } else {
        response.set_content("https://litter.catbox.example/" + name, "text/plain");
      }
    };
  };
  http.Post("/user/api.php", api("catbox"));
  http.Post("/resources/internals/api.php", api("litterbox"));
  http.Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("<!doctype html><title>Catbox</title>", "text/html");
  });
  server_.start();
}

std::vector<PublicFileUpload> FakePublicFileHost::uploads() const {
  std::lock_guard lock(mutex_);
  return uploads_;
}

std::set<std::string> FakePublicFileHost::catboxFiles() const {
  std::lock_guard lock(mutex_);
  return catboxFiles_;
}

void FakePublicFileHost::answerNext(int status, std::string body, std::string contentType) {
  std::lock_guard lock(mutex_);
  canned_.push_back({status, {std::move(body), std::move(contentType)}});
}

int FakePublicFileHost::requestCount() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace tolvara::testing
