#include "platform/update_check.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>
#include <regex>

#include "http/transport_error.h"
#include "util/json.h"
#include "util/url.h"
#include "util/utf8.h"

namespace tolvara {

namespace {

std::string releaseTrimmed(std::string_view text) {
  const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!text.empty() && isSpace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && isSpace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return std::string(text);
}

std::vector<std::int64_t> releaseVersionNumbers(std::string_view version) {
  std::string text = releaseTrimmed(version);
  if (const auto plus = text.find('+'); plus != std::string::npos) text.resize(plus);
  std::vector<std::int64_t> numbers;
  std::size_t start = 0;
  while (true) {
    const auto dot = text.find('.', start);
    const std::string piece = text.substr(start, dot - start);
    std::int64_t value = 0;
    for (char c : piece) {
      if (c < '0' || c > '9') break;
      value = std::min<std::int64_t>(value * 10 + (c - '0'), 1'000'000'000'000LL);
    }
    numbers.push_back(value);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return numbers;
}

std::optional<ReleaseDownload> releaseReadDownload(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto url = value.find("url");
  const auto sha = value.find("sha256");
  if (url == value.end() || !url->is_string() || sha == value.end() || !sha->is_string()) {
    return std::nullopt;
  }
  const auto parsed = Url::parse(url->get<std::string>());
  if (!parsed || parsed->scheme != "https") return std::nullopt;
  std::string digest = sha->get<std::string>();
  std::transform(digest.begin(), digest.end(), digest.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (digest.size() != 64 || !std::all_of(digest.begin(), digest.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
      })) {
    return std::nullopt;
  }
  return ReleaseDownload{url->get<std::string>(), digest};
}

struct ReleaseEasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ReleaseListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

using ReleaseSteadyTime = std::chrono::steady_clock::time_point;

// What one transfer saw; the callbacks fill it.
struct ReleaseTransfer {
  const ReleaseFetchLimits* limits = nullptr;
  std::string body;
  long status = 0;
  bool headDone = false;
  bool tooLarge = false;
  bool headLate = false;
  bool pauseTooLong = false;
  bool discarded = false;
  ReleaseSteadyTime started;
  ReleaseSteadyTime lastChunk;
};

std::size_t releaseOnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<ReleaseTransfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    t->headDone = false;
    const auto space = line.find(' ');
    if (space != std::string_view::npos)
      t->status = std::atol(std::string(line.substr(space + 1, 3)).c_str());
  } else if (line == "\r\n" || line == "\n") {
    t->headDone = true;
    t->lastChunk = std::chrono::steady_clock::now();
  }
  return size * count;
}

std::size_t releaseOnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<ReleaseTransfer*>(user);
  const std::size_t length = size * count;
  if (t->status != 200) {  // a redirect's or an error's body is not read
    t->discarded = true;
    return 0;
  }
  if (t->body.size() + length > t->limits->maxBytes) {
    t->tooLarge = true;
    return 0;
  }
  t->body.append(data, length);
  t->lastChunk = std::chrono::steady_clock::now();
  return length;
}

int releaseOnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<ReleaseTransfer*>(user);
  const auto now = std::chrono::steady_clock::now();
  if (!t->headDone && now - t->started > t->limits->head) {
    t->headLate = true;
    return 1;
  }
  if (t->headDone && now - t->lastChunk > t->limits->betweenChunks) {
    t->pauseTooLong = true;
    return 1;
  }
  return 0;
}

}  // namespace

ReleaseHttpError::ReleaseHttpError(int status, std::string url)
    : std::runtime_error("latest.json answered " + std::to_string(status)),
      status_(status),
      url_(std::move(url)) {}

Json ReleaseDownload::toJson() const {
  Json out = Json::object();
  out["url"] = url;
  out["sha256"] = sha256;
  return out;
}

LatestRelease LatestRelease::fromJson(const Json& json) {
  if (!json.is_object()) throw ReleaseFormatError("latest.json is not an object");
  const auto version = json.find("version");
  const std::string asRead =
      version == json.end()
          ? "null"
          : (version->is_string() ? version->get<std::string>() : version->dump());
  static const std::regex pattern(R"(^\d+(\.\d+)*$)");
  if (version == json.end() || !version->is_string() ||
      !std::regex_match(releaseTrimmed(version->get<std::string>()), pattern)) {
    throw ReleaseFormatError("latest.json has no usable version: " + asRead);
  }
  LatestRelease release;
  release.version = releaseTrimmed(version->get<std::string>());
  if (const auto published = json.find("published");
      published != json.end() && published->is_string()) {
    release.published = parseTimestamp(published->get<std::string>());
  }
  if (const auto notes = json.find("notes"); notes != json.end() && notes->is_string()) {
    release.notes = releaseTrimmed(notes->get<std::string>());
  }
  if (const auto critical = json.find("critical"); critical != json.end()) {
    release.critical = critical->is_boolean() && critical->get<bool>();
  }
  if (const auto downloads = json.find("downloads");
      downloads != json.end() && downloads->is_object()) {
    for (const auto& [key, value] : downloads->items()) {
      if (auto download = releaseReadDownload(value))
        release.downloads.emplace_back(key, *download);
    }
  }
  return release;
}

