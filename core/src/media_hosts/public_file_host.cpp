#include "media_hosts/public_file_host.h"

#include <regex>
#include <utility>

#include "media_hosts/guarded_request.h"
#include "media_hosts/host_http_failure.h"
#include "media_hosts/media_host_exception.h"
#include "util/url.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

// The file's own name without its extension, in the characters the service keeps.
std::string uploadStem(const MediaAttachment& file) {
  std::string name = file.fileName ? *file.fileName : file.id;
  if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos) {
    name = name.substr(slash + 1);
  }
  if (const auto dot = name.rfind('.'); dot != std::string::npos) name = name.substr(0, dot);
  std::string out;
  std::size_t pos = 0;
  while (pos < name.size()) {
    const char32_t c = decodeUtf8At(name, pos);
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-';
    out += kept ? static_cast<char>(c) : '_';
  }
  return out.empty() ? "upload" : out;
}

bool hasWhiteSpace(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (isTrimmedSpace(decodeUtf8At(text, pos))) return true;
  }
  return false;
}

}  // namespace

CatboxMediaHost::CatboxMediaHost(TolvaraHttp http, bool temporary,
                                 std::optional<std::string> userhash, LitterboxTime time,
                                 const MediaHostOptions& options, PublicFileHostEndpoints endpoints)
    : http_(std::move(http)),
      temporary_(temporary),
      userhash_(std::move(userhash)),
      time_(time),
      clock_(options.clock.value_or(Clock(systemClock))),
      log_(options.log),
      delay_(options.delay ? options.delay : MediaHostDelay(mediaHostDefaultDelay)),
      endpoints_(std::move(endpoints)) {}

CatboxMediaHost CatboxMediaHost::catbox(const MediaHostSettings& settings, TolvaraHttp http,
                                        const MediaHostOptions& options,
                                        PublicFileHostEndpoints endpoints) {
  MediaHostOptions withoutClock = options;
  withoutClock.clock.reset();
  return CatboxMediaHost(std::move(http), false, configValue(settings, "userhash"),
                         LitterboxTime::hour1, withoutClock, std::move(endpoints));
}

CatboxMediaHost CatboxMediaHost::litterbox(const MediaHostSettings& settings, TolvaraHttp http,
                                           const MediaHostOptions& options,
                                           PublicFileHostEndpoints endpoints) {
  const auto value = configValue(settings, "time");
  LitterboxTime time = LitterboxTime::hour1;
  if (value) {
    const auto parsed = parseLitterboxTime(*value);
    if (!parsed) {
      throw MediaHostException(
          "\"Keep files for\" must be 1h, 12h, 24h or 72h (got \"" + *value + "\")", "litterbox");
    }
    time = *parsed;
  }
  return CatboxMediaHost(std::move(http), true, std::nullopt, time, options, std::move(endpoints));
}

LitterboxTime CatboxMediaHost::timeFor(std::optional<std::chrono::seconds> ttl) const {
  if (!ttl || *ttl <= litterboxDuration(time_)) return time_;
  return litterboxTimeAtLeast(*ttl);
}

std::string CatboxMediaHost::apiAddress() const {
  return temporary_ ? endpoints_.litterboxApi : endpoints_.catboxApi;
}

std::string CatboxMediaHost::verifiedMessage() const {
  if (temporary_) {
    return "Upload works: Litterbox stored a tiny test file, which deletes itself after 1 hour.";
  }
  if (userhash_) {
    return "Upload works: Catbox stored a tiny test file and TOLVARA deleted it again with your "
           "account hash.";
  }
  return urlHost(endpoints_.catboxHome) +
         " is reachable, but uploads were not tested: an anonymous test file could never be "
         "deleted. Add your account hash to test uploads too.";
}

HostedMedia CatboxMediaHost::upload(const MediaAttachment& file, const std::string& bytes,
                                    std::optional<std::chrono::seconds> ttl,
                                    const TolvaraHttp* via) {
  return uploadFor(file, UploadContent::ofBytes(bytes), timeFor(ttl), via ? *via : http_);
}

HostedMedia CatboxMediaHost::uploadFile(const MediaAttachment& file,
                                        const std::filesystem::path& path,
                                        std::optional<std::chrono::seconds> ttl,
                                        const TolvaraHttp* via) {
  return uploadFor(file, UploadContent::ofFile(path), timeFor(ttl), via ? *via : http_);
}

