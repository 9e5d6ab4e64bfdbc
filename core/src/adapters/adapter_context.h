// Everything an adapter call may touch: an HTTP client that stops with the run, media reading,
// cancellable waits, progress, account-config updates. Wrap every remote create in `creating`;
// without it a create whose answer got lost could be sent twice.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "adapters/create_recorder.h"
#include "adapters/progress_event.h"
#include "http/create_scope.h"
#include "http/tolvara_http.h"
#include "model/connected_account.h"
#include "model/media_attachment.h"
#include "model/publish_result.h"
#include "util/cancellation_signal.h"
#include "util/clock.h"
#include "util/json.h"
#include "util/logger.h"
#include "util/publish_pause_signal.h"

namespace tolvara {

class AuthBroker;
class MediaHost;
struct PostVariant;

// Where the media library keeps an attachment's file.
using MediaLocator = std::function<std::filesystem::path(const MediaAttachment&)>;

// An attachment's file on disk, measured, for an upload that reads it as it is sent.
struct MediaFile {
  std::filesystem::path path;
  std::int64_t size = 0;
};

// The named values of a context; every one but the logger may be left out.
struct AdapterContextOptions {
  bool browserFills = false;  // hand-off plans may count on the extension to fill the page
  std::shared_ptr<CancellationSignal> cancellation{};
  Clock clock = systemClock;
  std::shared_ptr<CreateRecorder> createRecorder{};
  std::int64_t livePostCount = 0;  // live from earlier attempts; counts on from here, not from 0
  Logger log;                      // required
  std::optional<std::string> networkName{};
  std::function<void(const Json& config)> onAccountConfig{};
  std::function<void(const ProgressEvent&)> onEvent{};
  // Default: the attachment's own path.
  MediaLocator locateMedia{};
  std::shared_ptr<PublishPauseSignal> pause{};
  // Resolves and checks the post afresh for a possibly updated account; nullopt when it no
  // longer passes the checks.
  std::function<std::optional<PostVariant>(const ConnectedAccount&)> replan{};
};

// A post the network confirmed making, as the adapter read it.
struct CreatedPost {
  std::string remoteId;
  std::optional<std::string> remoteUrl{};
  std::optional<Timestamp> scheduledFor{};  // held by the network until then
};

// How a create may be treated when its answer is lost.
struct CreateOptions {
  bool countsAsPosted = true;
  bool idempotent = false;  // repeating it cannot make a second post
  bool uploads = false;     // the create carries the file bytes itself: the stage stays
};

using MediaReader = std::function<std::string(const MediaAttachment&)>;
using ProgressLine = std::function<void(const std::string&)>;

class AdapterContext {
 public:
  AdapterContext(std::shared_ptr<AuthBroker> authBroker, TolvaraHttp httpClient,
                 std::shared_ptr<MediaHost> mediaHost, ProgressLine onProgress,
                 MediaReader mediaReader, AdapterContextOptions options);

  // Its body-progress hook points back at it, so a context is never copied or moved.
  AdapterContext(const AdapterContext&) = delete;
  AdapterContext& operator=(const AdapterContext&) = delete;

  // For a later series post: same services, live-post count moved on.
  [[nodiscard]] std::unique_ptr<AdapterContext> withLivePostCount(std::int64_t count) const;

  const std::shared_ptr<AuthBroker>& authBroker() const { return authBroker_; }
  const std::shared_ptr<MediaHost>& mediaHost() const { return mediaHost_; }
  const Logger& log() const { return log_; }
  Timestamp now() const { return options_.clock(); }
  const Clock& clock() const { return options_.clock; }
  bool browserFills() const { return options_.browserFills; }
  std::int64_t livePostCount() const { return options_.livePostCount; }
  const std::optional<std::string>& networkName() const { return options_.networkName; }
  const std::shared_ptr<CancellationSignal>& cancellation() const { return options_.cancellation; }
  const std::function<std::optional<PostVariant>(const ConnectedAccount&)>& replan() const {
    return options_.replan;
  }
  std::optional<ProgressStage> stage() const { return stage_; }
  std::int64_t postedCount() const { return postedCount_; }

  // The client for this call: bound to the cancellation and, with an event callback, to the
  // body-progress hook. Built once.
  const TolvaraHttp& http();

  void progress(const std::string& message);
  void uploading(const MediaAttachment& media, const std::string& message,
                 const std::optional<std::string>& placement = std::nullopt);
  void uploadingAll(const std::string& message);
  // A position the server itself reported holding (a resumable session's probe): a confirmed
  // event of the open upload slot. Nothing without an open slot.
  void confirmPosition(std::int64_t position, std::int64_t total);
  // The attachment's bytes; an unreadable file ends the target with a configuration error.
  [[nodiscard]] std::string readMedia(const MediaAttachment& media);
  // The attachment's file, reported as readMedia reports the read; nothing is read into memory.
  // An unreadable file ends the target with the same configuration error.
  [[nodiscard]] MediaFile mediaFile(const MediaAttachment& media);
  void posted(std::int64_t count, const std::string& message);
  // A wait a cancel ends at once; `via` replaces the timer (tests, network-specific sleeps).
  void wait(std::chrono::microseconds duration,
            const std::function<void(std::chrono::microseconds)>& via = {});
  void serverWait(const std::string& message, std::optional<int> percent = std::nullopt);
  void throwIfCancelled() const;
  void updateAccountConfig(const Json& config);
  // Writes the timing line of the current stage; the engine calls it when the call ends.
  void finishStage();

