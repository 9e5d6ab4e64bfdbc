// Keeps the unsaved post in "composer.json" so a crash or quit loses at most the last moment of
// typing; edits are debounced, and the file is only read into a blank composer.
#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "state/composer/composer_state.h"
#include "util/clock.h"
#include "util/json.h"
#include "util/logger.h"

namespace tolvara {

class AppStorage;
class ComposerNotifier;

inline constexpr const char* kComposerDraftFile = "composer.json";

// Nothing worth keeping: empty content, no poll, no article and not editing a stored post.
[[nodiscard]] bool isComposerBlank(const ComposerState& state);

[[nodiscard]] Json composerDraftToJson(const ComposerState& state, Timestamp now);
// Nothing for a file without a post or of a newer format; throws JsonReadError when the file
// cannot be read as a draft.
[[nodiscard]] std::optional<ComposerState> composerDraftFromJson(const Json& json);

class ComposerDraftKeeper : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void()>;

  // The one pending write, started again by every edit.
  class Timer {
   public:
    virtual ~Timer() = default;
    virtual void start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    virtual void stop() = 0;
  };

  static constexpr std::chrono::milliseconds kDelay{300};

  // Follows the composer from now on and restores the file in the background. Without a timer,
  // a Qt timer is used.
  ComposerDraftKeeper(std::shared_ptr<AppStorage> storage, ComposerNotifier& composer, Logger log,
                      Clock clock = systemClock, std::unique_ptr<Timer> timer = nullptr,
                      QObject* parent = nullptr);
  // Writes the newest state still pending or queued, after the write under way.
  ~ComposerDraftKeeper() override;

  [[nodiscard]] bool ready() const { return ready_; }
  // A state waits for its write, or a write is under way.
  [[nodiscard]] bool busy() const { return pending_ || writing_ || queued_; }

  void changed(std::shared_ptr<const ComposerState> state);
  // Writes the state now; `done` runs when it is on disk (or the write failed and was logged).
  void keep(std::shared_ptr<const ComposerState> state, Done done = {});
  // Writes the pending state now, if any; `done` runs when the last write has finished.
  void flush(Done done = {});

 Q_SIGNALS:
  // The restore attempt at start has finished (whether or not it restored anything).
  void restoreFinished();

 private:
  void restoreAtStart();
  [[nodiscard]] Json draftFileContent(const ComposerState& state) const;
  void write(const ComposerState& state, Done done);
  void startWrite();

  std::shared_ptr<AppStorage> storage_;
  ComposerNotifier& composer_;
  Logger log_;
  Clock clock_;
  std::unique_ptr<Timer> timer_;
  bool ready_ = false;
  std::shared_ptr<const ComposerState> pending_;
  // One write at a time, newest last: a slower older write must never land after a newer one.
  bool writing_ = false;
  std::optional<Json> queued_;
  std::vector<Done> runningWaiters_;
  std::vector<Done> queuedWaiters_;
  // Ready once the most recent write has left its worker.
  std::shared_future<void> lastWrite_;
};

class DesktopIntegration;

// Quitting first writes the post being written and waits for its write. `keeper` answers the
// current workspace's keeper (none in the demo workspace).
void keepDraftAtQuit(DesktopIntegration& desktop, std::function<ComposerDraftKeeper*()> keeper);

}  // namespace tolvara