HostedMedia CatboxMediaHost::uploadFor(const MediaAttachment& file, const UploadContent& content,
                                       LitterboxTime time, const TolvaraHttp& client) const {
  const std::int64_t size = content.size;
  checkSize(*this, file, size);
  const std::string extension = extensionFor(file);
  if (!temporary_) {
    static const std::regex kRefused(R"(^\.(exe|scr|cpl|jar|doc.*)$)");
    if (std::regex_match(extension, kRefused)) {
      throw MediaHostException("Catbox does not accept " + extension + " files", "catbox");
    }
    if (file.mimeType == "image/gif" && size > kLargestCatboxGif) {
      throw MediaHostException("Catbox rejects GIFs over 20 MB; convert it to a video (MP4/WebM)",
                               "catbox");
    }
  }
  FormFields fields{{"reqtype", "fileupload"}};
  if (temporary_) fields.emplace_back("time", std::string(enumLabel(time)));
  if (!temporary_ && userhash_) fields.emplace_back("userhash", *userhash_);
  HttpFilePart part{.field = "fileToUpload",
                    .filename = uploadStem(file) + extension,
                    .contentType = file.mimeType};
  if (content.bytes != nullptr) {
    part.bytes = *content.bytes;
  } else {
    part.file = content.file;
  }

  const std::string address = apiAddress();
  const TolvaraResponse answer = guardedUpload(
      id(), "reach " + urlHost(address),
      [&] {
        return client.multipart(address,
                                {.fields = fields, .files = {part}, .throwOnError = false});
      },
      client.cancellation().get(), log_, delay_);

  if (!isSuccessStatus(answer.statusCode)) {
    throw MediaHostException(hostHttpFailure(errorName(), answer), id(), std::nullopt,
                             isTransientStatus(answer.statusCode));
  }
  const std::string text = trimSpace(answer.body());
  const auto link = Url::parse(text);
  if (!link || link->scheme != "https" || link->host.empty() || hasWhiteSpace(text)) {
    const std::string snippet = bodySnippet(answer);
    throw MediaHostException(errorName() + " couldn't store the file: it answered " +
                                 (snippet.empty() ? "with nothing" : "\"" + snippet + "\"") +
                                 " instead of a link to the file.",
                             id());
  }
  if (temporary_) {
    return HostedMedia{
        .hostId = "litterbox", .url = text, .expiresAt = clock_() + litterboxDuration(time)};
  }
  std::optional<std::string> handle;
  if (userhash_) {
    const std::string& path = link->path;
    const std::size_t slash = path.rfind('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!last.empty()) handle = last;
  }
  return HostedMedia{.hostId = "catbox", .url = text, .handle = handle};
}

void CatboxMediaHost::delete_(const HostedMedia& media) {
  if (temporary_ || !media.handle || !userhash_) {
    log_.debug(media.url + " cannot be deleted on " + name() + "; it " +
               (temporary_ ? "expires on its own" : "stays online"));
    return;
  }
  const std::string address = endpoints_.catboxApi;
  const TolvaraResponse answer = guardedCall("catbox", "reach " + urlHost(address), [&] {
    return http_.multipart(
        address,
        {.fields = {{"reqtype", "deletefiles"}, {"userhash", *userhash_}, {"files", *media.handle}},
         .throwOnError = false});
  });
  if (isSuccessStatus(answer.statusCode)) return;
  throw MediaHostException(hostHttpFailure("Catbox", answer, {.action = "delete " + *media.handle}),
                           "catbox", std::nullopt, isTransientStatus(answer.statusCode));
}

void CatboxMediaHost::verify() {
  if (temporary_) {
    (void)uploadFor(probeAttachment(), UploadContent::ofBytes(probeBytes()), LitterboxTime::hour1,
                    http_);
    return;
  }
  if (userhash_) {
    const HostedMedia probe =
        uploadFor(probeAttachment(), UploadContent::ofBytes(probeBytes()), time_, http_);
    try {
      delete_(probe);
    } catch (const MediaHostException& failure) {
      throw MediaHostException(
          "Uploading works, but deleting the test file failed, so TOLVARA could not delete files "
          "after posting either. Check the account hash (userhash). " +
              failure.message() + " The test file stays at " + probe.url + ".",
          "catbox", failure.detail(), failure.retryable());
    }
    return;
  }
  const std::string home = endpoints_.catboxHome;
  const TolvaraResponse answer = guardedCall(
      "catbox", "reach " + urlHost(home), [&] { return http_.get(home, {.throwOnError = false}); });
  if (isSuccessStatus(answer.statusCode)) return;
  throw MediaHostException(hostHttpFailure("Catbox", answer, {.action = "show its home page"}),
                           "catbox", std::nullopt, isTransientStatus(answer.statusCode));
}

}  // namespace tolvara
