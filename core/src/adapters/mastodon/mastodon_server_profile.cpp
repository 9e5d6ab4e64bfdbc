#include "adapters/mastodon/mastodon_server_profile.h"

#include <charconv>
#include <map>
#include <regex>

#include "adapters/lenient_json.h"
#include "model/audio_format.h"
#include "util/ascii.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

using namespace lenient_json;

constexpr const char* kExampleServer = "mastodon.social";

const Json& objectOr(const Json* value) {
  static const Json empty = Json::object();
  return value != nullptr && value->is_object() ? *value : empty;
}

bool isLocalHost(const std::string& host) {
  return host == "localhost" || host == "127.0.0.1" || host == "::1" ||
         host.ends_with(".localhost") || host.ends_with(".test");
}

std::optional<std::set<std::string>> typesWithPrefix(const std::vector<std::string>& types,
                                                     const std::string& prefix) {
  std::set<std::string> found;
  for (const auto& type : types) {
    if (type.starts_with(prefix)) found.insert(type);
  }
  if (found.empty()) return std::nullopt;
  return found;
}

}  // namespace

MastodonInstanceProfile MastodonInstanceProfile::fromInstanceJson(const Json& json,
                                                                  const std::string& instance) {
  const Json& configuration = objectOr(at(json, "configuration"));
  const Json& statuses = objectOr(at(configuration, "statuses"));
  const Json& media = objectOr(at(configuration, "media_attachments"));
  auto firstInteger = [](std::initializer_list<const Json*> values) -> std::optional<std::int64_t> {
    for (const Json* value : values) {
      if (auto number = integer(value)) return number;
    }
    return std::nullopt;
  };

  MastodonInstanceProfile profile;
  profile.instance = instance;
  const auto version = text(at(json, "version"));
  static const std::regex kCompatible(R"(\(compatible;\s*([A-Za-z][\w.]*)(?:[ /]([^)\s]+))?)");
  std::smatch match;
  if (version && std::regex_search(*version, match, kCompatible)) {
    profile.software = asciiLower(match[1].str());
    if (match[2].matched) profile.softwareVersion = match[2].str();
  } else {
    const std::string source = asciiLower(text(at(json, "source_url")).value_or(""));
    profile.software = source.find("gotosocial") != std::string::npos ? "gotosocial" : "mastodon";
    profile.softwareVersion = version;
  }

  const auto domain = text(at(json, "domain"));
  const auto uri = text(at(json, "uri"));
  if (domain && !domain->empty()) {
    profile.domain = *domain;
  } else if (uri && !uri->empty()) {
    const auto parsed = uri->find("://") != std::string::npos ? Url::parse(*uri) : std::nullopt;
    profile.domain = parsed && !parsed->host.empty() ? parsed->host : *uri;
  } else {
    const std::string host = urlHost(instance);
    profile.domain = host.empty() ? instance : host;
  }

  profile.instanceTitle = text(at(json, "title"));
  profile.maxCharacters = firstInteger(
      {at(statuses, "max_characters"), at(json, "max_toot_chars"), at(json, "max_characters")});
  profile.maxMediaAttachments =
      firstInteger({at(statuses, "max_media_attachments"), at(json, "max_media_attachments")});
  profile.charactersReservedPerUrl = integer(at(statuses, "characters_reserved_per_url"));
  profile.imageSizeLimit = firstInteger({at(media, "image_size_limit"), at(json, "upload_limit")});
  profile.videoSizeLimit = firstInteger({at(media, "video_size_limit"), at(json, "upload_limit")});
  profile.imageMatrixLimit = integer(at(media, "image_matrix_limit"));
  profile.videoMatrixLimit = integer(at(media, "video_matrix_limit"));
  profile.descriptionLimit =
      firstInteger({at(media, "description_limit"), at(json, "description_limit")});
  profile.supportedMimeTypes = textList(at(media, "supported_mime_types"));
  profile.apiVersion = integer(at(objectOr(at(json, "api_versions")), "mastodon"));
  return profile;
}

MastodonInstanceProfile MastodonInstanceProfile::fromConfig(const Json& config) {
  MastodonInstanceProfile profile;
  profile.instance = text(at(config, "instance")).value_or("");
  if (auto domain = text(at(config, "domain"))) {
    profile.domain = *domain;
  } else {
    profile.domain = urlHost(profile.instance);
  }
  profile.software = text(at(config, "software")).value_or("mastodon");
  profile.softwareVersion = text(at(config, "softwareVersion"));
  profile.instanceTitle = text(at(config, "instanceTitle"));
  profile.maxCharacters = integer(at(config, "maxCharacters"));
  profile.maxMediaAttachments = integer(at(config, "maxMediaAttachments"));
  profile.charactersReservedPerUrl = integer(at(config, "charactersReservedPerUrl"));
  profile.imageSizeLimit = integer(at(config, "imageSizeLimit"));
  profile.videoSizeLimit = integer(at(config, "videoSizeLimit"));
  profile.imageMatrixLimit = integer(at(config, "imageMatrixLimit"));
  profile.videoMatrixLimit = integer(at(config, "videoMatrixLimit"));
  profile.descriptionLimit = integer(at(config, "descriptionLimit"));
  profile.supportedMimeTypes = textList(at(config, "supportedMimeTypes"));
  profile.apiVersion = integer(at(config, "apiVersion"));
  return profile;
}

