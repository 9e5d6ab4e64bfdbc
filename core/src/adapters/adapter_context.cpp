#include "adapters/adapter_context.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "adapters/adapter_exception.h"
#include "adapters/progress_shape.h"
#include "http/http_failure.h"
#include "http/transport_failures.h"

namespace tolvara {

bool isServerFailureStatus(int status) {
  return status >= 500 && status <= 599;
}

AdapterContext::AdapterContext(std::shared_ptr<AuthBroker> authBroker, TolvaraHttp httpClient,
                               std::shared_ptr<MediaHost> mediaHost, ProgressLine onProgress,
                               MediaReader mediaReader, AdapterContextOptions options)
    : authBroker_(std::move(authBroker)),
      base_(std::move(httpClient)),
      mediaHost_(std::move(mediaHost)),
      onProgress_(std::move(onProgress)),
      mediaReader_(std::move(mediaReader)),
      options_(std::move(options)),
      log_(options_.log) {}

std::unique_ptr<AdapterContext> AdapterContext::withLivePostCount(std::int64_t count) const {
  AdapterContextOptions options = options_;
  options.livePostCount = count;
  auto copy = std::make_unique<AdapterContext>(authBroker_, base_, mediaHost_, onProgress_,
                                               mediaReader_, std::move(options));
  copy->stage_ = stage_;
  copy->lastMessage_ = lastMessage_;
  return copy;
}

const TolvaraHttp& AdapterContext::http() {
  if (!http_) {
    if (options_.onEvent) {
      http_ = base_.bound(options_.cancellation,
                          [this](const BodyProgress& progress) { onBody(progress); });
    } else {
      http_ = base_.withCancellation(options_.cancellation);
    }
  }
  return *http_;
}

void AdapterContext::say(const std::string& message) {
  lastMessage_ = message;
  log_.debug(message);
  if (onProgress_) onProgress_(message);
}

void AdapterContext::emit(ProgressStage stage, const std::string& message, const EmitArgs& args) {
  if (!options_.onEvent) {
    stage_ = stage;
    return;
  }
  if (stage_ != stage) {
    finishStage();
    stageStartedAt_ = options_.clock();
  }
  if (args.position && *args.position > stageBytes_) stageBytes_ = *args.position;
  stage_ = stage;
  options_.onEvent(ProgressEvent{.stage = stage,
                                 .message = message,
                                 .at = options_.clock(),
                                 .slot = args.slot,
                                 .position = args.position,
                                 .slotTotal = args.slotTotal,
                                 .confirmed = args.confirmed,
                                 .stepDone = args.stepDone,
                                 .serverPercent = args.serverPercent,
                                 .attempt = args.attempt,
                                 .waitPolls = args.waitPolls});
}

void AdapterContext::finishStage() {
  if (stage_ && stageStartedAt_) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(options_.clock() - *stageStartedAt_);
    log_.debug("Stage " + std::string(enumName(*stage_)) + ": " + std::to_string(elapsed.count()) +
               " ms, " + std::to_string(stageBytes_) + " bytes");
  }
  stageStartedAt_.reset();
  stageBytes_ = 0;
}

void AdapterContext::progress(const std::string& message) {
  slot_.reset();
  say(message);
  emit(stage_.value_or(ProgressStage::reading), message, {});
}

void AdapterContext::openSlot(const std::string& key, const std::string& message) {
  slot_ = key;
  say(message);
  emit(ProgressStage::uploading, message, {.slot = key});
}

void AdapterContext::uploading(const MediaAttachment& media, const std::string& message,
                               const std::optional<std::string>& placement) {
  openSlot(progressSlotKey(media, placement), message);
}

void AdapterContext::uploadingAll(const std::string& message) {
  openSlot(std::string(kAllFilesSlot), message);
}

void AdapterContext::confirmPosition(std::int64_t position, std::int64_t total) {
  if (!slot_) return;
  emit(ProgressStage::uploading, lastMessage_,
       {.confirmed = true, .position = position, .slot = slot_, .slotTotal = total});
}

void AdapterContext::onBody(const BodyProgress& progress) {
  if (!slot_) return;
  const ProgressStage stage =
      stage_ == ProgressStage::posting ? ProgressStage::posting : ProgressStage::uploading;
  emit(stage, lastMessage_,
       {.attempt = progress.attempt,
        .confirmed = progress.answered && progress.status && *progress.status >= 200 &&
                     *progress.status <= 299,
        .position = progress.offset + progress.sent,
        .slot = slot_,
        .slotTotal = progress.whole.value_or(progress.total)});
}

