#include "media_hosts/manual_link_media_host.h"

#include "media_hosts/media_host_exception.h"
#include "util/percent_encoding.h"
#include "util/replace_all.h"
#include "util/url.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr std::string_view kExamplePattern = "https://example.com/media/{name}";

bool isPublicHttps(const std::string& address) {
  const auto url = Url::parse(address);
  return url && url->scheme == "https" && url->hasAuthority && !url->host.empty();
}

}  // namespace

ManualUrlMediaHost ManualUrlMediaHost::fromConfig(const MediaHostSettings& settings) {
  auto pattern = configValue(settings, "urlTemplate");
  if (pattern && (pattern->find("{name}") == std::string::npos ||
                  !isPublicHttps(replaceAll(*pattern, "{name}", "x.jpg")))) {
    throw MediaHostException(
        "\"Link pattern\" must be an https:// address containing {name}, "
        "e.g. " +
            std::string(kExamplePattern) + " (got \"" + *pattern + "\")",
        "manual");
  }
  return ManualUrlMediaHost(std::move(pattern));
}

std::optional<std::string> ManualUrlMediaHost::templateUrlFor(const MediaAttachment& file) const {
  if (!urlTemplate_) return std::nullopt;
  std::string name = trimSpace(file.fileName.value_or(""));
  if (name.empty()) {
    const auto slash = file.path.find_last_of("/\\");
    name = slash == std::string::npos ? file.path : file.path.substr(slash + 1);
  }
  return replaceAll(*urlTemplate_, "{name}", percentEncodeComponent(name));
}

std::string ManualUrlMediaHost::verifiedMessage() const {
  return std::string(urlTemplate_ ? "The link pattern is valid" : "Nothing to test") +
         ": TOLVARA uploads nothing here, so open one of your links in a browser to check it.";
}

HostedMedia ManualUrlMediaHost::upload(const MediaAttachment& file, const std::string&,
                                       std::optional<std::chrono::seconds>, const TolvaraHttp*) {
  return linkFor(file);
}

HostedMedia ManualUrlMediaHost::uploadFile(const MediaAttachment& file,
                                           const std::filesystem::path&,
                                           std::optional<std::chrono::seconds>,
                                           const TolvaraHttp*) {
  return linkFor(file);
}

HostedMedia ManualUrlMediaHost::linkFor(const MediaAttachment& file) const {
  const auto link = templateUrlFor(file);
  if (link && isPublicHttps(*link)) return HostedMedia{.hostId = "manual", .url = *link};
  const std::string name = file.fileName ? *file.fileName : file.id;
  if (!link) {
    throw MediaHostException(
        "No public link for \"" + name +
            "\": your media host is \"My own links\", so TOLVARA does not upload files. Set a "
            "link pattern such as " +
            std::string(kExamplePattern) + " in the media host settings",
        "manual");
  }
  throw MediaHostException(
      "The link for \"" + name + "\" must be a public https address (got \"" + *link + "\")",
      "manual");
}

}  // namespace tolvara
