// The seam through which services below the screens ask the user something (show a hand-off,
// paste the address a sign-in ended at), the application's hand-off launcher over it, and the
// publish host of this platform (inert: it accepts every run and reports nothing).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "publish/handoff_launcher.h"

namespace tolvara {

enum class HandoffChoice { posted, later, skip };

struct HandoffAnswer {
  HandoffChoice choice = HandoffChoice::later;
  std::optional<std::string> note{};
};

// Called from worker threads (publish runs, sign-ins); an implementation that shows something
// hands the question to the UI thread and blocks the calling worker until the user answers.
class UiBridge {
 public:
  virtual ~UiBridge() = default;
  // Whether the screens can show something now.
  [[nodiscard]] virtual bool interactive() const = 0;
  virtual HandoffAnswer showHandoff(const HandoffPlan& plan, const ConnectedAccount& account,
                                    const Post& post, const PostVariant& variant) = 0;
  // The pasted address, or nothing when the user cancels. `unopenedAddress` is the sign-in
  // address when no browser opened it: the user is told so and given the address to copy.
  virtual std::optional<std::string> askPaste(
      const std::string& redirectUri, const std::optional<std::string>& unopenedAddress) = 0;
  // Shows the address of a sign-in that no browser opened, so the user can open it themselves;
  // `cancel` ends the sign-in. Does not wait: answers the function that takes the address away
  // again once the sign-in ends. Shows nothing by default.
  virtual std::function<void()> showSignInAddress(const std::string& address,
                                                  std::function<void()> cancel);

  // The current bridge: headless until the shell installs its own.
  static std::shared_ptr<UiBridge> instance();
  static void install(std::shared_ptr<UiBridge> bridge);
  // Back to the headless bridge.
  static void reset();
};

// Shows nothing: every hand-off waits for later, every paste request is cancelled.
class HeadlessUiBridge : public UiBridge {
 public:
  [[nodiscard]] bool interactive() const override { return false; }
  HandoffAnswer showHandoff(const HandoffPlan&, const ConnectedAccount&, const Post&,
                            const PostVariant&) override {
    return {HandoffChoice::later, std::nullopt};
  }
  std::optional<std::string> askPaste(const std::string&,
                                      const std::optional<std::string>&) override {
    return std::nullopt;
  }
};

class AppHandoffLauncher : public HandoffLauncher {
 public:
  using SkipRecorder = std::function<void(const std::string& postId, const std::string& accountId)>;

  explicit AppHandoffLauncher(SkipRecorder recordSkip);

  HandoffResult launch(const HandoffPlan& plan, const ConnectedAccount& account, const Post& post,
                       const PostVariant& variant) override;

 private:
  SkipRecorder recordSkip_;
};

// One network of a run a publish host keeps alive.
struct PublishHostNetwork {
  std::string accountId{};
  std::string name{};
  std::int64_t plannedBytes = 0;
};

class PublishHost {
 public:
  virtual ~PublishHost() = default;
  // Whether the host keeps the run.
  virtual bool begin(const std::string& runId, const std::string& title,
                     const std::vector<PublishHostNetwork>& networks) = 0;
  virtual void update(const std::string& snapshotJson) = 0;
  virtual void end(const std::string& postId, const std::string& summary) = 0;
  // No run survives the process here, so there is never an exit reason to report.
  [[nodiscard]] virtual std::optional<std::string> readLastExitReason() = 0;
};

class NoPublishHost : public PublishHost {
 public:
  bool begin(const std::string&, const std::string&,
             const std::vector<PublishHostNetwork>&) override {
    return true;
  }
  void update(const std::string&) override {}
  void end(const std::string&, const std::string&) override {}
  std::optional<std::string> readLastExitReason() override { return std::nullopt; }
};

// The one publish host of the process.
[[nodiscard]] std::shared_ptr<PublishHost> createPublishHost();

}  // namespace tolvara
