#include "support/fake_font_catalogue.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <set>

namespace tolvara::testing {
namespace {

const std::string kList = "/v1/fonts";
const std::string kFiles = "/fontsource/fonts/";
const std::string kPackages = "/npm/@fontsource/";

std::string hex(std::size_t value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%zx", value);
  return buffer;
}

}  // namespace

FakeFontCatalogue::FakeFontCatalogue() {
  auto& http = server_.server();
  const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
    serve(request, response);
  };
  http.Get(".*", handler);
  server_.start();
}

void FakeFontCatalogue::addFamily(FakeFontFamily family) {
  std::lock_guard lock(mutex_);
  families_.push_back(std::move(family));
}

void FakeFontCatalogue::setListBody(std::string body) {
  std::lock_guard lock(mutex_);
  listBody_ = std::move(body);
}

void FakeFontCatalogue::setDetailBody(const std::string& id, std::string body) {
  std::lock_guard lock(mutex_);
  detailBodies_[id] = std::move(body);
}

void FakeFontCatalogue::answerStatus(const std::string& path, int status, std::string body) {
  std::lock_guard lock(mutex_);
  statuses_[path] = {status, std::move(body)};
}

void FakeFontCatalogue::answerNormally(const std::string& path) {
  std::lock_guard lock(mutex_);
  statuses_.erase(path);
}

void FakeFontCatalogue::redirect(const std::string& path, std::string location) {
  std::lock_guard lock(mutex_);
  redirects_[path] = std::move(location);
}

void FakeFontCatalogue::stallAfter(const std::string& path, std::size_t bytes) {
  std::lock_guard lock(mutex_);
  stalls_[path] = bytes;
}

void FakeFontCatalogue::drip(const std::string& path, std::chrono::milliseconds every) {
  std::lock_guard lock(mutex_);
  drips_[path] = every;
}

void FakeFontCatalogue::oversize(const std::string& path, std::size_t bytes) {
  std::lock_guard lock(mutex_);
  oversized_[path] = bytes;
}

std::vector<std::string> FakeFontCatalogue::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int FakeFontCatalogue::count(const std::string& request) const {
  std::lock_guard lock(mutex_);
  return int(std::count(requests_.begin(), requests_.end(), request));
}

std::string FakeFontCatalogue::listBody() const {
  if (listBody_) return *listBody_;
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (const FakeFontFamily& family : families_) {
    std::set<std::string> subsets;
    nlohmann::ordered_json weights = nlohmann::ordered_json::array();
    for (const auto& [weight, files] : family.files) {
      weights.push_back(weight);
      for (const auto& [subset, bytes] : files) subsets.insert(subset);
    }
    rows.push_back({{"id", family.id},
                    {"family", family.family},
                    {"subsets", subsets},
                    {"weights", weights},
                    {"styles", {"normal"}},
                    {"defSubset", family.defSubset},
                    {"variable", false},
                    {"lastModified", "2024-01-01"},
                    {"category", family.category},
                    {"license", family.license},
                    {"type", "google"}});
  }
  return rows.dump();
}

std::optional<std::string> FakeFontCatalogue::detailBody(const std::string& id) const {
  if (const auto it = detailBodies_.find(id); it != detailBodies_.end()) return it->second;
  for (const FakeFontFamily& family : families_) {
    if (family.id != id) continue;
    nlohmann::ordered_json variants = nlohmann::ordered_json::object();
    for (const auto& [weight, files] : family.files) {
      nlohmann::ordered_json normal = nlohmann::ordered_json::object();
      for (const auto& [subset, bytes] : files) {
        const std::string base = "https://cdn.example/fontsource/fonts/" + id + "@latest/" +
                                 subset + "-" + std::to_string(weight) + "-normal";
        normal[subset] = {
            {"url",
             {{"woff2", base + ".woff2"}, {"woff", base + ".woff"}, {"ttf", base + ".ttf"}}}};
      }
      variants[std::to_string(weight)] = {{"normal", normal}};
    }
    nlohmann::ordered_json detail = {{"id", id},
                                     {"family", family.family},
                                     {"subsets", nlohmann::ordered_json::array()},
                                     {"weights", nlohmann::ordered_json::array()},
                                     {"styles", {"normal"}},
                                     {"unicodeRange", nlohmann::ordered_json::object()},
                                     {"defSubset", family.defSubset},
                                     {"variable", false},
                                     {"category", family.category},
                                     {"license", family.license},
                                     {"type", "google"},
                                     {"npmVersion", family.version},
                                     {"variants", variants}};
    return detail.dump();
  }
  return std::nullopt;
}

