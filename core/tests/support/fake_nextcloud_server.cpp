#include "support/fake_nextcloud_server.h"

#include <openssl/evp.h>

#include "util/json.h"

namespace tolvara::testing {
namespace {

std::string basicHeader(const std::string& user, const std::string& password) {
  const std::string plain = user + ":" + password;
  std::string encoded(4 * ((plain.size() + 2) / 3), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                  reinterpret_cast<const unsigned char*>(plain.data()),
                  static_cast<int>(plain.size()));
  return "Basic " + encoded;
}

std::map<std::string, std::string> parseFormFields(const std::string& body) {
  std::map<std::string, std::string> form;
  std::size_t start = 0;
  while (start <= body.size()) {
    const std::size_t end = body.find('&', start);
    const std::string piece = body.substr(start, end == std::string::npos ? end : end - start);
    if (!piece.empty()) {
      const auto equals = piece.find('=');
      form[httplib::detail::decode_url(piece.substr(0, equals), true)] =
          equals == std::string::npos ? ""
                                      : httplib::detail::decode_url(piece.substr(equals + 1), true);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return form;
}

std::string ocsBody(int statusCode, const std::string& message, const Json& data) {
  return Json{{"ocs",
               {{"meta",
                 {{"status", statusCode == 200 ? "ok" : "failure"},
                  {"statuscode", statusCode},
                  {"message", message}}},
                {"data", data}}}}
      .dump();
}

std::string parentOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

}  // namespace

FakeNextcloudServer::FakeNextcloudServer(std::string basePath, std::string user,
                                         std::string appPassword, std::set<std::string> folders)
    : basePath_(std::move(basePath)),
      user_(std::move(user)),
      appPassword_(std::move(appPassword)),
      folders_(std::move(folders)) {
  folders_.insert("/");
  auto& http = server_.server();
  const std::string dav = basePath_ + "/remote.php/dav/files/" + user_;
  const std::string ocs = basePath_ + "/ocs/v2.php/apps/files_sharing/api/v1/shares";

  const auto put = [this](const httplib::Request& request, httplib::Response& response) {
    record(request);
    if (!authorised(request)) {
      response.status = 401;
      return;
    }
    const std::string path = httplib::detail::decode_url(request.matches[1].str(), false);
    std::lock_guard lock(mutex_);
    if (!folders_.contains(parentOf(path))) {
      response.status = 409;
      response.set_content(
          "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<d:error xmlns:d=\"DAV:\" "
          "xmlns:s=\"http://sabredav.org/ns\"><s:exception>Sabre\\DAV\\Exception\\Conflict"
          "</s:exception><s:message>Files cannot be created in non-existent collections"
          "</s:message></d:error>",
          "application/xml; charset=utf-8");
      return;
    }
    files_[path] = request.body;
    response.status = 201;
  };
  const auto remove = [this](const httplib::Request& request, httplib::Response& response) {
    record(request);
    if (!authorised(request)) {
      response.status = 401;
      return;
    }
    const std::string path = httplib::detail::decode_url(request.matches[1].str(), false);
    std::lock_guard lock(mutex_);
    response.status = files_.erase(path) ? 204 : 404;
  };
  // The user's files under the current and the legacy WebDAV address.
  for (const auto& root : {dav, basePath_ + "/remote.php/webdav"}) {
    http.Put(root + "(/.*)", put);
    http.Delete(root + "(/.*)", remove);
  }

  http.Post(ocs, [this](const httplib::Request& request, httplib::Response& response) {
    record(request);
    if (!authorised(request) || request.get_header_value("OCS-APIRequest") != "true") {
      response.status = 401;
      response.set_content(ocsBody(997, "Current user is not logged in", Json::array()),
                           "application/json; charset=utf-8");
      return;
    }
    const auto form = parseFormFields(request.body);
    std::lock_guard lock(mutex_);
    if (shareFailure_) {
      response.status = shareFailure_->first;
      response.set_content(ocsBody(shareFailure_->second, shareFailureMessage_, Json::array()),
                           "application/json; charset=utf-8");
      return;
    }
    const auto path = form.find("path");
    if (path == form.end() || !files_.contains(path->second) || form.count("shareType") == 0 ||
        form.at("shareType") != "3") {
      response.status = 404;
      response.set_content(ocsBody(404, "Wrong path, file/folder does not exist", Json::array()),
                           "application/json; charset=utf-8");
      return;
    }
    NextcloudShareRecord share{std::to_string(nextShareId_++),
                               "Tk" + std::to_string(nextShareId_) + "xYz", path->second, form};
    shares_.push_back(share);
    Json data{{"id", share.id},
              {"share_type", 3},
              {"permissions", 1},
              {"path", share.path},
              {"url", server_.url(basePath_ + "/s/" + share.token) + (urlWithSlash_ ? "/" : "")}};
    if (!withoutToken_) data["token"] = share.token;
    response.status = 200;
    response.set_content(ocsBody(200, "OK", data), "application/json; charset=utf-8");
  });
  http.Delete(ocs + "/([^/?]+)",
              [this](const httplib::Request& request, httplib::Response& response) {
                record(request);
                if (!authorised(request)) {
                  response.status = 401;
                  return;
                }
                const std::string id = request.matches[1].str();
                std::lock_guard lock(mutex_);
                const auto before = shares_.size();
                std::erase_if(shares_, [&](const auto& share) { return share.id == id; });
                const bool removed = shares_.size() != before;
                response.status = removed ? 200 : 404;
                response.set_content(
                    ocsBody(removed ? 200 : 404,
                            removed ? "OK" : "Wrong share ID, share does not exist", Json::array()),
                    "application/json; charset=utf-8");
              });

  const auto servePublic = [this](const httplib::Request& request, httplib::Response& response) {
    record(request);
    const std::string token = request.matches[1].str();
    std::lock_guard lock(mutex_);
    for (const auto& share : shares_) {
      if (share.token == token && files_.contains(share.path)) {
        response.set_content(files_.at(share.path), "application/octet-stream");
        return;
      }
    }
    response.status = 404;
  };
  http.Get(basePath_ + "/s/([^/]+)/download", servePublic);
  http.Get(basePath_ + "/public.php/dav/files/([^/]+)", servePublic);
  server_.start();
}

std::string FakeNextcloudServer::davFolder(const std::string& folder) const {
  return url("/remote.php/dav/files/" + user_ + folder);
}

bool FakeNextcloudServer::authorised(const httplib::Request& request) const {
  return request.get_header_value("Authorization") == basicHeader(user_, appPassword_);
}

void FakeNextcloudServer::record(const httplib::Request& request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(request.method + " " + request.path);
}

std::map<std::string, std::string> FakeNextcloudServer::files() const {
  std::lock_guard lock(mutex_);
  return files_;
}

std::vector<NextcloudShareRecord> FakeNextcloudServer::shares() const {
  std::lock_guard lock(mutex_);
  return shares_;
}

std::vector<std::string> FakeNextcloudServer::requestLines() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void FakeNextcloudServer::failSharesWith(int httpStatus, int ocsStatus, std::string message) {
  std::lock_guard lock(mutex_);
  shareFailure_ = std::make_pair(httpStatus, ocsStatus);
  shareFailureMessage_ = std::move(message);
}

}  // namespace tolvara::testing