template <typename Read>
auto AdapterContext::readingMedia(const MediaAttachment& media, Read&& read)
    -> std::invoke_result_t<Read&> {
  const auto rememberedStage = stage_;
  const auto rememberedSlot = slot_;
  const std::string name = media.fileName.value_or("the file");
  if (options_.onEvent) {
    emit(ProgressStage::reading, lastMessage_.empty() ? "Reading " + name : lastMessage_, {});
  }
  std::invoke_result_t<Read&> result;
  try {
    result = read();
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const std::exception& failure) {
    throw AdapterException(PublishError{.kind = PublishErrorKind::configuration,
                                        .message = "Could not read " +
                                                   media.fileName.value_or(media.path) +
                                                   ". Attach it again and retry.",
                                        .raw = std::string(failure.what())});
  }
  if (options_.onEvent && rememberedStage == ProgressStage::uploading && rememberedSlot) {
    emit(ProgressStage::uploading, lastMessage_, {.slot = rememberedSlot});
  }
  return result;
}

std::string AdapterContext::readMedia(const MediaAttachment& media) {
  return readingMedia(media, [&] { return mediaReader_(media); });
}

MediaFile AdapterContext::mediaFile(const MediaAttachment& media) {
  return readingMedia(media, [&] {
    MediaFile file{.path = options_.locateMedia ? options_.locateMedia(media)
                                                : std::filesystem::path(media.path)};
    // Opened once here, so that a missing or unreadable file fails before anything is sent.
    std::FILE* opened = std::fopen(file.path.c_str(), "rb");
    if (opened != nullptr) std::fclose(opened);
    if (opened == nullptr || !std::filesystem::is_regular_file(file.path)) {
      throw std::filesystem::filesystem_error("The file cannot be read", file.path,
                                              std::make_error_code(std::errc::io_error));
    }
    file.size = static_cast<std::int64_t>(std::filesystem::file_size(file.path));
    return file;
  });
}

void AdapterContext::posted(std::int64_t count, const std::string& message) {
  slot_.reset();
  emit(ProgressStage::posting, message, {.stepDone = count});
}

void AdapterContext::wait(std::chrono::microseconds duration,
                          const std::function<void(std::chrono::microseconds)>& via) {
  if (via) {
    // A replacement sleeper cannot be woken, so a cancel is seen as soon as it returns.
    throwIfCancelled();
    via(duration);
  } else if (options_.cancellation) {
    options_.cancellation->waitFor(duration);
  } else {
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock lock(mutex);
    never.wait_for(lock, duration, [] { return false; });
  }
  throwIfCancelled();
  if (stage_ == ProgressStage::serverProcessing) {
    ++waitPolls_;
    emit(ProgressStage::serverProcessing, lastMessage_, {.waitPolls = waitPolls_});
  }
}

void AdapterContext::serverWait(const std::string& message, std::optional<int> percent) {
  slot_.reset();
  if (stage_ != ProgressStage::serverProcessing) waitPolls_ = 0;
  say(message);
  emit(ProgressStage::serverProcessing, message,
       {.serverPercent = percent, .waitPolls = waitPolls_});
}

void AdapterContext::throwIfCancelled() const {
  if (options_.cancellation) options_.cancellation->throwIfCancelled();
}

void AdapterContext::updateAccountConfig(const Json& config) {
  if (!options_.onAccountConfig) return;
  try {
    options_.onAccountConfig(config);
  } catch (const std::exception& failure) {
    log_.warn("Could not save what was learned about the account: " + std::string(failure.what()));
  }
}

PublishError AdapterContext::outcomeUnknownError(const std::string& details,
                                                 bool uploadInterrupted) const {
  PublishError error{
      .kind = PublishErrorKind::network,
      .message = PublishError::unconfirmedMessage(options_.networkName.value_or("the network")),
      .raw = details,
      .outcomeUnknown = true};
  if (uploadInterrupted) error.uploadInterrupted = true;
  return error;
}

PublishError AdapterContext::cancelledUnconfirmedError() const {
  return PublishError{
      .kind = PublishErrorKind::cancelled,
      .message = PublishError::unconfirmedMessage(options_.networkName.value_or("the network")),
      .outcomeUnknown = true};
}

void AdapterContext::waitUntilOpen() const {
  if (!options_.pause) return;
  options_.pause->waitUntilOpen(options_.cancellation.get());
}