Json LatestRelease::toJson() const {
  Json out = Json::object();
  out["version"] = version;
  if (published) out["published"] = formatTimestamp(*published);
  out["notes"] = notes;
  out["critical"] = critical;
  Json files = Json::object();
  for (const auto& [key, download] : downloads) files[key] = download.toJson();
  out["downloads"] = files;
  return out;
}

bool LatestRelease::isNewerThan(std::string_view running) const {
  return compareVersions(version, running) > 0;
}

int compareVersions(std::string_view a, std::string_view b) {
  const auto left = releaseVersionNumbers(a);
  const auto right = releaseVersionNumbers(b);
  for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
    const std::int64_t x = i < left.size() ? left[i] : 0;
    const std::int64_t y = i < right.size() ? right[i] : 0;
    if (x != y) return x > y ? 1 : -1;
  }
  return 0;
}

std::chrono::seconds UpdateSchedule::nextDelay(std::optional<Timestamp> lastCheck, Timestamp now,
                                               const RandomSeconds& random) {
  const std::chrono::seconds jitter =
      std::chrono::minutes(10) +
      std::chrono::seconds(std::clamp<std::int64_t>(random(6600), 0, 6600));
  if (!lastCheck) return jitter;
  const auto left =
      std::chrono::duration_cast<std::chrono::seconds>(*lastCheck + std::chrono::hours(24) - now);
  return std::clamp<std::chrono::seconds>(left, std::chrono::seconds(0), std::chrono::hours(24)) +
         jitter;
}

bool installedByPackageManager() {
  for (const char* name : {"FLATPAK_ID", "SNAP_NAME"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

bool updateChecksAvailable() {
  return !installedByPackageManager();
}

LatestRelease fetchLatestRelease(std::string_view url, const ReleaseFetchLimits& limits) {
  std::string current(url);
  for (int redirects = 0;; ++redirects) {
    std::unique_ptr<CURL, ReleaseEasyCleanup> easy(curl_easy_init());
    if (!easy) throw HttpClientError("Could not start the update check.");
    std::unique_ptr<curl_slist, ReleaseListCleanup> headers(
        curl_slist_append(nullptr, "accept: application/json"));
    ReleaseTransfer transfer;
    transfer.limits = &limits;
    transfer.started = std::chrono::steady_clock::now();
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, current.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Each redirect is looked at here, so that none leaves https.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "TOLVARA update check");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, releaseOnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, releaseOnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, releaseOnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    const CURLcode code = curl_easy_perform(e);
    if (transfer.tooLarge) throw ReleaseFormatError("latest.json is too large");
    if (transfer.headLate) {
      throw TimeoutFailure("latest.json did not answer within " + wholeSeconds(limits.head) + ".",
                           limits.head);
    }
    if (transfer.pauseTooLong) {
      throw TimeoutFailure(
          "latest.json stopped for more than " + wholeSeconds(limits.betweenChunks) + ".",
          limits.betweenChunks);
    }
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && transfer.discarded)) {
      throw HttpClientError(std::string("The update check failed: ") + curl_easy_strerror(code));
    }
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &location);
    if (status >= 300 && status < 400 && location) {
      const auto next = Url::parse(location);
      if (!next || next->scheme != "https") {
        throw HttpClientError("latest.json was redirected away from https; the check stops.");
      }
      if (redirects >= limits.maxRedirects) {
        throw HttpClientError("latest.json was redirected more than " +
                              std::to_string(limits.maxRedirects) + " times.");
      }
      current = location;
      continue;
    }
    if (status != 200) throw ReleaseHttpError(static_cast<int>(status), current);
    if (!isValidUtf8(transfer.body)) throw ReleaseFormatError("latest.json is not UTF-8 text");
    const std::optional<Json> record = json::tryParseText(transfer.body);
    if (!record) throw ReleaseFormatError("latest.json is not JSON");
    return LatestRelease::fromJson(*record);
  }
}

}  // namespace tolvara