// "<id>@<version or latest>/<file>" under the files base, or "<id>@<version>/LICENSE" under the
// packages base.
std::optional<std::string> FakeFontCatalogue::fileBody(const std::string& path) const {
  const bool licence = path.starts_with(kPackages);
  const std::string rest = path.substr(licence ? kPackages.size() : kFiles.size());
  const auto at = rest.find('@');
  const auto slash = rest.find('/', at == std::string::npos ? 0 : at);
  if (at == std::string::npos || slash == std::string::npos) return std::nullopt;
  const std::string id = rest.substr(0, at);
  const std::string version = rest.substr(at + 1, slash - at - 1);
  const std::string file = rest.substr(slash + 1);
  for (const FakeFontFamily& family : families_) {
    if (family.id != id || (version != family.version && (licence || version != "latest")))
      continue;
    if (licence) return file == "LICENSE" ? std::optional(family.licence) : std::nullopt;
    for (const auto& [weight, files] : family.files)
      for (const auto& [subset, bytes] : files)
        if (file == subset + "-" + std::to_string(weight) + "-normal.ttf") return bytes;
  }
  return std::nullopt;
}

void FakeFontCatalogue::serve(const httplib::Request& request, httplib::Response& response) {
  std::unique_lock lock(mutex_);
  requests_.push_back(request.method + " " + request.path);
  if (request.get_header_value("User-Agent") != "TOLVARA fonts") {
    response.status = 403;
    response.set_content("Forbidden", "text/plain");
    return;
  }
  const std::string& path = request.path;
  if (const auto it = statuses_.find(path); it != statuses_.end()) {
    response.status = it->second.first;
    response.set_content(it->second.second, "text/plain");
    return;
  }
  if (const auto it = redirects_.find(path); it != redirects_.end()) {
    response.status = 302;
    response.set_header("Location", it->second);
    return;
  }
  if (const auto it = oversized_.find(path); it != oversized_.end()) {
    response.set_content(std::string(it->second, '\0'), "font/ttf");
    return;
  }
  std::optional<std::string> body;
  std::string type = "application/json";
  if (path == kList) {
    body = listBody();
  } else if (path.starts_with(kList + "/")) {
    body = detailBody(path.substr(kList.size() + 1));
  } else if (path.starts_with(kFiles) || path.starts_with(kPackages)) {
    body = fileBody(path);
    type = path.starts_with(kPackages) ? "text/plain" : "font/ttf";
  }
  if (!body) {
    response.status = 404;
    response.set_content(R"({"status":404,"message":"Not found"})", "application/json");
    return;
  }
  // The content network's ETag: the size in hex, "-" and a hash.
  response.set_header("ETag", "W/\"" + hex(body->size()) + "-5d1a9f\"");
  if (const auto it = stalls_.find(path); it != stalls_.end()) {
    const std::size_t first = std::min(it->second, body->size());
    auto content = std::make_shared<std::string>(*body);
    const Latch* stopping = &server_.stopping();
    response.set_content_provider(
        content->size(), type,
        [content, first, stopping](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          if (offset < first) return sink.write(content->data() + offset, first - offset);
          stopping->waitOpen(std::chrono::seconds(30));
          return false;
        });
    return;
  }
  if (const auto it = drips_.find(path); it != drips_.end()) {
    auto content = std::make_shared<std::string>(*body);
    const Latch* stopping = &server_.stopping();
    response.set_content_provider(content->size(), type,
                                  [content, every = it->second, stopping](
                                      std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    if (stopping->waitOpen(every)) return false;
                                    return sink.write(content->data() + offset, 1);
                                  });
    return;
  }
  response.set_content(*body, type);
}

}  // namespace tolvara::testing
