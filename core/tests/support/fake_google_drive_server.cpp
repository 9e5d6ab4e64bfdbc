#include "support/fake_google_drive_server.h"

#include <algorithm>
#include <cstdio>

#include "support/fake_youtube_server.h"

namespace tolvara::testing {
namespace {

constexpr const char* kFolderMime = "application/vnd.google-apps.folder";

void answerJson(httplib::Response& response, const Json& body, int status = 200) {
  response.status = status;
  response.set_content(body.dump(), "application/json");
}

std::string unescapeQuoted(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

// The text between "name='" and the closing unescaped "'".
std::optional<std::string> nameInQuery(const std::string& q) {
  const std::size_t start = q.find("name='");
  if (start == std::string::npos) return std::nullopt;
  std::size_t end = start + 6;
  while (end < q.size() && q[end] != '\'') end += q[end] == '\\' ? 2 : 1;
  return unescapeQuoted(q.substr(start + 6, end - start - 6));
}

Json listed(const FakeDriveFile& file) {
  return {{"id", file.id},
          {"version", std::to_string(file.version)},
          {"headRevisionId", file.revisions.empty() ? "" : file.revisions.back().first},
          {"createdTime", file.createdTime},
          {"size",
           std::to_string(file.listedSize.value_or(static_cast<long long>(file.content.size())))}};
}

// The JSON part and the content part of a multipart/related body.
std::pair<Json, std::string> multipartParts(const httplib::Request& request) {
  const std::string type = request.get_header_value("Content-Type");
  const std::string boundary = "--" + type.substr(type.find("boundary=") + 9);
  const std::string& body = request.body;
  std::vector<std::string> parts;
  std::size_t at = body.find(boundary);
  while (at != std::string::npos) {
    const std::size_t start = at + boundary.size();
    const std::size_t next = body.find("\r\n" + boundary, start);
    if (next == std::string::npos) break;
    const std::string part = body.substr(start, next - start);
    const std::size_t blank = part.find("\r\n\r\n");
    parts.push_back(blank == std::string::npos ? std::string() : part.substr(blank + 4));
    at = next + 2;
  }
  if (parts.size() < 2) return {Json::object(), std::string()};
  return {Json::parse(parts[0], nullptr, false), parts[1]};
}

}  // namespace

FakeGoogleDriveServer::FakeGoogleDriveServer() {
  auto& http = server_.server();

  http.Get("/drive/v3/files", [this](const httplib::Request& request, httplib::Response& response) {
    if (!authorised(request, response) || injected(request, response)) return;
    std::lock_guard lock(mutex_);
    const std::string q = request.get_param_value("q");
    Json list = Json::array();
    for (const FakeDriveFile& file : files_) {
      if (file.trashed) continue;
      const auto tag = file.appProperties.find("tolvara");
      const std::string tolvara = tag == file.appProperties.end() ? "" : tag->second;
      bool match = false;
      if (q.find("value='syncFolder'") != std::string::npos) {
        match = file.mimeType == kFolderMime && tolvara == "syncFolder";
      } else if (q.find("value='sync'") != std::string::npos) {
        match = tolvara == "sync";
      } else if (const auto name = nameInQuery(q)) {
        match = file.mimeType == kFolderMime && file.name == *name;
      }
      if (match) list.push_back(listed(file));
    }
    answerJson(response, {{"files", list}});
  });

  http.Get(R"(/drive/v3/files/([^/]+)/revisions)", [this](const httplib::Request& request,
                                                          httplib::Response& response) {
    if (!authorised(request, response) || injected(request, response)) return;
    std::lock_guard lock(mutex_);
    const auto file = std::find_if(files_.begin(), files_.end(), [&](const FakeDriveFile& f) {
      return f.id == request.matches[1];
    });
    if (file == files_.end())
      return answerJson(response, googleErrorBody(404, "notFound", "no"), 404);
    const std::size_t from =
        request.has_param("pageToken") ? std::stoul(request.get_param_value("pageToken")) : 0;
    Json revisions = Json::array();
    std::size_t at = from;
    for (; at < file->revisions.size() && revisions.size() < std::size_t(revisionPageSize_); ++at) {
      revisions.push_back({{"id", file->revisions[at].first}});
    }
    Json body = {{"revisions", revisions}};
    if (at < file->revisions.size()) body["nextPageToken"] = std::to_string(at);
    answerJson(response, body);
  });

  http.Get(R"(/drive/v3/files/([^/]+)/revisions/([^/]+))",
           [this](const httplib::Request& request, httplib::Response& response) {
             if (!authorised(request, response) || injected(request, response)) return;
             std::lock_guard lock(mutex_);
             for (const FakeDriveFile& file : files_) {
               if (file.id != request.matches[1]) continue;
               for (const auto& [id, content] : file.revisions) {
                 if (id != request.matches[2]) continue;
                 if (dropUnkept_ && !file.keptForever.contains(id)) break;
                 response.set_content(content, "application/octet-stream");
                 return;
               }
             }
             answerJson(response, googleErrorBody(404, "notFound", "Revision not found"), 404);
           });

  http.Patch(R"(/drive/v3/files/([^/]+)/revisions/([^/]+))",
             [this](const httplib::Request& request, httplib::Response& response) {
               if (!authorised(request, response) || injected(request, response)) return;
               std::lock_guard lock(mutex_);
               const Json body = Json::parse(request.body, nullptr, false);
               for (FakeDriveFile& file : files_) {
                 if (file.id == request.matches[1] && body.value("keepForever", false)) {
                   file.keptForever[request.matches[2]] = true;
                 }
               }
               answerJson(response, {{"id", request.matches[2]}});
             });

  http.Get(R"(/drive/v3/files/([^/]+))",
           [this](const httplib::Request& request, httplib::Response& response) {
             if (!authorised(request, response) || injected(request, response)) return;
             std::lock_guard lock(mutex_);
             for (const FakeDriveFile& file : files_) {
               if (file.id != request.matches[1]) continue;
               if (request.get_param_value("alt") == "media") {
                 response.set_content(file.content, "application/octet-stream");
               } else {
                 answerJson(response, {{"id", file.id},
                                       {"version", std::to_string(file.version)},
                                       {"trashed", file.trashed}});
               }
               return;
             }
             answerJson(response, googleErrorBody(404, "notFound", "File not found"), 404);
           });

  http.Patch(R"(/drive/v3/files/([^/]+))",
             [this](const httplib::Request& request, httplib::Response& response) {
               if (!authorised(request, response) || injected(request, response)) return;
               std::lock_guard lock(mutex_);
               const Json body = Json::parse(request.body, nullptr, false);
               for (FakeDriveFile& file : files_) {
                 if (file.id != request.matches[1]) continue;
                 if (body.is_object() && body.contains("trashed"))
                   file.trashed = body["trashed"] == true;
                 return answerJson(response, {{"id", file.id}});
               }
               answerJson(response, googleErrorBody(404, "notFound", "File not found"), 404);
             });

  http.Post("/drive/v3/files",
            [this](const httplib::Request& request, httplib::Response& response) {
              if (!authorised(request, response) || injected(request, response)) return;
              const Json body = Json::parse(request.body, nullptr, false);
              FakeDriveFile folder;
              folder.name = body.value("name", "");
              folder.mimeType = body.value("mimeType", "");
              const Json properties = body.value("appProperties", Json::object());
              for (const auto& [key, value] : properties.items()) {
                folder.appProperties[key] = value.get<std::string>();
              }
              answerJson(response, {{"id", addFile(std::move(folder))}});
            });

  http.Post("/upload/drive/v3/files",
            [this](const httplib::Request& request, httplib::Response& response) {
              if (!authorised(request, response) || injected(request, response)) return;
              const auto [metadata, content] = multipartParts(request);
              FakeDriveFile file;
              file.name = metadata.value("name", "");
              file.mimeType = metadata.value("mimeType", "");
              const Json parents = metadata.value("parents", Json::array());
              for (const auto& parent : parents) file.parents.push_back(parent.get<std::string>());
              const Json properties = metadata.value("appProperties", Json::object());
              for (const auto& [key, value] : properties.items()) {
                file.appProperties[key] = value.get<std::string>();
              }
              file.content = content;
              const std::string id = addFile(std::move(file));
              const auto stored = this->file(id);
              answerJson(response, {{"id", id},
                                    {"version", std::to_string(stored->version)},
                                    {"headRevisionId", stored->revisions.back().first}});
            });

  http.Patch(R"(/upload/drive/v3/files/([^/]+))",
             [this](const httplib::Request& request, httplib::Response& response) {
               if (!authorised(request, response) || injected(request, response)) return;
               std::function<void(FakeGoogleDriveServer&)> hook;
               {
                 std::lock_guard lock(mutex_);
                 hook = std::exchange(beforeUpdate_, nullptr);
               }
               if (hook) hook(*this);
               std::lock_guard lock(mutex_);
               for (FakeDriveFile& file : files_) {
                 if (file.id != request.matches[1]) continue;
                 updateLocked(file, request.body);
                 return answerJson(response, {{"id", file.id},
                                              {"version", std::to_string(file.version)},
                                              {"headRevisionId", file.revisions.back().first}});
               }
               answerJson(response, googleErrorBody(404, "notFound", "File not found"), 404);
             });

  server_.start();
}

bool FakeGoogleDriveServer::authorised(const httplib::Request& request,
                                       httplib::Response& response) {
  std::lock_guard lock(mutex_);
  requests_.push_back(request.method + " " + request.path);
  if (request.get_header_value("Authorization") == "Bearer " + token_) return true;
  answerJson(response, googleErrorBody(401, "authError", "Invalid Credentials"), 401);
  return false;
}

bool FakeGoogleDriveServer::injected(const httplib::Request& request, httplib::Response& response) {
  std::lock_guard lock(mutex_);
  const auto failure = std::find_if(failures_.begin(), failures_.end(), [&](const Failure& f) {
    return request.path.starts_with(f.pathPrefix);
  });
  if (failure == failures_.end()) return false;
  answerJson(response, googleErrorBody(failure->status, failure->reason, failure->message),
             failure->status);
  if (--failure->times == 0) failures_.erase(failure);
  return true;
}

void FakeGoogleDriveServer::acceptToken(const std::string& token) {
  std::lock_guard lock(mutex_);
  token_ = token;
}

void FakeGoogleDriveServer::beforeNextUpdate(std::function<void(FakeGoogleDriveServer&)> hook) {
  std::lock_guard lock(mutex_);
  beforeUpdate_ = std::move(hook);
}

void FakeGoogleDriveServer::failNext(const std::string& pathPrefix, int status,
                                     const std::string& reason, const std::string& message,
                                     int times) {
  std::lock_guard lock(mutex_);
  failures_.push_back({pathPrefix, status, reason, message, times});
}

void FakeGoogleDriveServer::clearFailures() {
  std::lock_guard lock(mutex_);
  failures_.clear();
}

std::string FakeGoogleDriveServer::nextCreatedTime() {
  char text[32];
  const int seconds = clock_++;
  std::snprintf(text, sizeof text, "2026-12-15T10:%02d:%02d.000Z", (seconds / 60) % 60,
                seconds % 60);
  return text;
}

std::string FakeGoogleDriveServer::addFile(FakeDriveFile file) {
  std::lock_guard lock(mutex_);
  if (file.id.empty()) file.id = "file" + std::to_string(nextId_++);
  if (file.createdTime.empty()) file.createdTime = nextCreatedTime();
  if (file.mimeType != kFolderMime) {
    file.revisions.emplace_back("rev" + std::to_string(nextRevision_++), file.content);
  }
  files_.push_back(file);
  return file.id;
}

void FakeGoogleDriveServer::updateLocked(FakeDriveFile& file, const std::string& content) {
  file.content = content;
  ++file.version;
  file.revisions.emplace_back("rev" + std::to_string(nextRevision_++), content);
}

void FakeGoogleDriveServer::update(const std::string& id, const std::string& content) {
  std::lock_guard lock(mutex_);
  for (FakeDriveFile& file : files_) {
    if (file.id == id) updateLocked(file, content);
  }
}

std::optional<FakeDriveFile> FakeGoogleDriveServer::file(const std::string& id) const {
  std::lock_guard lock(mutex_);
  for (const FakeDriveFile& file : files_) {
    if (file.id == id) return file;
  }
  return std::nullopt;
}

std::vector<FakeDriveFile> FakeGoogleDriveServer::files() const {
  std::lock_guard lock(mutex_);
  return files_;
}

std::vector<std::string> FakeGoogleDriveServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace tolvara::testing
