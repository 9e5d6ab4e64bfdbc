#include "adapters/youtube/youtube_resumable_upload.h"

#include <limits>
#include <regex>
#include <variant>

#include "adapters/adapter_exception.h"
#include "adapters/server_id.h"
#include "http/transport_failures.h"
#include "util/bounded_text.h"
#include "util/number_text.h"
#include "util/url.h"

namespace tolvara {
namespace {

PublishError sessionExpired(const TolvaraResponse& answer) {
  return PublishError{.kind = PublishErrorKind::platform,
                      .message = "The YouTube upload session expired; publish again to start over",
                      .retryable = true,
                      .statusCode = answer.statusCode,
                      .raw = boundedText(answer.body())};
}

std::string megabytes(std::int64_t bytes) {
  return fixedDecimalText(static_cast<double>(bytes) / 1048576.0, 1);
}

}  // namespace

struct YouTubeResumableUpload::Probe {
  std::optional<Json> finished{};
  std::optional<std::int64_t> next{};
  std::optional<PublishError> error{};
  bool gone = false;
};

YouTubeResumableUpload::YouTubeResumableUpload(
    AdapterContext& context, YouTubeEndpoints endpoints, std::string accessToken,
    std::function<void(std::chrono::microseconds)> sleeper)
    : context_(context),
      endpoints_(std::move(endpoints)),
      accessToken_(std::move(accessToken)),
      sleeper_(std::move(sleeper)) {}

HttpHeaders YouTubeResumableUpload::auth() const {
  const auto [name, value] = youtubeBearer(accessToken_);
  return HttpHeaders{{name, value}};
}

Json YouTubeResumableUpload::upload(const MediaFile& file, const Json& metadata,
                                    const std::string& mimeType, bool notifySubscribers) {
  const std::string session = openSession(metadata, file.size, mimeType, notifySubscribers);
  // The session never makes a second video, so sending into it again is safe; the transfer
  // reports a lost final answer as unconfirmed itself.
  return context_.creating(
      "Uploading video to YouTube", [&] { return sendBytes(session, file, mimeType); },
      CreateOptions{.idempotent = true, .uploads = true});
}

std::string YouTubeResumableUpload::openSession(const Json& metadata, std::int64_t length,
                                                const std::string& mimeType, bool notify) {
  context_.progress("Starting YouTube upload");
  HttpHeaders headers = auth();
  headers["Content-Type"] = "application/json; charset=UTF-8";
  headers["X-Upload-Content-Length"] = std::to_string(length);
  headers["X-Upload-Content-Type"] = mimeType;
  const TolvaraResponse answer =
      context_.http().send("POST", endpoints_.uploadSession(notify),
                           {.bytes = metadata.dump(), .headers = headers, .throwOnError = false});
  if (answer.statusCode < 200 || answer.statusCode > 299) {
    throw AdapterException(mapYouTubeError(answer, "YouTube upload start", context_.now()));
  }
  const auto location = answer.header("location");
  if (location) {
    // The sign-in goes with every transfer: only to Google's own upload servers.
    if (const auto parsed = Url::parse(*location); parsed && !parsed->scheme.empty()) {
      if (auto session =
              checkedCredentialDestination(*location, {endpoints_.hosts().api, "googleapis.com"})) {
        return *session;
      }
    }
  }
  throw AdapterException(PublishError{.kind = PublishErrorKind::platform,
                                      .message = "YouTube did not return an upload session URL"});
}

std::int64_t YouTubeResumableUpload::parseUploadedOffset(const std::optional<std::string>& range) {
  static const std::regex pattern(R"(bytes=\d+-(\d+))");
  std::smatch match;
  if (!range || !std::regex_search(*range, match, pattern)) return 0;
  constexpr std::int64_t kBeyondAnyFile = std::numeric_limits<std::int64_t>::max();
  try {
    const std::int64_t lastByte = std::stoll(match[1].str());
    return lastByte == kBeyondAnyFile ? kBeyondAnyFile : lastByte + 1;
  } catch (const std::out_of_range&) {
    // A position no file reaches: the upload treats it as the broken answer it is.
    return kBeyondAnyFile;
  }
}

PublishError YouTubeResumableUpload::sessionError(const TolvaraResponse& answer) const {
  if (answer.statusCode == 404 || answer.statusCode == 410) return sessionExpired(answer);
  return mapYouTubeError(answer, "YouTube video upload", context_.now());
}

YouTubeResumableUpload::Probe YouTubeResumableUpload::probe(const std::string& session,
                                                            std::int64_t total) {
  HttpHeaders headers = auth();
  headers["Content-Range"] = "bytes */" + std::to_string(total);
  try {
    const TolvaraResponse answer =
        context_.http().send("PUT", session, {.headers = headers, .throwOnError = false});
    const int status = answer.statusCode;
    if (status == 200 || status == 201) return Probe{.finished = answer.jsonMap()};
    if (status == 308) return Probe{.next = parseUploadedOffset(answer.header("range"))};
    return Probe{.error = sessionError(answer), .gone = status == 404 || status == 410};
  } catch (const std::exception& failure) {
    if (!isYouTubeNetworkException(failure)) throw;
    return Probe{.error = PublishError{.kind = PublishErrorKind::network,
                                       .message = "YouTube upload status check failed (" +
                                                  TolvaraHttp::transportMessage(failure) + ")",
                                       .retryable = true,
                                       .raw = TolvaraHttp::transportDetails(failure)}};
  }
}

Json YouTubeResumableUpload::sendBytes(const std::string& session, const MediaFile& file,
                                       const std::string& mimeType) {
  const std::int64_t total = file.size;
  std::int64_t offset = 0;
  std::optional<PublishError> last;
  // True while YouTube may hold the whole file without having said so: a transfer that may have
  // delivered its last byte got no answer, or a server failure for one. Only a status check of
  // this session settles it, by returning the video or a position short of the end; until then
  // the video may exist, and a new session could make a second one.
  bool open = false;
  // A transfer of this run may have delivered the last byte: an answer that cannot be true (a
  // position past the end) then leaves the outcome unknown.
  bool mayHaveSentAll = false;
  // A cancel between transfers passes through, unless the body may already have arrived.
  const auto guarded = [&](const auto& step) {
    try {
      step();
    } catch (const OperationCancelledException&) {
      if (open) throw AdapterException(context_.cancelledUnconfirmedError());
      throw;
    }
  };
  const auto unconfirmed = [&](const PublishError& error) {
    return AdapterException(context_.outcomeUnknownError(error.raw.value_or(error.message)));
  };
  for (int attempt = 0; attempt <= kResumptions; ++attempt) {
    if (attempt > 0) {
      guarded([&] {
        context_.wait(kResumeWait, sleeper_);
        context_.uploadingAll("Resuming YouTube upload (attempt " + std::to_string(attempt + 1) +
                              ")");
      });
      std::optional<Probe> answer;
      guarded([&] { answer = probe(session, total); });
      if (answer->finished) return *answer->finished;
      if (answer->error) {
        if (!answer->error->retryable || answer->gone) {
          if (open) throw unconfirmed(*answer->error);
          throw AdapterException(*answer->error);
        }
        last = answer->error;
        continue;
      }
      const std::int64_t next = *answer->next;
      if (next > total) {
        // Not an answer about this file: nothing is sent from a position it does not have.
        last = PublishError{
            .kind = PublishErrorKind::platform,
            .message = "YouTube reported more of the video than was sent",
            .retryable = true,
            .raw = "Received up to byte " + std::to_string(next) + " of " + std::to_string(total)};
        open = open || mayHaveSentAll;
        continue;
      }
      if (next == total) {
        // Every byte arrived but the video is not ready: ask again, there is nothing to send.
        last = PublishError{.kind = PublishErrorKind::network,
                            .message = "YouTube has the whole video but has not finished it",
                            .retryable = true};
        open = true;
        context_.confirmPosition(total, total);
        continue;
      }
      offset = next;
      open = false;
      context_.confirmPosition(offset, total);
    }
    guarded([&] {
      const std::int64_t remaining = total - offset;
      context_.uploadingAll(
          offset == 0 ? "Uploading video to YouTube (" + megabytes(remaining) + " MB)"
                      : "Uploading the remaining " + megabytes(remaining) + " MB to YouTube");
      context_.throwIfCancelled();
    });
    HttpHeaders headers = auth();
    headers["Content-Type"] = mimeType;
    if (offset > 0) {
      headers["Content-Range"] = "bytes " + std::to_string(offset) + "-" +
                                 std::to_string(total - 1) + "/" + std::to_string(total);
    }
    try {
      const TolvaraResponse answer = context_.http().send(
          "PUT", session,
          {.headers = headers,
           .throwOnError = false,
           .bodyOffset = offset,
           .bodyWhole = total,
           .file = FileRange{.path = file.path, .offset = offset, .length = total - offset},
           .once = true});
      const int status = answer.statusCode;
      if (status == 200 || status == 201) return answer.jsonMap();
      if (status == 308) {
        last = PublishError{.kind = PublishErrorKind::network,
                            .message = "YouTube upload incomplete",
                            .retryable = true};
        open = false;
      } else if (status == 404 || status == 410) {
        throw AdapterException(sessionExpired(answer));
      } else if (isServerFailureStatus(status)) {
        // A server failure (a gateway's above all) does not say the video was not made.
        last = mapYouTubeError(answer, "YouTube video upload", context_.now());
        open = true;
        mayHaveSentAll = true;
      } else {
        PublishError mapped = mapYouTubeError(answer, "YouTube video upload", context_.now());
        if (!mapped.retryable) throw AdapterException(mapped);
        last = mapped;
        open = false;
      }
    } catch (const OperationCancelledException&) {
      throw AdapterException(context_.cancelledUnconfirmedError());
    } catch (const AdapterException&) {
      throw;
    } catch (const std::exception& failure) {
      if (!isYouTubeNetworkException(failure)) throw;
      context_.log().warn(std::string("YouTube upload interrupted: ") +
                          TolvaraHttp::transportMessage(failure));
      last = PublishError{
          .kind = PublishErrorKind::network,
          .message = "YouTube upload interrupted (" + TolvaraHttp::transportMessage(failure) + ")",
          .retryable = true,
          .raw = TolvaraHttp::transportDetails(failure)};
      open = !TolvaraHttp::neverReachedServer(failure);
      mayHaveSentAll = mayHaveSentAll || open;
    }
  }
  if (open) throw unconfirmed(last.value_or(PublishError{.message = "YouTube upload failed"}));
  if (last) throw AdapterException(*last);
  throw AdapterException(PublishError{
      .kind = PublishErrorKind::network, .message = "YouTube upload failed", .retryable = true});
}

}  // namespace tolvara
