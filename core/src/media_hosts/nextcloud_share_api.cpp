#include "media_hosts/nextcloud_share_api.h"

#include <date/date.h>

#include <utility>
#include <vector>

#include "media_hosts/guarded_request.h"
#include "media_hosts/host_http_failure.h"
#include "media_hosts/media_host_exception.h"
#include "media_hosts/media_host_support.h"
#include "media_hosts/webdav_errors.h"
#include "util/percent_encoding.h"

namespace tolvara {
namespace {

constexpr std::string_view kShareApiHostId = "webdav";
constexpr std::string_view kServiceName = "Nextcloud";

std::vector<std::string> pathSegments(const std::string& path) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::string segment =
        path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!segment.empty()) segments.push_back(segment);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return segments;
}

// The "data" map of a successful OCS answer; none for anything else.
std::optional<Json> ocsData(const TolvaraResponse& answer) {
  if (!isSuccessStatus(answer.statusCode)) return std::nullopt;
  const Json body = answer.jsonMap();
  const auto ocs = body.find("ocs");
  if (ocs == body.end() || !ocs->is_object()) return std::nullopt;
  const auto meta = ocs->find("meta");
  if (meta == ocs->end() || !meta->is_object()) return std::nullopt;
  const auto code = meta->find("statuscode");
  if (code == meta->end()) return std::nullopt;
  const bool success = (code->is_number_integer() && (*code == 100 || *code == 200)) ||
                       (code->is_string() && (*code == "100" || *code == "200"));
  if (!success) return std::nullopt;
  const auto data = ocs->find("data");
  if (data == ocs->end() || !data->is_object()) return std::nullopt;
  return *data;
}

[[noreturn]] void raiseOcsError(const TolvaraResponse& answer, const std::string& verb) {
  const int status = answer.statusCode;
  if (status == 401) {
    throw MediaHostException("Could not " + verb + ": username or app password is wrong",
                             std::string(kShareApiHostId));
  }
  std::optional<std::string> ocsMessage;
  const Json body = answer.jsonMap();
  if (const auto ocs = body.find("ocs"); ocs != body.end() && ocs->is_object()) {
    if (const auto meta = ocs->find("meta"); meta != ocs->end() && meta->is_object()) {
      if (const auto message = meta->find("message");
          message != meta->end() && message->is_string() && !message->get<std::string>().empty()) {
        ocsMessage = message->get<std::string>();
      }
    }
  }
  if (status >= 500)
    webdav_errors::raiseServerError(std::string(kServiceName), answer, verb, ocsMessage);
  throw MediaHostException("Could not " + verb + " (HTTP " + std::to_string(status) +
                               "): " + ocsMessage.value_or(bodySnippet(answer)),
                           std::string(kShareApiHostId));
}

}  // namespace

NextcloudShareApi::NextcloudShareApi(TolvaraHttp http, const Url& folder, std::string authorization,
                                     NextcloudLinkStyle linkStyle)
    : http_(std::move(http)),
      serverBase_(serverBaseFor(folder)),
      userFolderPath_(userFolderPathFor(folder)),
      authorization_(std::move(authorization)),
      linkStyle_(linkStyle) {}

Url NextcloudShareApi::serverBaseFor(const Url& folder) {
  Url base;
  base.scheme = folder.scheme;
  base.hasAuthority = true;
  base.host = folder.host;
  base.port = folder.port;
  const std::size_t at = folder.path.find("/remote.php/");
  base.path = at == std::string::npos ? std::string() : folder.path.substr(0, at);
  return base;
}

std::string NextcloudShareApi::userFolderPathFor(const Url& folder) {
  const auto segments = pathSegments(folder.path);
  std::size_t at = 0;
  while (at < segments.size() && segments[at] != "remote.php") ++at;
  if (at == segments.size()) return "/";
  std::vector<std::string> rest(segments.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                                segments.end());
  std::size_t drop = 0;
  if (rest.size() >= 3 && rest[0] == "dav" && rest[1] == "files") {
    drop = 3;
  } else if (!rest.empty() && rest[0] == "webdav") {
    drop = 1;
  }
  std::string out;
  for (std::size_t i = drop; i < rest.size(); ++i) {
    // Shares name paths as the user sees them, so escapes of the address are undone.
    out += "/" + percentDecode(rest[i], false);
  }
  return out.empty() ? "/" : out;
}

std::string NextcloudShareApi::expiryDate(Timestamp now, std::chrono::seconds ttl) {
  const auto day = std::chrono::floor<date::days>(now + ttl + date::days(1));
  const date::year_month_day ymd(day);
  return std::to_string(static_cast<int>(ymd.year())) + "-" + date::format("%m-%d", ymd);
}

std::string NextcloudShareApi::ocsAddress(const std::optional<std::string>& shareId) const {
  std::string address = serverBase_.toString() + "/ocs/v2.php/apps/files_sharing/api/v1/shares";
  if (shareId) address += "/" + percentEncodeComponent(*shareId);
  return address + "?format=json";
}

HttpHeaders NextcloudShareApi::headers() const {
  return {{"Authorization", authorization_},
          {"OCS-APIRequest", "true"},
          {"Accept", "application/json"}};
}

NextcloudShare NextcloudShareApi::createShare(const std::string& path,
                                              std::optional<std::string> expireDate,
                                              const TolvaraHttp* via) const {
  const TolvaraHttp& client = via ? *via : http_;
  FormFields form{{"path", path}, {"shareType", "3"}, {"permissions", "1"}};
  if (expireDate) form.emplace_back("expireDate", *expireDate);
  const TolvaraResponse answer =
      guardedCall(std::string(kShareApiHostId), "create a public link", [&] {
        return client.postForm(ocsAddress(), form, {.headers = headers(), .throwOnError = false});
      });
  const auto data = ocsData(answer);
  if (!data) raiseOcsError(answer, "create a public link");

  std::string id;
  if (const auto found = data->find("id"); found != data->end()) {
    if (found->is_string()) {
      id = found->get<std::string>();
    } else if (found->is_number()) {
      id = found->dump();
    }
  }
  const auto url = data->find("url");
  if (id.empty() || url == data->end() || !url->is_string() || url->get<std::string>().empty()) {
    throw MediaHostException(
        "Nextcloud created the share but returned no link: " + bodySnippet(answer),
        std::string(kShareApiHostId));
  }
  std::string shareUrl = url->get<std::string>();
  if (shareUrl.back() == '/') shareUrl.pop_back();

  const auto token = data->find("token");
  if (linkStyle_ == NextcloudLinkStyle::dav && token != data->end() && token->is_string() &&
      !token->get<std::string>().empty()) {
    return {id, serverBase_.toString() + "/public.php/dav/files/" + token->get<std::string>()};
  }
  auto parsed = Url::parse(shareUrl);
  if (!parsed) return {id, shareUrl + "/download"};
  parsed->path += "/download";
  return {id, parsed->toString()};
}

void NextcloudShareApi::deleteShare(const std::string& shareId) const {
  const TolvaraResponse answer =
      guardedCall(std::string(kShareApiHostId), "remove the public link", [&] {
        return http_.delete_(ocsAddress(shareId), {.headers = headers(), .throwOnError = false});
      });
  if (isSuccessStatus(answer.statusCode) || answer.statusCode == 404) return;
  raiseOcsError(answer, "remove the public link");
}

}  // namespace tolvara