  [[nodiscard]] PublishError outcomeUnknownError(const std::string& details,
                                                 bool uploadInterrupted = false) const;
  [[nodiscard]] PublishError cancelledUnconfirmedError() const;

  // Wrap every remote create in this. It waits out a pause and journals the create before it
  // goes out. Afterwards the last write sent judges a failure, not the adapter's wording: a 4xx,
  // or nothing that arrived, stays the adapter's error; a 5xx, a lost answer or a success the
  // adapter could not read is outcome unknown, so nothing repeats it blindly.
  template <typename Create>
  auto creating(const std::string& message, Create&& create, CreateOptions options = {})
      -> std::invoke_result_t<Create&> {
    using Result = std::invoke_result_t<Create&>;
    beforeCreate(message, options);
    // While the create runs, the HTTP client sends none of its requests a second time once
    // they may have reached the network, unless the create is safe to repeat.
    const CreateScope scope(!options.idempotent);
    try {
      if constexpr (std::is_void_v<Result>) {
        create();
        afterCreate(message, options, true);
      } else {
        Result result = create();
        bool success = true;
        if constexpr (std::is_same_v<std::decay_t<Result>, TolvaraResponse>) {
          success = checkAnsweredCreate(result, options);
        }
        afterCreate(message, options, success);
        return result;
      }
    } catch (...) {
      createFailed(std::current_exception(), options, scope.lastWrite());
    }
  }

  // Inside `creating`: the network answered, with a 2xx status, in the form its API documents for
  // "nothing was made" (GraphQL errors without data, an RPC error, an XML "fail" status). The
  // failure that follows is then a refusal and keeps the adapter's wording. Never for an answer
  // that merely lacks an id: that one may stand for a live post.
  void refusedInAnswer() const { CreateScope::noteRefusedInAnswer(); }

  // The post a confirmed create made. Call it as soon as the id is read, before any later step
  // (a permalink read, a first comment, a cover): when a later step fails or is cancelled, the
  // post is reported live with a warning, never as failed or as not posted.
  void created(std::string remoteId, std::optional<std::string> remoteUrl = std::nullopt,
               std::optional<Timestamp> scheduledFor = std::nullopt);
  [[nodiscard]] const std::optional<CreatedPost>& createdPost() const { return createdPost_; }

 private:
  struct EmitArgs {
    int attempt = 1;
    bool confirmed = false;
    std::optional<std::int64_t> position{};
    std::optional<int> serverPercent{};
    std::optional<std::string> slot{};
    std::optional<std::int64_t> slotTotal{};
    std::optional<std::int64_t> stepDone{};
    std::optional<std::int64_t> waitPolls{};
  };
  void emit(ProgressStage stage, const std::string& message, const EmitArgs& args);
  void say(const std::string& message);
  void openSlot(const std::string& key, const std::string& message);
  void onBody(const BodyProgress& progress);
  void waitUntilOpen() const;
  // Reports the read of `media` around `read`, which throws for a file that cannot be read.
  template <typename Read>
  auto readingMedia(const MediaAttachment& media, Read&& read) -> std::invoke_result_t<Read&>;

  void beforeCreate(const std::string& message, const CreateOptions& options);
  // False for an answer outside 200–299; throws the outcome-unknown error for a 5xx answer to a
  // create that is not idempotent.
  bool checkAnsweredCreate(const TolvaraResponse& response, const CreateOptions& options);
  void afterCreate(const std::string& message, const CreateOptions& options, bool success);
  [[noreturn]] void createFailed(std::exception_ptr failure, const CreateOptions& options,
                                 CreateWrite lastWrite);
  void endRecord(bool confirmed);

  std::shared_ptr<AuthBroker> authBroker_;
  TolvaraHttp base_;
  std::shared_ptr<MediaHost> mediaHost_;
  ProgressLine onProgress_;
  MediaReader mediaReader_;
  AdapterContextOptions options_;
  Logger log_;

  std::optional<TolvaraHttp> http_;
  std::optional<ProgressStage> stage_;
  std::string lastMessage_;
  std::optional<std::string> slot_;
  std::int64_t waitPolls_ = 0;
  std::int64_t postedCount_ = 0;
  std::optional<CreatedPost> createdPost_;
  std::optional<Timestamp> stageStartedAt_;
  std::int64_t stageBytes_ = 0;
};

// Any answer of the server's own failure (5xx): to a create, it does not say nothing was made.
[[nodiscard]] bool isServerFailureStatus(int status);

}  // namespace tolvara