void AdapterContext::beforeCreate(const std::string& message, const CreateOptions& options) {
  throwIfCancelled();
  if (options_.pause && options_.pause->isPaused()) {
    waitUntilOpen();
    throwIfCancelled();
  }
  if (!options.uploads) {
    slot_.reset();
    if (message != lastMessage_) say(message);
    emit(ProgressStage::posting, message, {});
  }
  if (options_.createRecorder) options_.createRecorder->begin();
}

bool AdapterContext::checkAnsweredCreate(const TolvaraResponse& response,
                                         const CreateOptions& options) {
  const bool success = response.statusCode >= 200 && response.statusCode <= 299;
  if (!success && !options.idempotent && isServerFailureStatus(response.statusCode)) {
    PublishError error = outcomeUnknownError("HTTP " + std::to_string(response.statusCode));
    error.statusCode = response.statusCode;
    throw AdapterException(std::move(error));
  }
  return success;
}

void AdapterContext::afterCreate(const std::string& message, const CreateOptions& options,
                                 bool success) {
  if (success && options.countsAsPosted) {
    ++postedCount_;
    posted(postedCount_, message);
  }
  endRecord(success);
}

void AdapterContext::endRecord(bool confirmed) {
  if (options_.createRecorder) options_.createRecorder->end(confirmed);
}

void AdapterContext::created(std::string remoteId, std::optional<std::string> remoteUrl,
                             std::optional<Timestamp> scheduledFor) {
  createdPost_ = CreatedPost{.remoteId = std::move(remoteId),
                             .remoteUrl = std::move(remoteUrl),
                             .scheduledFor = scheduledFor};
}

void AdapterContext::createFailed(std::exception_ptr failure, const CreateOptions& options,
                                  CreateWrite lastWrite) {
  // A create whose fate is unknown stays marked in the journal as possibly created, so that a
  // crash before the outcome is saved never lets it be sent again.
  auto fail = [&](bool maybeCreated, std::exception_ptr rethrow) {
    endRecord(maybeCreated);
    std::rethrow_exception(rethrow);
  };
  auto unknown = [&](const std::string& details, bool uploadInterrupted = false,
                     std::optional<int> status = std::nullopt) {
    PublishError error = outcomeUnknownError(details, uploadInterrupted);
    error.statusCode = status;
    fail(true, std::make_exception_ptr(AdapterException(std::move(error))));
  };
  // What the network was last sent decides, not how the code in between worded the failure:
  // an adapter that mapped a 502 as "try again", or failed to read the id of a post the network
  // accepted, must not lead to a second post.
  const bool mayExist = !options.idempotent &&
                        (lastWrite == CreateWrite::accepted || lastWrite == CreateWrite::unknown);
  try {
    std::rethrow_exception(failure);
  } catch (const AdapterException& adapterFailure) {
    const PublishError& error = adapterFailure.error();
    if (error.outcomeUnknown) fail(true, failure);
    if (mayExist) {
      if (error.kind == PublishErrorKind::cancelled) {
        fail(true, std::make_exception_ptr(AdapterException(cancelledUnconfirmedError())));
      }
      unknown(error.raw ? error.message + "\n" + *error.raw : error.message, false,
              error.statusCode);
    }
    fail(false, failure);
  } catch (const HttpFailure& answered) {
    const int status = answered.response().statusCode;
    if (mayExist || (!options.idempotent && isServerFailureStatus(status))) {
      unknown("HTTP " + std::to_string(status), false, status);
    }
    fail(false, failure);
  } catch (const OperationCancelledException& cancelled) {
    // A cancel while the request was out may come after the network made the post; repeating an
    // idempotent create is safe, but saying it was never posted would not be true.
    if (!mayExist && cancelled.betweenAttempts()) fail(false, failure);
    fail(!options.idempotent,
         std::make_exception_ptr(AdapterException(cancelledUnconfirmedError())));
  } catch (const std::exception& other) {
    // Transports other than the HTTP client (a relay's socket) report only through their
    // failures.
    if (!options.idempotent && TolvaraHttp::isTransportError(other) &&
        !TolvaraHttp::neverReachedServer(other)) {
      bool interrupted = dynamic_cast<const UploadInterrupted*>(&other) != nullptr;
      if (const auto* timedOut = dynamic_cast<const RequestTimedOut*>(&other)) {
        interrupted = timedOut->trace().has_value();
      }
      unknown(TolvaraHttp::transportDetails(other), interrupted);
    }
    if (mayExist) unknown(other.what());
    fail(false, failure);
  } catch (...) {
    if (mayExist) unknown("An unexpected failure after the request was sent");
    fail(false, failure);
  }
  std::rethrow_exception(failure);
}

}  // namespace tolvara