Json MastodonInstanceProfile::toConfig() const {
  Json config = Json::object();
  config["instance"] = instance;
  config["domain"] = domain;
  config["software"] = software;
  json::putIf(config, "softwareVersion", softwareVersion);
  json::putIf(config, "instanceTitle", instanceTitle);
  json::putIf(config, "maxCharacters", maxCharacters);
  json::putIf(config, "maxMediaAttachments", maxMediaAttachments);
  json::putIf(config, "charactersReservedPerUrl", charactersReservedPerUrl);
  json::putIf(config, "imageSizeLimit", imageSizeLimit);
  json::putIf(config, "videoSizeLimit", videoSizeLimit);
  json::putIf(config, "imageMatrixLimit", imageMatrixLimit);
  json::putIf(config, "videoMatrixLimit", videoMatrixLimit);
  json::putIf(config, "descriptionLimit", descriptionLimit);
  if (!supportedMimeTypes.empty()) config["supportedMimeTypes"] = supportedMimeTypes;
  json::putIf(config, "apiVersion", apiVersion);
  return config;
}

MastodonInstanceProfile MastodonInstanceProfile::withSoftware(
    const std::string& name, const std::optional<std::string>& version) const {
  MastodonInstanceProfile copy = *this;
  copy.software = name;
  if (version) copy.softwareVersion = version;
  return copy;
}

std::string MastodonInstanceProfile::normalizeInstance(const std::string& typed) {
  const std::string trimmed = trimSpace(typed);
  if (trimmed.empty()) {
    throw InstanceAddressError(std::string("Enter the address of your server, e.g. ") +
                               kExampleServer);
  }
  std::string candidate = trimmed;
  if (trimmed.find("://") == std::string::npos) {
    static const std::regex kHandle(R"(^@?[^@\s/]+@([^@\s/]+)$)");
    std::smatch match;
    if (std::regex_match(trimmed, match, kHandle)) candidate = match[1].str();
    candidate = "https://" + candidate;
  }
  const auto parsed = Url::parse(candidate);
  if (!parsed || parsed->host.empty() || (parsed->scheme != "https" && parsed->scheme != "http")) {
    throw InstanceAddressError("\"" + typed + "\" does not look like a server address");
  }
  Url address;
  address.host = asciiLower(parsed->host);
  address.scheme = parsed->scheme == "http" && isLocalHost(address.host) ? "http" : "https";
  address.hasAuthority = true;
  address.port = parsed->port;
  return address.toString();
}

bool MastodonInstanceProfile::versionAtLeast(const std::optional<std::string>& version) {
  static const std::regex kLeading(R"(^v?(\d+(?:\.\d+)*))");
  const std::string text = trimSpace(version.value_or(""));
  std::smatch match;
  if (!std::regex_search(text, match, kLeading)) return false;
  std::vector<std::int64_t> parts;
  const std::string numbers = match[1].str();
  std::size_t start = 0;
  while (start <= numbers.size()) {
    std::size_t end = numbers.find('.', start);
    if (end == std::string::npos) end = numbers.size();
    std::int64_t value = 0;
    // Components too long for an integer count as very large.
    const auto [ptr, error] = std::from_chars(numbers.data() + start, numbers.data() + end, value);
    parts.push_back(error == std::errc() ? value : INT64_MAX);
    (void)ptr;
    start = end + 1;
  }
  constexpr std::int64_t kMinimum[2] = {0, 20};
  for (std::size_t i = 0; i < 2; ++i) {
    const std::int64_t part = i < parts.size() ? parts[i] : 0;
    if (part != kMinimum[i]) return part > kMinimum[i];
  }
  return true;
}

std::optional<Url> MastodonInstanceProfile::base() const {
  return Url::parse(instance);
}

std::string MastodonInstanceProfile::endpoint(const std::string& path) const {
  Url url = base().value_or(Url{});
  url.path = path;
  url.query.reset();
  url.fragment.reset();
  return url.toString();
}

std::string MastodonInstanceProfile::host() const {
  return urlHost(instance);
}

std::string MastodonInstanceProfile::softwareLabel() const {
  static const std::map<std::string, std::string> kLabels = {
      {"mastodon", "Mastodon"},   {"pleroma", "Pleroma"},
      {"akkoma", "Akkoma"},       {"gotosocial", "GoToSocial"},
      {"friendica", "Friendica"}, {"pixelfed", "Pixelfed"},
      {"mitra", "Mitra"}};
  auto found = kLabels.find(software);
  const std::string label = found == kLabels.end() ? software : found->second;
  return softwareVersion ? label + " " + *softwareVersion : label;
}

std::optional<std::int64_t> MastodonInstanceProfile::spoilerTextMax() const {
  if (isPixelfed()) return 140;
  return std::nullopt;
}

std::optional<std::set<std::string>> MastodonInstanceProfile::imageMimeTypes() const {
  return typesWithPrefix(supportedMimeTypes, "image/");
}

std::optional<std::set<std::string>> MastodonInstanceProfile::videoMimeTypes() const {
  return typesWithPrefix(supportedMimeTypes, "video/");
}

std::optional<std::set<std::string>> MastodonInstanceProfile::audioMimeTypes() const {
  if (supportedMimeTypes.empty()) return std::nullopt;
  std::set<std::string> found;
  for (const auto& type : supportedMimeTypes) {
    if (auto canonical = canonicalAudioMimeType(type)) found.insert(*canonical);
  }
  return found;
}

bool MastodonInstanceProfile::supportsScheduling() const {
  if (software == "mastodon" || software == "pleroma" || software == "akkoma" ||
      software == "friendica") {
    return true;
  }
  if (software == "gotosocial") return versionAtLeast(softwareVersion);
  return false;
}

std::string MastodonInstanceProfile::schedulingUnsupportedReason() const {
  if (software == "gotosocial") return "GoToSocial before 0.20 cannot hold scheduled posts";
  if (isPixelfed() || software == "mitra") return softwareLabel() + " cannot hold scheduled posts";
  return softwareLabel() + " is not known to hold scheduled posts";
}

}  // namespace tolvara
