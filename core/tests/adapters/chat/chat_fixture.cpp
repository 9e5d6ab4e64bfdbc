#include "chat_fixture.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace tolvara::testing {

std::optional<std::string> SeenRequest::header(const std::string& lowerName) const {
  const auto found = headers.find(lowerName);
  if (found == headers.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> SeenRequest::queryValue(const std::string& name) const {
  for (const auto& [key, value] : query) {
    if (key == name) return value;
  }
  return std::nullopt;
}

std::optional<std::string> SeenRequest::field(const std::string& name) const {
  const auto found = fields.find(name);
  if (found == fields.end()) return std::nullopt;
  return found->second;
}

const SeenRequest::File* SeenRequest::file(const std::string& name) const {
  for (const auto& f : files) {
    if (f.field == name) return &f;
  }
  return nullptr;
}

Json SeenRequest::json() const {
  return Json::parse(body, nullptr, false).is_discarded() ? Json() : Json::parse(body);
}

SeenRequest seenRequest(const httplib::Request& request) {
  SeenRequest seen;
  seen.method = request.method;
  seen.path = request.path;
  for (const auto& [name, value] : request.params) seen.query.emplace_back(name, value);
  for (const auto& [name, value] : request.headers) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    seen.headers[lower] = value;
  }
  seen.body = request.body;
  if (request.is_multipart_form_data()) {
    for (const auto& [name, part] : request.files) {
      if (part.filename.empty()) {
        seen.fields[name] = part.content;
      } else {
        seen.files.push_back({name, part.filename, part.content_type, part.content});
      }
    }
  }
  return seen;
}

void answerJson(httplib::Response& response, int status, const Json& body) {
  response.status = status;
  response.set_content(body.dump(), "application/json");
}

SeenRequest RequestLog::add(const httplib::Request& request) {
  SeenRequest seen = seenRequest(request);
  std::lock_guard lock(mutex_);
  requests_.push_back(seen);
  return seen;
}

std::vector<SeenRequest> RequestLog::all() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<SeenRequest> RequestLog::to(const std::string& method,
                                        const std::string& pathPart) const {
  std::vector<SeenRequest> found;
  for (const auto& request : all()) {
    if (request.method == method && request.path.find(pathPart) != std::string::npos) {
      found.push_back(request);
    }
  }
  return found;
}

std::unique_ptr<AdapterContext> ChatFixture::makeContext(
    std::shared_ptr<CancellationSignal> cancellation) {
  Logger logger("adapter", [this](LogLevel level, std::string_view, std::string_view message,
                                  const std::exception*) {
    logs.push_back(std::string(enumName(level)) + ": " + std::string(message));
  });
  HttpSettings http{.logger = logger.child("http")};
  http.timeout = timeout;
  http.stallLimit = std::chrono::seconds(3);
  http.pause = [](std::chrono::microseconds, const CancellationSignal*) {};
  return std::make_unique<AdapterContext>(
      nullptr, TolvaraHttp(http), nullptr,
      [this](const std::string& line) { progress.push_back(line); },
      [](const MediaAttachment& m) {
        std::ifstream in(m.path, std::ios::binary);
        if (!in) throw std::runtime_error("Media not found: " + m.id);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
      },
      AdapterContextOptions{.cancellation = std::move(cancellation), .log = logger});
}

MediaAttachment ChatFixture::media(const std::string& id, const std::string& mimeType,
                                   std::int64_t size, const std::string& fileName) {
  folder.write(id, std::string(static_cast<std::size_t>(size), 'm'));
  MediaAttachment m;
  m.id = id;
  m.path = (folder / id).string();
  m.mimeType = mimeType;
  m.sizeBytes = size;
  if (!fileName.empty()) m.fileName = fileName;
  return m;
}

PostVariant ChatFixture::post(const std::string& text) {
  PostVariant v;
  v.text = text;
  v.postId = "post-1";
  return v;
}

PostVariant ChatFixture::thread(const std::vector<std::string>& parts) {
  PostVariant v = post(parts.front());
  v.threadParts = parts;
  return v;
}

bool ChatFixture::logged(const std::string& needle) const {
  return std::any_of(logs.begin(), logs.end(), [&](const std::string& line) {
    return line.find(needle) != std::string::npos;
  });
}

bool ChatFixture::progressed(const std::string& line) const {
  return std::find(progress.begin(), progress.end(), line) != progress.end();
}

}  // namespace tolvara::testing
